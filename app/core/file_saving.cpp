/*
 * Runs one save from dialog to disk as a coroutine: it finds the dialogs of the parent's engine,
 * awaits a path, then writes and commits the file. The failures it checks for leave as
 * FileSaveError; a cancelled dialog does not.
 */
#include "core/file_saving.h"

#include <optional>

#include <QSaveFile>

#include "engine/engine.h"

using namespace Qt::StringLiterals;

namespace app {

// m_what is built from m_detail, since detail has been moved from by then; this relies on m_detail
// being declared first.
FileSaveError::FileSaveError(QString detail)
    : m_detail(std::move(detail))
    , m_what(m_detail.toUtf8()) {}

QCoro::Task<bool> saveThroughDialog(QWidget* parent, plugins::SaveFileOptions options, QByteArray bytes) {
    engine::Engine* engine = engine::Engine::of(parent);
    plugins::FileDialogs* dialogs = engine ? engine->plugin<plugins::FileDialogs>() : nullptr;
    if (!dialogs)
        throw FileSaveError(u"No file dialog is available in this window."_s);
    std::optional<QString> path;
    try {
        path = co_await dialogs->saveFileName(parent, std::move(options));
    } catch (const plugins::FileDialogError& error) {
        throw FileSaveError(error.message());
    }
    if (!path)
        co_return false;

    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSaveError(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting, which sets an error of its own.
        const QString why = file.errorString();
        file.cancelWriting();
        throw FileSaveError(why);
    }
    if (!file.commit())
        throw FileSaveError(file.errorString());
    co_return true;
}

} // namespace app
