/*
 * Builds labels and icon buttons with their font, colour and style property already set, and hands
 * each back for the caller to place. With a null parent, the caller must give the widget an owner.
 */
#include "ui/components/card_kit.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>

#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, const QString& colour,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(practiceFont(pixelSize, weight));
    label->setStyleSheet(u"color: "_s + colour + u";"_s);
    return label;
}

// Turns the colour into "#rrggbb" for the style sheet, which drops its alpha; a translucent colour
// needs the string overload.
QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, QRgb colour, QWidget* parent) {
    return textLabel(text, pixelSize, weight, QColor::fromRgba(colour).name(), parent);
}

QPushButton* textButton(const QString& text, PracticeIcon icon, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // A dynamic property that style sheet selectors can match. Selectors are evaluated when the
    // widget is polished, so changing it later needs a repolish.
    button->setProperty("variant", u"text"_s);
    button->setIcon(practiceIcon(icon, QColor::fromRgba(PracticeColors::ink), 16));
    // Mirroring the button is what moves the icon to the right of the text.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* outlinedButton(const QString& text, PracticeIcon icon, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("variant", u"outlined"_s);
    button->setIcon(practiceIcon(icon, QColor::fromRgba(PracticeColors::ink), 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setStyleSheetIfChanged(QWidget* widget, const QString& sheet) {
    // The comparison is on exact text, so sheets differing only in spacing are still applied
    // again.
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

} // namespace app
