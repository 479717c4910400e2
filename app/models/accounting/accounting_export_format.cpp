#include "models/accounting/accounting_export_format.h"

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app {

QString label(AccountingExportFormat format) {
    switch (format) {
    case AccountingExportFormat::pdf:
        return u"PDF"_s;
    case AccountingExportFormat::csv:
        return u"CSV"_s;
    case AccountingExportFormat::xls:
        return u"XLS"_s;
    }
    return {};
}

QString fileType(AccountingExportFormat format) {
    switch (format) {
    case AccountingExportFormat::pdf:
        return u"Pdf"_s;
    case AccountingExportFormat::csv:
        return u"Csv"_s;
    case AccountingExportFormat::xls:
        return u"Xls"_s;
    }
    return {};
}

QString mediaType(AccountingExportFormat format) {
    switch (format) {
    case AccountingExportFormat::pdf:
        return u"application/pdf"_s;
    case AccountingExportFormat::csv:
        return u"text/csv"_s;
    case AccountingExportFormat::xls:
        return u"application/vnd.ms-excel"_s;
    }
    return {};
}

QString extension(AccountingExportFormat format) {
    // The extensions are the formats' names.
    return name(format);
}

QString name(AccountingExportFormat format) {
    switch (format) {
    case AccountingExportFormat::pdf:
        return u"pdf"_s;
    case AccountingExportFormat::csv:
        return u"csv"_s;
    case AccountingExportFormat::xls:
        return u"xls"_s;
    }
    return {};
}

std::optional<AccountingExportFormat> accountingExportFormatFromName(const QString& text) {
    for (auto format :
         {AccountingExportFormat::pdf, AccountingExportFormat::csv, AccountingExportFormat::xls}) {
        if (name(format) == text)
            return format;
    }
    return std::nullopt;
}

void validateReportExport(const QByteArray& bytes, AccountingExportFormat format) {
    bool valid = false;
    switch (format) {
    case AccountingExportFormat::pdf:
        valid = bytes.startsWith("%PDF-");
        break;
    case AccountingExportFormat::xls:
        // Legacy workbooks are OLE compound files; newer services send Office Open XML (a zip).
        valid = bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || bytes.startsWith("PK\x03\x04");
        break;
    case AccountingExportFormat::csv: {
        // Text without NUL bytes that is not an HTML error page.
        const QByteArray head = bytes.left(512).trimmed().toLower();
        valid = !bytes.trimmed().isEmpty() && !bytes.contains('\0') && !head.startsWith("<!doctype") &&
                !head.startsWith("<html") && !head.startsWith("%pdf-");
        break;
    }
    }
    if (!valid)
        throw ApiException(u"The server did not return a valid "_s + label(format) +
                           u". Please try again."_s);
}

} // namespace app
