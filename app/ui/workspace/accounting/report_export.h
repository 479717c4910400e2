#pragma once

#include <exception>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/accounting/accounting_export_format.h"

namespace app {

// Exports a report shown as a PDF in `format`: the PDF held where that is the format asked for,
// otherwise the bytes `fetch` brings. They are saved under `name` unless `owner` went or
// `stillAsked()` says the load it was asked for was replaced; saved or cancelled alike, neither is
// reported. Throws what fetching or saving threw.
QCoro::Task<> exportShownReport(QPointer<QWidget> owner, AccountingExportFormat format,
                                std::optional<QByteArray> held,
                                std::function<QCoro::Task<QByteArray>()> fetch, QString name,
                                std::function<bool()> stillAsked);

// "Unable to export <format>. " and why.
QString exportFailureMessage(AccountingExportFormat format, const std::exception_ptr& failure);

} // namespace app
