/*
 * Scripted answers queue up in the order a test adds them and each save dialog takes the oldest,
 * so an answer must be queued before the dialog is asked for.
 */
#include "support/scripted_file_dialogs.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace testing {

void ScriptedFileDialogs::answerPath(QString path) {
    m_answers.append({Kind::path, std::move(path)});
}

void ScriptedFileDialogs::answerCancel() {
    m_answers.append({Kind::cancel, {}});
}

void ScriptedFileDialogs::answerFailure() {
    m_answers.append({Kind::failure, {}});
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::saveFileName(QWidget* parent,
                                                                      plugins::SaveFileOptions options) {
    // Recorded before the script is checked, so a request that finds no answer still shows up in
    // `requests`.
    requests.append({parent, std::move(options)});
    if (m_answers.isEmpty())
        throw std::logic_error("the test scripted no file dialog answer");
    const Answer answer = m_answers.takeFirst();
    switch (answer.kind) {
    case Kind::path:
        co_return answer.path;
    case Kind::cancel:
        co_return std::nullopt;
    case Kind::failure:
        break;
    }
    throw plugins::FileDialogError(u"The scripted dialog failed."_s);
}

} // namespace testing
