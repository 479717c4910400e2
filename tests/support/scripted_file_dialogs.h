#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "plugins/file_dialogs.h"

namespace testing {

// File dialogs that answer from a script: each dialog takes the next answer (a path, a cancel or
// a failure) and records what it was asked to offer. A dialog without a scripted answer fails the
// test loudly.
class ScriptedFileDialogs final : public plugins::FileDialogs {
public:
    struct Request {
        QPointer<QWidget> parent;
        plugins::SaveFileOptions options;
    };

    void answerPath(QString path);
    void answerCancel();
    void answerFailure();

    QCoro::Task<std::optional<QString>> saveFileName(QWidget* parent,
                                                     plugins::SaveFileOptions options) override;

    QList<Request> requests;

private:
    enum class Kind { path, cancel, failure };
    struct Answer {
        Kind kind;
        QString path;
    };
    QList<Answer> m_answers;
};

} // namespace testing
