#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/load_number.h"
#include "ui/workspace/tax_slips/tax_slips_page_state.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace app {

class AccountingFailure;
class InlineNotice;
class PracticeController;
class ProgressSpinner;
class TaxSlipEditor;
class TaxSlipSettings;

namespace tax_slip_widgets {
class IssueList;
}

// The Tax slips section of a linked client's workspace: the company's tax settings, the slip
// type and its source filters, the prepared draft in the slip editor, and validation and download
// of the slip file. The workspace builds it with its controller and the client's key; every request
// goes through the controller's tax slips repository, and nothing is kept after the page closes.
class TaxSlipsPage : public QWidget {
    Q_OBJECT

public:
    TaxSlipsPage(PracticeController* controller, QString clientId, QWidget* parent = nullptr);
    ~TaxSlipsPage() override;

    // None until the page is first shown.
    const TaxSlipsPageState* state() const { return m_state ? &*m_state : nullptr; }
    // The editor of the held draft, and the settings card; none while not built.
    TaxSlipEditor* editor() const;
    TaxSlipSettings* settingsCard() const;

    QCoro::Task<> loadSetup();
    QCoro::Task<> loadChoices();
    // True without edits; else the answer of the "Replace this draft?" dialog (closing it is no).
    QCoro::Task<bool> allowReplace();
    QCoro::Task<> changeSource(std::function<void(TaxSlipsPageState&)> change, bool reloadChoices);
    // Runs one step as the page's operation; true when it ran and succeeded.
    QCoro::Task<bool> operate(std::function<QCoro::Task<>()> step);
    QCoro::Task<> prepare();
    QCoro::Task<> saveSettings(QCborMap settings);
    QCoro::Task<> validateDraft();
    QCoro::Task<> generate(bool xml);
    QCoro::Task<> saveContact();
    void edited();
    void selectAll();
    void clearSelection();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<QCborMap> reviewedDraft();
    QCoro::Task<bool> validation(QString type, QCborMap reviewed);
    QCoro::Task<> validateStep(QString type, QCborMap reviewed);
    QCoro::Task<> prepareStep(QString type, QCborMap filters);
    QCoro::Task<> saveSettingsStep(QCborMap settings);
    QCoro::Task<> generateStep(QString type, QCborMap reviewed, bool xml);
    QCoro::Task<> saveContactStep(QCborMap contact);

    void render();
    void buildSettings();
    void buildSource();
    void buildReview();
    void renderReview();
    void renderNotices();
    void replace(QWidget*& slot, QWidget* next, QVBoxLayout* layout);

    QPointer<PracticeController> m_controller;
    QString m_clientId;
    std::optional<TaxSlipsPageState> m_state;
    LoadNumber m_choiceLoads;

    ProgressSpinner* m_spinner;
    AccountingFailure* m_failure;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QWidget* m_settingsSlot = nullptr;
    QPointer<TaxSlipSettings> m_settings;
    int m_builtSetup = -1;
    QScrollArea* m_typeScroll;
    QList<QPushButton*> m_typeButtons;
    QWidget* m_sourceSlot = nullptr;
    int m_builtSource = -1;
    QList<QPointer<QWidget>> m_sourceControls;
    QProgressBar* m_progress;
    InlineNotice* m_choicesNotice;
    QPushButton* m_choicesRetry;
    QPushButton* m_load;
    QWidget* m_reviewSlot = nullptr;
    int m_builtReview = -1;
    QPointer<TaxSlipEditor> m_editor;
    InlineNotice* m_messageNotice;
    tax_slip_widgets::IssueList* m_fieldErrors;
    InlineNotice* m_validationNotice;
    tax_slip_widgets::IssueList* m_validationErrors;

    struct Review;
    std::unique_ptr<Review> m_review;
};

} // namespace app
