#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "models/practice/practice_record.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace app {

class InlineNotice;
class PracticeController;
class ProgressSpinner;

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
class ApiKeyDialog : public QDialog {
    Q_OBJECT

public:
    ApiKeyDialog(PracticeController* controller, PracticeRecord client, bool replaceExisting,
                 QWidget* parent = nullptr);
    ~ApiKeyDialog() override;

    const ApiKeyDialogState& state() const { return m_state; }
    // Saves as "Save API key" and Enter in the field do; does nothing while a save runs.
    void save();

    QLineEdit* keyField() const { return m_key; }

public Q_SLOTS:
    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> saveTask();
    void render();
    void fitToContent();

    QPointer<PracticeController> m_controller;
    PracticeRecord m_client;
    ApiKeyDialogState m_state;
    QString m_renderedError;

    QWidget* m_content = nullptr;
    InlineNotice* m_error = nullptr;
    QLineEdit* m_key = nullptr;
    QToolButton* m_reveal = nullptr;
    QLabel* m_fieldError = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    ProgressSpinner* m_spinner = nullptr;
};

// Opens the API key dialog over the context's window; true only when a key was saved.
QCoro::Task<bool> showQuorvaneApiKeyEntry(QWidget* context, PracticeRecord client,
                                          PracticeController* controller, bool replaceExisting);

} // namespace app
