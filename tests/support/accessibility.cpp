/*
 * Judges widgets by what Qt's accessibility layer reports about them. The name search walks the
 * QObject children and asks accessibleName for each widget's name, while the check for missing
 * names walks the accessibility interfaces themselves, so it also reaches nodes that have no
 * widget behind them. Both treat a null root as an empty result.
 */
#include "support/accessibility.h"

#include <QAccessible>
#include <QAccessibleInterface>

namespace testing {

namespace {

bool isInteractive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

void collectUnnamed(QAccessibleInterface* node, QStringList& found, int depth) {
    // The root is depth 0; the bound ends the recursion should a tree nest without end.
    if (!node || !node->isValid() || depth > 200)
        return;
    const QAccessible::State state = node->state();
    // Returning here drops the whole subtree, so the children of an invisible node are not looked
    // at either.
    if (state.invisible)
        return;
    // Null when the node has no QWidget behind it; such a node is then judged by its role alone.
    QWidget* widget = qobject_cast<QWidget*>(node->object());
    const bool focusable = widget && widget->focusPolicy() != Qt::NoFocus && widget->isEnabled();
    if ((isInteractive(node->role()) || focusable) && node->text(QAccessible::Name).trimmed().isEmpty()) {
        QObject* object = node->object();
        found << QStringLiteral("%1 '%2'").arg(object ? QString::fromLatin1(object->metaObject()->className())
                                                      : QStringLiteral("?"),
                                               object ? object->objectName() : QString());
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectUnnamed(node->child(i), found, depth + 1);
}

} // namespace

QString accessibleName(const QWidget* widget) {
    if (!widget)
        return {};
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
    // Without an interface, the name set on the widget is the only one left to read.
    return node ? node->text(QAccessible::Name) : widget->accessibleName();
}

QList<QWidget*> findAllAccessible(const QWidget* root, const QString& name) {
    QList<QWidget*> found;
    if (!root)
        return found;
    // findChildren returns descendants only, so the root is put in front by hand.
    QList<QWidget*> widgets{const_cast<QWidget*>(root)};
    widgets += root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (accessibleName(widget) == name)
            found << widget;
    }
    return found;
}

QStringList unnamedControls(const QWidget* root) {
    QStringList found;
    if (root)
        collectUnnamed(QAccessible::queryAccessibleInterface(const_cast<QWidget*>(root)), found, 0);
    return found;
}

} // namespace testing
