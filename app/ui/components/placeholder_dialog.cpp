/*
 * Opens a simple titled dialog without blocking and resumes the coroutine when it finishes,
 * through the button or otherwise.
 */
#include "ui/components/placeholder_dialog.h"

#include <QCoro/QCoroSignal>

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

// The strings are taken by value so that the coroutine owns them across its wait; `context` is
// used only before it.
QCoro::Task<> showPlaceholderDialog(QWidget* context, QString objectName, QString title) {
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    // A dialog is a window of its own: fonts and palettes do not reach it from its parent.
    dialog->setFont(practiceFont(13));
    dialog->setPalette(buildPracticeTheme().palette);
    dialog->setStyleSheet(buildPracticeTheme().styleSheet);
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 26, 28, 22);
    layout->setSpacing(18);
    auto* heading = new QLabel(title, dialog);
    heading->setFont(practiceFont(20, QFont::DemiBold));
    layout->addWidget(heading);
    auto* close = new QPushButton(u"Close"_s, dialog);
    close->setProperty("variant", u"outlined"_s);
    QObject::connect(close, &QPushButton::clicked, dialog.data(), &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
    // open() returns at once, and no events run before this wait begins, so finished() cannot slip
    // past. The dialog may be deleted with its window meanwhile, hence the QPointer and the check
    // below.
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
}

} // namespace app
