#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "core/load_number.h"
#include "models/accounting/client_accounting_status.h"
#include "models/practice/practice_record.h"

class QButtonGroup;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace app {

class FlowRow;
class InlineNotice;
class LoadingBar;
class PracticeController;

// What one workspace knows besides its widgets.
struct ClientWorkspaceState {
    QString section = QStringLiteral("details");
    QSet<QString> visited{QStringLiteral("details")};
    // The latest link check: while a new one runs, the previous status or failure stays.
    bool checking = false;
    std::optional<ClientAccountingStatus> status;
    std::optional<QString> failure;
    int generation = 0;
    bool registering = false;
    bool keyDialogOpen = false;

    bool linked() const { return status && status->linked; }
    bool registered() const { return status && status->registered; }
};

// One client's working area: the section bar, the notice about the client's link to Quorvane with
// its set-up actions, and the chosen section's page. It owns no data: everything goes through the
// controller, so it works unchanged in a client window. Pages are built on their first visit and
// kept; the linked-only ones go when the link goes, and the accounting pages start afresh with
// every API key saved here.
class ClientWorkspace : public QWidget {
    Q_OBJECT

public:
    // The API key dialog; tests put a scripted one in its place.
    using KeyEntry = std::function<QCoro::Task<bool>(QWidget* context, PracticeRecord client,
                                                     PracticeController* controller, bool replaceExisting)>;

    ClientWorkspace(PracticeController* controller, PracticeRecord client,
                    std::function<void(const PracticeRecord&)> onOpenClientTab, bool active,
                    bool showSections, QWidget* parent = nullptr);
    ~ClientWorkspace() override;

    const PracticeRecord& client() const { return m_client; }
    const ClientWorkspaceState& state() const { return m_state; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setShowSections(bool show);
    bool showsSections() const { return m_showSections; }
    void setKeyEntry(KeyEntry entry) { m_keyEntry = std::move(entry); }

    void checkConnection();
    QCoro::Task<> enterApiKey(bool replaceExisting = false);
    void openAccounting();
    void choose(const QString& section);
    void registerWithQuorvane();

    // The sections present now, in order, and the one shown.
    QStringList presentSections() const;
    QString shownSection() const;
    // The built page of a section, or null.
    QWidget* page(const QString& section) const;

    static QString sectionLabel(const QString& section);
    static QString sectionTooltip(const QString& section);

private:
    struct Page {
        QPointer<QWidget> widget;
        QString identity;
    };

    void render();
    void renderBar(const QStringList& present, const QString& shown);
    void renderNotice(const QString& shown);
    void renderPages(const QStringList& present, const QString& shown);
    QString identity(const QString& section) const;
    QWidget* buildPage(const QString& section);
    QCoro::Task<> runCheck(LoadNumber::Ticket ticket);

    QPointer<PracticeController> m_controller;
    PracticeRecord m_client;
    std::function<void(const PracticeRecord&)> m_onOpenClientTab;
    bool m_active;
    bool m_showSections;
    ClientWorkspaceState m_state;
    LoadNumber m_checks;
    KeyEntry m_keyEntry;

    QWidget* m_barRow;
    QScrollArea* m_barScroll;
    QWidget* m_segments;
    QHBoxLayout* m_segmentLayout;
    QButtonGroup* m_segmentGroup;
    QStringList m_segmentNames;
    QPushButton* m_changeKey;
    LoadingBar* m_progress;
    InlineNotice* m_error;
    QPushButton* m_tryAgain;
    QWidget* m_setup;
    InlineNotice* m_hint;
    FlowRow* m_setupButtons;
    QPushButton* m_openAccounting;
    QPushButton* m_register;
    QPushButton* m_enterKey;
    QPushButton* m_checkAgain;
    QStackedWidget* m_pages;
    std::map<QString, Page> m_built;
};

} // namespace app
