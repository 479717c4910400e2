/*
 * Drives the native save dialog through its three endings: accepted, cancelled, and destroyed
 * together with its window. Each test shows a window, starts the saveFileName task, and sets a
 * zero-delay timer before handing the task to a test helper that runs it to its end, since nothing
 * after that call could act on the open dialog.
 */
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "plugins/file_dialogs.h"
#include "support/run_task.h"

using namespace Qt::StringLiterals;
using plugins::NativeFileDialogs;
using plugins::SaveFileOptions;

namespace {

// Finds the dialog as a descendant of the window, so it relies on saveFileName having parented it
// there. Returns null when there is none; callers check that before use.
QFileDialog* openDialog(QWidget& window) {
    const auto dialogs = window.findChildren<QFileDialog*>();
    return dialogs.isEmpty() ? nullptr : dialogs.constFirst();
}

} // namespace

// The save dialog is opened window-modal with open() and awaited: the caller's task is still
// running while the dialog is up, and the event loop keeps running other windows.
class FileDialogsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savesWhereTheUserChooses() {
        QTemporaryDir folder;
        QWidget window;
        window.show();
        NativeFileDialogs dialogs;
        auto task =
            dialogs.saveFileName(&window, SaveFileOptions{u"Export PDF"_s, u"ledger.pdf"_s, u"pdf"_s});
        QVERIFY(!task.isReady());
        QFileDialog* dialog = openDialog(window);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->windowTitle(), u"Export PDF"_s);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), QStringList{u"PDF files (*.pdf)"_s});
        // Only the part after the last slash is compared, so the folder the dialog starts in does
        // not matter.
        QCOMPARE(dialog->selectedFiles().value(0).section(u'/', -1), u"ledger.pdf"_s);

        // The extension is added to a name typed without one.
        dialog->setDirectory(folder.path());
        dialog->selectFile(u"report"_s);
        // Queued, not called directly, so that accept arrives while the task is being awaited.
        QTimer::singleShot(0, dialog, &QDialog::accept);
        QCOMPARE(testing::run(std::move(task)), std::optional(folder.filePath(u"report.pdf"_s)));
    }

    void cancelGivesNone() {
        QWidget window;
        window.show();
        NativeFileDialogs dialogs;
        auto task = dialogs.saveFileName(&window, SaveFileOptions{u"Save tax slips"_s, u"notes.txt"_s});
        QFileDialog* dialog = openDialog(window);
        QVERIFY(dialog);
        QCOMPARE(dialog->nameFilters(), QStringList{u"All files (*)"_s});
        QTimer::singleShot(0, dialog, &QDialog::reject);
        QCOMPARE(testing::run(std::move(task)), std::optional<QString>());
    }

    void closingTheWindowFailsTheDialog() {
        auto* window = new QWidget;
        window->show();
        NativeFileDialogs dialogs;
        auto task = dialogs.saveFileName(window, SaveFileOptions{u"Export CSV"_s, u"a.csv"_s, u"csv"_s});
        // Deleting the window takes its child dialog along while the task still waits. The task
        // must then fail, not hang or report a cancel. The window lives on the heap because this
        // lambda deletes it.
        QTimer::singleShot(0, window, [window] { delete window; });
        QVERIFY(testing::failure<plugins::FileDialogError>(std::move(task)));
    }
};

QTEST_MAIN(FileDialogsTest)
#include "tst_file_dialogs.moc"
