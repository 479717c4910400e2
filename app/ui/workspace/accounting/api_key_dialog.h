#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include "models/practice/practice_record.h"
#include "ui/components/dialog_frame.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace app {

class InlineNotice;
class PracticeController;
class ProgressSpinner;
class TextField;

// What the API key dialog shows besides the typed key, which only the key field holds.
struct ApiKeyDialogState {
    bool saving = false;
    // The key is shown in clear.
    bool revealed = false;
    // The last failed save.
    std::optional<QString> error;
    // "Enter a Quorvane API key." under the field after saving a blank key.
    std::optional<QString> fieldError;
};

// Enters or replaces a client's Quorvane API key. The dialog never holds a stored key: it opens
// empty, the key goes only to the controller's save and the field is cleared when it closes.
// Finishes with Accepted only after a save; it cannot be closed while a save runs.
class ApiKeyDialog : public DialogFrame {
    Q_OBJECT

public:
    ApiKeyDialog(PracticeController* controller, PracticeRecord client, bool replaceExisting,
                 QWidget* context = nullptr);
    ~ApiKeyDialog() override;

    const ApiKeyDialogState& state() const { return m_state; }
    // Saves as "Save API key" and Enter in the field do; does nothing while a save runs.
    void save();

    QLineEdit* keyField() const;

public Q_SLOTS:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> saveTask();
    void render();

    QPointer<PracticeController> m_controller;
    PracticeRecord m_client;
    ApiKeyDialogState m_state;
    QString m_renderedError;

    InlineNotice* m_error = nullptr;
    TextField* m_key = nullptr;
    QToolButton* m_reveal = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    ProgressSpinner* m_spinner = nullptr;
};

// Opens the API key dialog over the context's window; true only when a key was saved.
QCoro::Task<bool> showQuorvaneApiKeyEntry(QWidget* context, PracticeRecord client,
                                          PracticeController* controller, bool replaceExisting);

} // namespace app
