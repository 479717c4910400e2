/*
 * Draws an export button whose look follows from two flags, available and exporting, and opens a
 * menu of formats below it. The setters change a flag and call render(), which derives the enabled
 * state, text, icon and ring from both. A click goes through openMenu() to the menu, and a chosen
 * format goes to the callback.
 */
#include "ui/workspace/accounting/accounting_export_button.h"

#include <QMenu>

#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The ring is 2 pixels smaller than the glyph, so it sits 1 pixel in from each side of the icon's
// square.
constexpr int ringSize = 16;
constexpr int glyphSize = 18;

} // namespace

AccountingExportButton::AccountingExportButton(std::function<void(AccountingExportFormat)> onSelected,
                                               bool available, bool exporting, QWidget* parent)
    : QPushButton(parent)
    , m_menu(new QMenu(this))
    , m_spinner(new ProgressSpinner(ringSize, 2, QColor::fromRgba(PracticeColors::muted), this))
    , m_onSelected(std::move(onSelected))
    , m_available(available)
    , m_exporting(exporting) {
    setObjectName(u"accounting-export-button"_s);
    setProperty("variant", u"outlined"_s);
    setToolTip(u"Export report"_s);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(glyphSize, glyphSize));
    // The ring lies on top of the face; mouse events on it have to fall through to the button.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_menu->setObjectName(u"accounting-export-menu"_s);
    m_menu->setAccessibleName(u"Export report"_s);
    for (const AccountingExportFormat format :
         {AccountingExportFormat::pdf, AccountingExportFormat::csv, AccountingExportFormat::xls}) {
        QAction* action = m_menu->addAction(label(format));
        connect(action, &QAction::triggered, this, [this, format] {
            // Runs a copy, so the handler may call setOnSelected or delete the button while it
            // runs.
            if (const std::function<void(AccountingExportFormat)> selected = m_onSelected)
                selected(format);
        });
    }
    // popup(), not QPushButton's own menu, which runs a nested event loop.
    connect(this, &QPushButton::clicked, this, &AccountingExportButton::openMenu);
    render();
}

void AccountingExportButton::setAvailable(bool available) {
    if (m_available == available)
        return;
    m_available = available;
    render();
}

void AccountingExportButton::setExporting(bool exporting) {
    if (m_exporting == exporting)
        return;
    m_exporting = exporting;
    render();
}

void AccountingExportButton::render() {
    const bool enabled = m_available && !m_exporting;
    setEnabled(enabled);
    m_menu->setEnabled(enabled);
    // A menu already open would otherwise stay on screen after the button is disabled.
    if (!enabled)
        m_menu->hide();
    setText(m_exporting ? u"Exporting…"_s : u"Export"_s);
    // While exporting the ring takes the icon's place.
    if (m_exporting) {
        // An empty pixmap of the icon's size keeps the text in its place and leaves room for the
        // ring.
        QPixmap blank(glyphSize, glyphSize);
        blank.fill(Qt::transparent);
        setIcon(QIcon(blank));
    } else {
        setIcon(practiceIcon(PracticeIcon::Download, QColor::fromRgba(PracticeColors::ink), glyphSize));
    }
    m_spinner->setVisible(m_exporting);
    // The new text has another width, so the ring must be placed again although the button was not
    // resized. Null marks this call and skips the base class.
    resizeEvent(nullptr);
}

void AccountingExportButton::resizeEvent(QResizeEvent* event) {
    if (event)
        QPushButton::resizeEvent(event);
    // Over the icon's place: the face's text is centred with the icon before it.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int content = glyphSize + 4 + textWidth;
    const int left = std::max(0, (width() - content) / 2);
    m_spinner->move(left + (glyphSize - ringSize) / 2, (height() - ringSize) / 2);
}

void AccountingExportButton::openMenu() {
    if (!isEnabled() || !m_menu->isEnabled())
        return;
    m_menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}

} // namespace app
