#pragma once

#include <functional>

#include <QDate>
#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"
#include "ui/components/tap_surface.h"

class QLabel;

namespace app {

class ClientOutstanding;
class ElidedLabel;
class InitialsAvatar;
class PracticeController;
class ProgressTrack;
class StatusBadge;

// A figure in larger type over its label in small muted type.
class CardStat : public QWidget {
    Q_OBJECT

public:
    CardStat(const QString& value, const QString& label, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    QString label() const;

private:
    QLabel* m_value;
    QLabel* m_label;
};

// A client in the card view: avatar and status, name, e-mail, outstanding amounts, open work and
// unpaid invoices. A click taps it; a double-click double-taps it (and then does not tap).
class ClientCard : public TapSurface {
    Q_OBJECT

public:
    ClientCard(PracticeRecord client, PracticeController* controller, std::function<void()> onTap,
               std::function<void()> onDoubleTap = {}, QWidget* parent = nullptr);

    void setRecord(PracticeRecord client);
    void setActions(std::function<void()> onTap, std::function<void()> onDoubleTap);
    void render();
    const PracticeRecord& record() const { return m_record; }
    CardStat* openWork() const { return m_openWork; }
    CardStat* unpaidInvoices() const { return m_unpaid; }
    QString email() const;

    // The card's height with this many currency lines in its outstanding amounts.
    static int heightFor(int currencyLines);

private:
    PracticeRecord m_record;
    QPointer<PracticeController> m_controller;
    std::function<void()> m_onTap;
    std::function<void()> m_onDoubleTap;
    InitialsAvatar* m_avatar;
    StatusBadge* m_badge;
    ElidedLabel* m_title;
    ElidedLabel* m_email;
    ClientOutstanding* m_outstanding;
    CardStat* m_openWork;
    CardStat* m_unpaid;
};

// A work in the card view: client avatar, title on up to two lines, client, progress, status and
// due date.
class WorkCard : public TapSurface {
    Q_OBJECT

public:
    // Due dates read against today.
    WorkCard(PracticeRecord work, QDate today, std::function<void()> onTap, QWidget* parent = nullptr);

    void setRecord(PracticeRecord work, QDate today);
    void setAction(std::function<void()> onTap);
    const PracticeRecord& record() const { return m_record; }
    ProgressTrack* progress() const { return m_track; }
    QString dueText() const;
    QString clientText() const;

    static constexpr int cardHeight = 226;

private:
    void render();

    PracticeRecord m_record;
    QDate m_today;
    std::function<void()> m_onTap;
    InitialsAvatar* m_avatar;
    ElidedLabel* m_title;
    ElidedLabel* m_client;
    ProgressTrack* m_track;
    StatusBadge* m_badge;
    QLabel* m_due;
};

} // namespace app
