#pragma once

#include <exception>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include "plugins/file_dialogs.h"

class QWidget;

namespace app {

// Asks through the file dialogs of the widget's window where to save, then writes the bytes
// there in one step (a failed write leaves no half file and keeps an earlier file whole). True
// when saved, false when the user cancelled. Throws FileSaveError when there is no dialog, the
// dialog fails, or the write fails.
QCoro::Task<bool> saveThroughDialog(QWidget* parent, plugins::SaveFileOptions options, QByteArray bytes);

// Why a save failed, for the caller to word for the user.
class FileSaveError : public std::exception {
public:
    explicit FileSaveError(QString detail);

    const QString& detail() const noexcept { return m_detail; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_detail;
    QByteArray m_what;
};

} // namespace app
