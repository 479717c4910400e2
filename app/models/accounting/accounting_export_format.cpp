/*
 * Gives each report format its strings (label, service file type, media type, extension, name),
 * finds a format by name, and checks downloaded bytes against the format asked for. The CSV check
 * reads the cleaned head from downloadHead, while the PDF and XLS checks compare the raw first
 * bytes.
 */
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
    // Reached only by a value outside the enumerators, such as one cast from a number.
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

// The match is exact: "csv" is found, "CSV" and an empty text are not. A new format must join this
// list too, or its name stays unknown.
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
        // The compound document signature of the binary workbook format.
        valid = bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
        break;
    case AccountingExportFormat::csv: {
        // Text that is not a PDF, an HTML or XML page or a JSON error answer.
        const QString head = downloadHead(bytes);
        // CSV has no signature, so the check works by exclusion. The head is already lower-cased,
        // hence "%pdf-". A null character points to binary data or UTF-16 text.
        valid = !bytes.isEmpty() && !head.startsWith(u"%pdf-"_s) && !head.startsWith(u'<') &&
                !head.startsWith(u'{') && !head.startsWith(u'[') && !head.contains(QChar(0));
        break;
    }
    }
    if (!valid)
        throw ApiException(u"The server did not return a valid "_s + label(format) +
                           u". Please try again."_s);
}

QString downloadHead(const QByteArray& bytes) {
    // The cut at 512 bytes may split a character; only the tail is affected, not the beginning
    // that the checks compare.
    QString head = QString::fromUtf8(bytes.left(512));
    const qsizetype mark = head.indexOf(QChar(0xfeff));
    // The mark goes first because isSpace() does not count it as a blank and the loop would stop
    // at it: mark, two blanks, "<HTML" gives "<html".
    if (mark >= 0)
        head.remove(mark, 1);
    qsizetype start = 0;
    while (start < head.size() && head.at(start).isSpace())
        ++start;
    return head.mid(start).toLower();
}

} // namespace app
