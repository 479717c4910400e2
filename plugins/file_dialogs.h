#pragma once

#include <exception>
#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include "plugins/plugins_export.h"

class QWidget;

namespace plugins {

// What a save dialog offers.
struct SaveFileOptions {
    QString title;
    QString suggestedName;
    // The one extension (without the dot) the dialog offers; empty offers any file.
    QString extension = {};
};

// A file dialog that could not be shown or was closed with its window.
class PLUGINS_EXPORT FileDialogError : public std::exception {
public:
    explicit FileDialogError(QString message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The platform's file dialogs, window-modal over the given widget's window.
class PLUGINS_EXPORT FileDialogs {
public:
    virtual ~FileDialogs();

    // The path the user chose to save to, or none when cancelled. Throws FileDialogError.
    virtual QCoro::Task<std::optional<QString>> saveFileName(QWidget* parent, SaveFileOptions options) = 0;
};

// QFileDialog opened with open() and awaited: no nested event loop, other windows stay usable.
class PLUGINS_EXPORT NativeFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFileName(QWidget* parent, SaveFileOptions options) override;

    // The filter the dialog shows for an extension ("PDF files (*.pdf)", or any file).
    static QString nameFilter(const QString& extension);
};

} // namespace plugins
