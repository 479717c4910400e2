#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

// Finds widgets the way an assistive tool (and so a person using one) does: by the name the
// accessibility tree gives them, which is the set accessible name or else the visible text.
namespace testing {

// The name an assistive tool reads for the widget.
QString accessibleName(const QWidget* widget);

// Visible or not, every widget under root (root included) whose accessible name is exactly name.
QList<QWidget*> findAllAccessible(const QWidget* root, const QString& name);

// The first widget of type T under root named name, or null.
template <class T = QWidget> T* findAccessible(const QWidget* root, const QString& name) {
    for (QWidget* widget : findAllAccessible(root, name)) {
        if (auto* typed = qobject_cast<T*>(widget))
            return typed;
    }
    return nullptr;
}

// The controls under root that an assistive tool reaches without a name, each described as
// "<class> '<objectName>'": focusable widgets and the accessibility tree's interactive roles
// (buttons, boxes, fields, lists). Hidden widgets are skipped, as a screen reader skips them.
QStringList unnamedControls(const QWidget* root);

} // namespace testing
