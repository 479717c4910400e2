/*
 * Builds one look as a palette, a font and a Qt style sheet, with the named colours coming from
 * the PracticeColors constants, and puts it on a window. The style sheet is a text template whose
 * @ names are swapped for hex colours, while the palette carries the same colours to code that
 * reads QPalette. Applying the theme first makes sure the application runs the proxy style defined
 * here, then sets the window's own palette and font. The style sheet may be left for a second
 * call; both routes compare before setting, so a repeated call does not restyle the window.
 */
#include "ui/components/practice_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace app {
namespace {

// HexRgb leaves the alpha byte out, so 0xFF526534 becomes #526534. A translucent colour would lose
// its transparency here.
QString hex(QRgb rgb) {
    return QColor::fromRgba(rgb).name(QColor::HexRgb);
}

// Changes two hints and leaves drawing and metrics to the base style it wraps. It has no Q_OBJECT
// macro, so applyPracticeTheme recognises it with dynamic_cast.
class PracticeStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 450;
        // Scroll bars stay solid rather than fading away.
        if (hint == SH_ScrollBar_Transient)
            return 0;
        // Other hints must still reach the base style, or widgets would lose its normal behaviour.
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Widgets pick their rule through dynamic properties such as variant and error. Qt tests these
// selectors when it polishes a widget, so a property changed later shows only once the widget is
// polished again. The page background needs the object name practice-root.
QString styleSheetText() {
    using namespace PracticeColors;
    // Heights are content heights, with border and padding added outside: an outlined button's
    // 46px plus two 1px borders equals the filled button's 48px. Line edits and plain text edits
    // hold their text still on focus by trading padding for border: at the top of a line edit, 17
    // + 1 and 16 + 2 both give 18px. The focused error rule sets just the border and takes its
    // padding from the plain focus rule.
    QString css = uR"(
QWidget#practice-root { background: @page; color: @ink; }
QLabel { color: @ink; background: transparent; }
QPushButton {
  background: @ink; color: white; border: none; border-radius: 24px;
  min-height: 48px; padding: 0px 22px; font-size: 13px; font-weight: 600;
}
QPushButton:hover { background: #3a4034; }
QPushButton:pressed { background: #15180f; }
QPushButton:disabled { background: #8f948a; color: #eef0ea; }
QPushButton[variant="outlined"] {
  background: transparent; color: @ink; border: 1px solid @line; border-radius: 23px;
  min-height: 46px; padding: 0px 20px; font-size: 13px; font-weight: 500;
}
QPushButton[variant="outlined"]:hover { background: rgba(36, 40, 32, 0.05); }
QPushButton[variant="outlined"]:disabled { color: @muted; }
QPushButton[variant="segment"] {
  background: transparent; color: @ink; border: 1px solid @line; border-radius: 0px;
  min-height: 40px; padding: 0px 18px; font-size: 13px; font-weight: 500;
}
QPushButton[variant="segment"]:hover { background: rgba(36, 40, 32, 0.05); }
QPushButton[variant="segment"]:checked { background: #edf1e5; border-color: #a8b297; font-weight: 600; }
QPushButton[variant="text"] {
  background: transparent; color: @ink; border: none; border-radius: 10px;
  min-height: 32px; padding: 0px 8px; font-size: 12px; font-weight: 600;
}
QPushButton[variant="text"]:hover { background: rgba(36, 40, 32, 0.06); }
QPushButton[variant="text"]:disabled { color: @muted; }
QToolButton { color: @ink; background: transparent; border: none; border-radius: 16px; }
QToolButton:hover { background: rgba(36, 40, 32, 0.07); }
QLineEdit {
  background: @fieldFill; color: @ink; border: 1px solid @line; border-radius: 15px;
  padding: 17px 16px; font-size: 13px;
  selection-background-color: @seed; selection-color: white;
}
QLineEdit:focus { border: 2px solid @seed; padding: 16px 15px; }
QLineEdit[error="true"] { border: 1px solid @error; }
QLineEdit[error="true"]:focus { border: 2px solid @error; }
QLineEdit:disabled { color: @muted; }
QCheckBox { color: @ink; font-size: 13px; spacing: 10px; background: transparent; }
QCheckBox::indicator {
  width: 18px; height: 18px; border-radius: 5px; border: 1px solid @checkboxOutline; background: transparent;
}
QCheckBox::indicator:checked { background: @seed; border: 1px solid @seed; image: url(:/practice/check.svg); }
QCheckBox::indicator:disabled { border-color: @line; }
QCheckBox::indicator:checked:disabled { background: #a8b297; border-color: #a8b297; }
QMenu { background: white; color: @ink; border: 1px solid @line; border-radius: 18px; padding: 8px; font-size: 13px; }
QMenu::item { padding: 8px 16px; border-radius: 10px; }
QMenu::item:selected { background: @fieldFill; }
QToolTip { background: @ink; color: white; border: none; padding: 6px 10px; border-radius: 8px; font-size: 12px; }
QScrollArea, QScrollArea > QWidget > QWidget#scroll-content { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: rgba(36, 40, 32, 0.28); border-radius: 3px; min-height: 32px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: rgba(36, 40, 32, 0.28); border-radius: 3px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QDialog { background: @dialog; }
QComboBox, QTimeEdit {
  background: @fieldFill; color: @ink; border: 1px solid @line; border-radius: 15px;
  min-height: 52px; padding: 0px 16px; font-size: 13px;
}
QComboBox:focus, QTimeEdit:focus { border: 2px solid @seed; padding: 0px 15px; }
QComboBox[error="true"] { border: 1px solid @error; }
QComboBox:disabled, QTimeEdit:disabled { color: @muted; }
QComboBox::drop-down { border: none; width: 36px; }
QComboBox::down-arrow { image: url(:/practice/chevron-down.svg); width: 16px; height: 16px; }
QComboBox QAbstractItemView {
  background: white; color: @ink; border: 1px solid @line; outline: none; padding: 4px;
  selection-background-color: @fieldFill; selection-color: @ink;
}
QPlainTextEdit {
  background: @fieldFill; color: @ink; border: 1px solid @line; border-radius: 15px;
  padding: 8px 10px; font-size: 13px; selection-background-color: @seed; selection-color: white;
}
QPlainTextEdit:focus { border: 2px solid @seed; padding: 7px 9px; }
QPlainTextEdit:disabled { color: @muted; }
QTimeEdit { padding-right: 34px; }
QTimeEdit::up-button, QTimeEdit::down-button {
  subcontrol-origin: border; width: 30px; border: none; background: transparent;
}
QTimeEdit::up-button { subcontrol-position: top right; margin: 6px 6px 0px 0px; }
QTimeEdit::down-button { subcontrol-position: bottom right; margin: 0px 6px 6px 0px; }
QTimeEdit::up-arrow { image: url(:/practice/chevron-up.svg); width: 14px; height: 14px; }
QTimeEdit::down-arrow { image: url(:/practice/chevron-down.svg); width: 14px; height: 14px; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: @dialog; min-height: 40px; }
QCalendarWidget QToolButton { color: @ink; font-size: 14px; font-weight: 600; padding: 4px 10px; }
QCalendarWidget QToolButton::menu-indicator { image: none; width: 0px; }
QCalendarWidget QSpinBox { background: @fieldFill; border: 1px solid @line; border-radius: 8px; padding: 2px 6px; }
QCalendarWidget QAbstractItemView {
  background: @dialog; color: @ink; outline: none;
  selection-background-color: @seed; selection-color: white;
}
QCalendarWidget QAbstractItemView:disabled { color: @line; }
)"_s;
    // An @ name used above needs an entry here, or it stays in the sheet as an invalid value. No
    // name may begin with an earlier one: @errorGround listed after @error would already have
    // become the error hex followed by "Ground".
    const std::pair<QString, QRgb> colours[] = {
        {u"@page"_s, page},           {u"@ink"_s, ink},
        {u"@line"_s, line},           {u"@muted"_s, muted},
        {u"@fieldFill"_s, fieldFill}, {u"@seed"_s, seed},
        {u"@error"_s, error},         {u"@checkboxOutline"_s, checkboxOutline},
        {u"@dialog"_s, dialog},
    };
    for (const auto& [name, rgb] : colours)
        css.replace(name, hex(rgb));
    return css;
}

} // namespace

// The family list is static, so the system's family is read on the first call and a later change
// of the system font is not picked up.
QFont practiceFont(int pixelSize, QFont::Weight weight) {
    // Manrope where it is installed, else the system's family: the font is matched against this
    // list when it is first drawn or measured, so making it loads no font database (the splash is
    // drawn before any font loads).
    static const QStringList families{u"Manrope"_s,
                                      QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
    QFont font;
    font.setFamilies(families);
    // Pixels match the px sizes in the style sheet, where a point size would vary with the
    // screen's dots per inch. The size must be above zero.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

PracticeTheme buildPracticeTheme() {
    using namespace PracticeColors;
    PracticeTheme theme;
    QPalette& p = theme.palette;
    const QColor inkColour = QColor::fromRgba(ink);
    p.setColor(QPalette::Window, QColor::fromRgba(page));
    p.setColor(QPalette::WindowText, inkColour);
    p.setColor(QPalette::Base, QColor::fromRgba(surface));
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(fieldFill));
    p.setColor(QPalette::Text, inkColour);
    // Button is the dark ink, so ButtonText has to be white; the style sheet's filled button uses
    // the same pair.
    p.setColor(QPalette::Button, inkColour);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor::fromRgba(seed));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, inkColour);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor::fromRgba(muted));
    p.setColor(QPalette::Mid, QColor::fromRgba(line));
    p.setColor(QPalette::Link, QColor::fromRgba(seed));
    // setColor without a group writes active, inactive and disabled alike, so these two calls must
    // follow the general Text and WindowText ones, which would otherwise put disabled text back to
    // full ink.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(muted));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(muted));
    theme.font = practiceFont(13);
    theme.styleSheet = styleSheetText();
    return theme;
}

// The root is used without a test, so it must not be null. Besides the root, the call may change
// the style and font of the whole application.
void applyPracticeTheme(QWidget* root, StyleSheetTiming styleSheet) {
    // The tooltip delay is a style hint, so the application's style answers it for every window.
    const PracticeTheme theme = buildPracticeTheme();
    // Replacing the application's style restyles existing widgets, so this is skipped once a
    // PracticeStyle is in place.
    if (qApp && !dynamic_cast<PracticeStyle*>(QApplication::style())) {
        // The application takes ownership of the proxy, and the proxy of the Fusion style, so
        // neither is deleted here.
        QApplication::setStyle(new PracticeStyle(QStyleFactory::create(u"Fusion"_s)));
        // Dialogs, menus and tooltips are windows of their own, so the font is set for all of them.
        QApplication::setFont(theme.font);
    }
    root->setPalette(theme.palette);
    root->setFont(theme.font);
    // Setting a style sheet makes Qt polish the root and its descendants again, so an equal one is
    // skipped. With StyleSheetTiming::later the root keeps the sheet it had.
    if (styleSheet == StyleSheetTiming::now && root->styleSheet() != theme.styleSheet)
        root->setStyleSheet(theme.styleSheet);
}

// Completes a window themed with StyleSheetTiming::later. The text comes from the same builder as
// in applyPracticeTheme, so after a call with StyleSheetTiming::now the strings match and nothing
// is set.
void applyPracticeStyleSheet(QWidget* root) {
    const QString styleSheet = buildPracticeTheme().styleSheet;
    if (root->styleSheet() != styleSheet)
        root->setStyleSheet(styleSheet);
}

} // namespace app
