#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QCborValue>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/components/form_kit.h"

class QLabel;
class QPushButton;

namespace app {

namespace tax_slip_widgets {
class ExpandTile;
}

// What the company tax settings card reads of the page's setup map and checks of its fields.
struct TaxSlipSettingsState {
    struct FieldSpec {
        QString key;
        QString label;
        TextField::Keyboard keyboard;
    };
    // The eight fields in the order of the grid and of the saved map.
    static const QList<FieldSpec>& fields();

    // The value under the key matched without regard to case (first entry in the map's order);
    // undefined when none.
    static QCborValue field(const QCborMap& map, const QString& key);
    // The saved value: "settings" (of the setup, then of its company) when it holds a non-null
    // value, else the setup's own, else the company's; undefined when none.
    static QCborValue saved(const QCborMap& setup, const QString& key);
    // The eight field texts the card shows for the setup, key to text in field order.
    static QList<std::pair<QString, QString>> load(const QCborMap& setup, QDate today);
    // Name, address and home currency lines; empty when none is known.
    static QString companyDetails(const QCborMap& setup);
    // The failure of one field's trimmed text, or none.
    static std::optional<QString> check(const QString& key, const QString& text);

    bool saving = false;
};

// The collapsible "Company tax settings" card: the company's details and its eight tax slip
// defaults, handed to the page's save (which the card awaits). The page builds a fresh card for
// every new setup map.
class TaxSlipSettings : public QWidget {
    Q_OBJECT

public:
    using SaveFunction = std::function<QCoro::Task<>(QCborMap)>;

    TaxSlipSettings(QCborMap setup, QDate today, SaveFunction onSave, QWidget* parent = nullptr);

    void setInputEnabled(bool enabled);
    bool inputEnabled() const { return m_enabled; }
    const TaxSlipSettingsState& state() const { return m_state; }
    TextField* field(const QString& key) const { return m_fields.value(key); }
    QPushButton* saveButton() const { return m_save; }
    tax_slip_widgets::ExpandTile* tile() const { return m_tile; }
    QString detailsText() const;

    // Validates, then hands the eight trimmed texts ("rpCode" upper-cased) to the page.
    QCoro::Task<> save();

private:
    void render();

    QCborMap m_setup;
    SaveFunction m_onSave;
    TaxSlipSettingsState m_state;
    bool m_enabled = true;
    tax_slip_widgets::ExpandTile* m_tile;
    QLabel* m_details;
    QHash<QString, TextField*> m_fields;
    QList<FormField*> m_order;
    QPushButton* m_save;
};

} // namespace app
