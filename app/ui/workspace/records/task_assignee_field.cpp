/*
 * Turns the member list handed in on each render into dropdown choices and reports the user's pick
 * as an Oid text. show() rebuilds the choices through options() and memberLabel() before it sets
 * the value. The spinner is a child of the dropdown box outside any layout, so the event filter on
 * that box keeps it in place.
 */
#include "ui/workspace/records/task_assignee_field.h"

#include <QEvent>
#include <QHash>
#include <QVBoxLayout>

#include "models/practice/practice_record.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"

using namespace Qt::StringLiterals;

namespace app {

TaskAssigneeField::TaskAssigneeField(QWidget* parent)
    : ChoiceField(u"Assigned to"_s, {}, parent)
    , m_spinner(new ProgressSpinner(16, 2, QColor::fromRgba(PracticeColors::seed), box())) {
    box()->setLeadingIcon(practiceIcon(PracticeIcon::Person, QColor::fromRgba(PracticeColors::muted), 18));
    m_spinner->hide();
    box()->installEventFilter(this);
    // Passes a pick on only while the box is enabled, so one made during loading or a lock never
    // reaches the owner.
    connect(this, &ChoiceField::chosen, this, [this](const QString& value) {
        if (box()->isEnabled())
            Q_EMIT assigneeChosen(value);
    });
}

QString TaskAssigneeField::memberLabel(const QCborMap& member) {
    // With one name part empty the joining space is trimmed away; with both empty nothing remains
    // and the user name is tried.
    const QString joined =
        jsonValueText(member.value(u"FirstName"_s)) + u' ' + jsonValueText(member.value(u"LastName"_s));
    const QString name = joined.trimmed();
    if (!name.isEmpty())
        return name;
    const QString userName = jsonValueText(member.value(u"UserName"_s));
    if (!userName.isEmpty())
        return userName;
    return jsonValueText(member.value(u"Oid"_s));
}

QList<Choice> TaskAssigneeField::options(const QString& assigneeId, const QList<QCborMap>& members,
                                         const QString& currentName) {
    QList<Choice> options{{QString(), u"Unassigned"_s}};
    // Maps an Oid to its index in options, where 0 is "Unassigned". For Oids A, B, A the first A
    // gets 1 and B gets 2; the second A overwrites entry 1.
    QHash<QString, qsizetype> placeOf;
    for (const QCborMap& member : members) {
        const QString oid = jsonValueText(member.value(u"Oid"_s));
        if (oid.isEmpty())
            continue;
        const Choice choice{oid, memberLabel(member)};
        if (const auto found = placeOf.constFind(oid); found != placeOf.constEnd()) {
            options[*found] = choice;
            continue;
        }
        placeOf.insert(oid, options.size());
        options.append(choice);
    }
    if (!assigneeId.isEmpty() && !placeOf.contains(assigneeId))
        options.append({assigneeId, currentName.isEmpty() ? u"Current assignee"_s : currentName});
    return options;
}

void TaskAssigneeField::show(const QString& assigneeId, const QList<QCborMap>& members,
                             const QString& currentName, bool enabled, bool loading) {
    setChoices(options(assigneeId, members, currentName));
    setValue(assigneeId);
    setChoosable(enabled && !loading);
    m_spinner->setVisible(loading);
}

bool TaskAssigneeField::eventFilter(QObject* watched, QEvent* event) {
    // A box of 300 by 40 with a 16 by 16 spinner puts it at x = 300 - 36 - 16 - 4 = 244 and y =
    // 12.
    if (watched == box() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        m_spinner->move(box()->width() - 36 - m_spinner->width() - 4,
                        (box()->height() - m_spinner->height()) / 2);
    return ChoiceField::eventFilter(watched, event);
}

} // namespace app
