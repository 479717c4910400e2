#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace app {

// The palette the theme is built from; screens that paint by hand take their colours from here.
namespace PracticeColors {
inline constexpr QRgb seed = 0xFF526534;
inline constexpr QRgb ink = 0xFF242820;
inline constexpr QRgb page = 0xFFF3F4F0;
inline constexpr QRgb surface = 0xFFFFFFFF;
inline constexpr QRgb dialog = 0xFFFCFCFA;
inline constexpr QRgb line = 0xFFE3E6DD;
inline constexpr QRgb fieldFill = 0xFFF7F8F4;
inline constexpr QRgb muted = 0xFF858B80;
inline constexpr QRgb error = 0xFFAF503F;
inline constexpr QRgb checkboxOutline = 0xFFC5CCBE;
inline constexpr QRgb navigationIndicator = 0xFFD4F67A;
inline constexpr QRgb paleGreen = 0xFFEDF1E5;
inline constexpr QRgb errorGround = 0xFFF8EBE5;
inline constexpr QRgb track = 0xFFEEF0E9;
} // namespace PracticeColors

struct PracticeTheme {
    QPalette palette;
    QFont font;
    QString styleSheet;
};

// The one look of every window. The same result on every call.
PracticeTheme buildPracticeTheme();
// When a window's style sheet is set: with the rest of the theme, or later by
// applyPracticeStyleSheet (a window that first shows only widgets painting themselves).
enum class StyleSheetTiming { now, later };
// Gives a top-level window the theme (palette, font, style sheet and the tooltip delay); the
// dialogs opened over it take its style sheet.
void applyPracticeTheme(QWidget* root, StyleSheetTiming styleSheet = StyleSheetTiming::now);
void applyPracticeStyleSheet(QWidget* root);
// A font of the theme's family (Manrope when installed, else the system's) at a pixel size and
// weight.
QFont practiceFont(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace app
