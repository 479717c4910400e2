#pragma once

#include <QFont>
#include <QRgb>
#include <QString>

#include "ui/components/practice_icons.h"

class QLabel;
class QPushButton;
class QWidget;

// The small pieces the summary pages build their cards from.
namespace app {

// A label in the practice font at a pixel size, weight and text colour (a style sheet colour).
QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, const QString& colour,
                  QWidget* parent = nullptr);
QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, QRgb colour,
                  QWidget* parent = nullptr);
// A flat text button with a 16 ink icon after the text.
QPushButton* textButton(const QString& text, PracticeIcon icon, QWidget* parent = nullptr);
// An outlined button with an 18 ink icon before the text.
QPushButton* outlinedButton(const QString& text, PracticeIcon icon, QWidget* parent = nullptr);
// Sets a style sheet unless the widget has it already: each setting repolishes the widget, which
// rows updated at every rebuild cannot afford.
void setStyleSheetIfChanged(QWidget* widget, const QString& sheet);

} // namespace app
