#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;

class QHBoxLayout;

namespace app {

class DecorationIcon;

// A rounded strip with an icon and a message: an error, a confirmation or a neutral hint in place.
class InlineNotice : public QFrame {
    Q_OBJECT

public:
    explicit InlineNotice(const QString& message = {}, bool error = false, QWidget* trailing = nullptr,
                          QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    void setError(bool error);
    bool isError() const { return m_error; }
    // Replaces the element at the end (a "Retry" button, say); the notice takes ownership.
    void setTrailing(QWidget* trailing);
    // Tells assistive technology about the message, as a live region would.
    void announce();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    DecorationIcon* m_icon;
    QLabel* m_text;
    QHBoxLayout* m_layout;
    QPointer<QWidget> m_trailing;
    bool m_error = false;
};

} // namespace app
