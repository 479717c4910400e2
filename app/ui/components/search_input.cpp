/*
 * A line edit with a leading search icon that passes the user's typing to a callback.
 */
#include "ui/components/search_input.h"

#include <QToolButton>

#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

SearchInput::SearchInput(std::function<void(const QString&)> onChanged, const QString& hint, QWidget* parent)
    : QLineEdit(parent) {
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setClearButtonEnabled(false);
    addAction(practiceIcon(PracticeIcon::Search, QColor::fromRgba(PracticeColors::muted), 18),
              QLineEdit::LeadingPosition);
    // The icon is drawn by a button of its own, which assistive tools would meet without a name.
    for (QToolButton* icon : findChildren<QToolButton*>()) {
        icon->setAccessibleName(hint);
        icon->setFocusPolicy(Qt::NoFocus);
    }
    // The field's own sheet takes precedence over the window's, giving a lower box whose border
    // stays 1px on focus.
    setStyleSheet(u"QLineEdit { background: white; border: 1px solid #E3E6DD; border-radius: 14px;"
                  " padding: 8px 10px; font-size: 13px; }"
                  " QLineEdit:focus { border: 1px solid #526534; }"_s);
    // textEdited is not emitted by setText, so filling the field from code does not call back. An
    // empty callback is allowed.
    connect(this, &QLineEdit::textEdited, this, [cb = std::move(onChanged)](const QString& text) {
        if (cb)
            cb(text);
    });
}

} // namespace app
