#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace app {

class FormField;
class SurfaceCard;
class TextField;
class ChoiceField;

namespace tax_slip_widgets {
class ExpandTile;
class FieldGrid;
} // namespace tax_slip_widgets

// A place in the draft, from its root: map keys as texts, list positions as whole numbers.
using DraftPath = QList<QCborValue>;

// What the editor knows apart from its widgets, and the rules of its fields.
struct TaxSlipEditorState {
    enum class Kind { text, amount, whole, date };
    // Built-in choices: key (a text or a whole number) and label, in order.
    using Choices = QList<std::pair<QCborValue, QString>>;

    // The recipient whose form is being built; none while the payer or the T5 card is built.
    std::optional<int> recipient;

    // "employeeName", else "name", else first and last name, else "Recipient <index + 1>".
    static QString recipientName(const QCborMap& row, int index);
    // The built-in choices relabelled by the setup's lists under the choice list key.
    static Choices choices(const QCborMap& setup, const QString& type, const QString& listKey,
                           const Choices& builtIn);
    static QString boxLabel(const QCborMap& setup, const QString& type, const QString& box,
                            const QString& builtIn);
    static const Choices& dentalCodes();
    static const Choices& recipientTypes();
    // The value a field of the kind stores for the typed text; none removes the key.
    static std::optional<QCborValue> stored(Kind kind, const QString& text);
    // The accepted edits of an amount ("^-?\d*(\.\d{0,2})?$") or whole number ("^-?\d*$") field.
    static bool acceptsEdit(Kind kind, const QString& text);
    // The failure of a text field's trimmed text.
    static std::optional<QString> check(Kind kind, const QString& key, const QString& label, bool required,
                                        const QString& text);
    // T5: recipient type 1 or 2 (as a number or its text).
    static bool individual(const QCborValue& recipientType);
    // T4A: box 16 reads above 0.
    static bool needsDentalCode(const QCborMap& recipient);

    static QCborValue valueAt(const QCborMap& root, const DraftPath& path);
    // Stores the value at the path (or removes the key or item when none); the containers on the
    // way must exist.
    static void setAt(QCborMap& root, const DraftPath& path, const std::optional<QCborValue>& value);
};

// How one field of the editor is built; the functions are asked at every rebuild.
struct TaxSlipTextOptions {
    QString hint = {};
    bool required = false;
    std::function<bool()> requiredWhen = {};
    TaxSlipEditorState::Kind kind = TaxSlipEditorState::Kind::text;
    int lines = 1;
    int maxLength = 0;
    bool readOnly = false;
    std::function<QString()> labelWhen = {};
    std::function<QString()> hintWhen = {};
    std::function<bool()> shownWhen = {};
};
struct TaxSlipChoiceOptions {
    bool required = false;
    std::function<bool()> requiredWhen = {};
    std::function<void()> after = {};
};

// The form over a prepared draft of one slip type: the payer card, the recipient cards with their
// include boxes (or the T5 card), and the fields that write every change straight into the page's
// draft map. Built once per draft; render() brings labels, conditions and enablement up to date.
class TaxSlipEditor : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        QString type;
        std::shared_ptr<QCborMap> draft;
        QCborMap setup;
        QSet<int> selected;
        bool enabled = true;
        std::function<void()> onChanged;
        std::function<void(QSet<int>)> onSelectionChanged;
    };

    explicit TaxSlipEditor(Inputs inputs, QWidget* parent = nullptr);
    ~TaxSlipEditor() override;

    void setSelected(const QSet<int>& selected);
    void setInputEnabled(bool enabled);
    // Runs the check of every field in use (excluded recipients pass); expands the cards that fail.
    bool validate();
    // The fields in use, in building order.
    QList<FormField*> fields() const;
    const TaxSlipEditorState& state() const { return m_state; }
    // The card of a recipient (none for T5 or outside the list).
    tax_slip_widgets::ExpandTile* recipientTile(int index) const;
    QCheckBox* includeBox(int index) const;

private:
    struct Field;
    struct Card;
    struct OtherRows;
    using TextOptions = TaxSlipTextOptions;
    using ChoiceOptions = TaxSlipChoiceOptions;
    using PathFunction = std::function<DraftPath()>;

    void build();
    QVBoxLayout* section(QVBoxLayout* into, const QString& title, const QString& description = {});
    tax_slip_widgets::FieldGrid* grid(QVBoxLayout* into);
    TextField* text(tax_slip_widgets::FieldGrid* into, PathFunction map, const QString& key,
                    const QString& label, TextOptions options = {});
    TextField* wideText(QVBoxLayout* into, PathFunction map, const QString& key, const QString& label,
                        TextOptions options);
    ChoiceField* dropdown(tax_slip_widgets::FieldGrid* into, PathFunction map, const QString& key,
                          const QString& label, const TaxSlipEditorState::Choices& choices,
                          ChoiceOptions options = {});
    QCheckBox* check(tax_slip_widgets::FieldGrid* into, PathFunction map, const QString& key,
                     const QString& title);
    void amountBoxes(QVBoxLayout* into, PathFunction amounts, const QList<std::pair<QString, QString>>& boxes,
                     const QSet<QString>& required);
    void addressMap(QVBoxLayout* into, PathFunction address);

    // Normalising: the value at the path becomes a map with text keys (stored back when it was not).
    void map(const DraftPath& path);
    void rowMap(const QString& listKey, int index);

    void payer(QVBoxLayout* into);
    // The T4A, T5018 and T5 payers.
    void payerForm(QVBoxLayout* into);
    void recipientCard(QVBoxLayout* into, int index);
    void t4Recipient(QVBoxLayout* into, int index);
    void otherInformation(QVBoxLayout* into, int index);
    void contractor(QVBoxLayout* into, int index);
    void t5(QVBoxLayout* into);

    // Applies one edit, brings the form up to date and tells the page.
    void changed(const std::function<void()>& change);
    void render();
    void renderOtherRows(OtherRows& rows);
    QCborMap at(const DraftPath& path) const;
    QCborValue value(const DraftPath& path) const;
    bool excluded(const std::optional<int>& recipient) const;
    QString listKey() const;
    QCborValue recipients() const;

    Inputs m_in;
    TaxSlipEditorState m_state;
    QVBoxLayout* m_root;
    QList<std::shared_ptr<Field>> m_fields;
    QList<Card> m_cards;
    QList<std::shared_ptr<OtherRows>> m_otherRows;
    // Each brings one part up to date; answers false once its widgets are gone.
    QList<std::function<bool()>> m_renderers;
    int m_nextRowId = 0;
};

} // namespace app
