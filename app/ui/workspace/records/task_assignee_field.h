#pragma once

#include <QCborMap>
#include <QList>
#include <QString>

#include "ui/components/form_kit.h"

namespace app {

class ProgressSpinner;

// "Assigned to": the choice of a practice member. It holds no state of its own: the owner passes
// the current value and the members on every render (show), and stores what chosen() reports.
class TaskAssigneeField : public ChoiceField {
    Q_OBJECT

public:
    explicit TaskAssigneeField(QWidget* parent = nullptr);

    // assigneeId: the current assignee's Oid text, empty for none. currentName labels a current
    // assignee who is not among the members (empty gives "Current assignee"). A choice is taken
    // only while enabled and not loading; loading shows a spinner at the dropdown's end.
    void show(const QString& assigneeId, const QList<QCborMap>& members, const QString& currentName,
              bool enabled, bool loading);

    // "Unassigned" (empty value), each member with an Oid in order (a later duplicate relabels the
    // earlier entry in place), then the current assignee when not offered yet.
    static QList<Choice> options(const QString& assigneeId, const QList<QCborMap>& members,
                                 const QString& currentName);
    // "First Last" trimmed, else the user name, else the Oid.
    static QString memberLabel(const QCborMap& member);

Q_SIGNALS:
    // The chosen Oid text, empty for "Unassigned".
    void assigneeChosen(const QString& assigneeId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProgressSpinner* m_spinner;
};

} // namespace app
