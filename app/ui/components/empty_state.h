#pragma once

#include <QWidget>

#include "ui/components/practice_icons.h"

class QLabel;
class QVBoxLayout;

namespace app {

// A centred column for an empty or unavailable list: icon disc, title, message, optional action.
class EmptyState : public QWidget {
    Q_OBJECT

public:
    EmptyState(const QString& title, const QString& message, PracticeIcon icon, QWidget* action = nullptr,
               QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setMessage(const QString& message);
    QString title() const;
    QString message() const;

private:
    QLabel* m_disc;
    QLabel* m_title;
    QLabel* m_message;
};

} // namespace app
