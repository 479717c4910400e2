#include "plugins/file_dialogs.h"

#include <coroutine>

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace plugins {

namespace {

// Resumes once the dialog has finished, or has been destroyed with its window (then without a
// dialog to read). Always on a later turn of the event loop: a dialog destroyed with its window
// emits finished from its destructor, and the caller must not run on among half-destroyed
// widgets.
struct DialogFinished {
    QPointer<QDialog> dialog;
    std::optional<int> result = std::nullopt;
    QMetaObject::Connection finished = {};
    QMetaObject::Connection destroyed = {};

    bool await_ready() const noexcept { return !dialog; }
    void await_suspend(std::coroutine_handle<> waiter) {
        finished = QObject::connect(dialog, &QDialog::finished, [this, waiter](int code) {
            result = code;
            resume(waiter);
        });
        destroyed = QObject::connect(dialog, &QObject::destroyed, [this, waiter] { resume(waiter); });
    }
    std::optional<int> await_resume() const noexcept { return result; }

    void resume(std::coroutine_handle<> waiter) {
        QObject::disconnect(finished);
        QObject::disconnect(destroyed);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
};

} // namespace

FileDialogError::FileDialogError(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8()) {}

FileDialogs::~FileDialogs() = default;

QString NativeFileDialogs::nameFilter(const QString& extension) {
    if (extension.isEmpty())
        return u"All files (*)"_s;
    return extension.toUpper() + u" files (*."_s + extension + u')';
}

QCoro::Task<std::optional<QString>> NativeFileDialogs::saveFileName(QWidget* parent,
                                                                    SaveFileOptions options) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent, options.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setNameFilter(nameFilter(options.extension));
    if (!options.extension.isEmpty())
        dialog->setDefaultSuffix(options.extension);
    dialog->selectFile(options.suggestedName);
    dialog->open();

    DialogFinished finished{QPointer<QDialog>(dialog.data())};
    const std::optional<int> result = co_await finished;
    if (!dialog)
        throw FileDialogError(u"The file dialog was closed with its window."_s);
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty() || files.constFirst().isEmpty())
        co_return std::nullopt;
    co_return files.constFirst();
}

} // namespace plugins
