#pragma once

#include <functional>
#include <utility>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>

#include "models/practice/practice_record.h"

class QAbstractScrollArea;
class QWidget;

namespace app {

// Follows the scroll area nearest around a widget that builds only what is in view of it: runs
// `onMoved` when the area's viewport is resized or scrolled.
class ScrollFollower : public QObject {
public:
    ScrollFollower(QWidget* widget, std::function<void()> onMoved);
    ~ScrollFollower() override;

    // Looks for the scroll area again (the widget may have moved since).
    void attach();
    // The part of the widget in the viewport; without a scroll area, the part on screen, or the
    // first 2000 of a hidden widget.
    QRect inView() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    std::function<void()> m_onMoved;
    QPointer<QAbstractScrollArea> m_area;
};

// The records from first to last, each under its id (a repeated id told apart by its position),
// with the item `built` held under that key taken out of it, or none.
template <class Item>
QList<std::pair<QString, Item*>> takeInView(const QList<PracticeRecord>& records, qsizetype first,
                                            qsizetype last, QHash<QString, Item*>& built) {
    QSet<QString> keys;
    QList<std::pair<QString, Item*>> placed;
    for (qsizetype i = first; i <= last; ++i) {
        QString key = records.at(i).id();
        if (keys.contains(key))
            key += u'#' + QString::number(i);
        keys.insert(key);
        Item* item = built.take(key);
        placed.append({key, item});
    }
    return placed;
}

} // namespace app
