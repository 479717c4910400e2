#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace app {

// A failed accounting load: a bank icon, the message centred below it and an outlined
// "Try again" that runs the retry.
class AccountingFailure : public QWidget {
    Q_OBJECT

public:
    AccountingFailure(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    // Without a retry the button is hidden.
    void setOnRetry(std::function<void()> onRetry);
    QPushButton* retryButton() const { return m_retry; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A filled button instead of the outlined one.
    AccountingFailure(const QString& message, std::function<void()> onRetry, bool filledButton,
                      QWidget* parent);

private:
    void fitMessage();

    QLabel* m_message;
    QPushButton* m_retry;
    std::function<void()> m_onRetry;
};

} // namespace app
