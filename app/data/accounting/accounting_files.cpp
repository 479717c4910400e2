/*
 * Takes accounting files from a server's answer to the place the user picks. On arrival, a name is
 * chosen from the content disposition or the caller's fallback, and the bytes are checked against
 * the kind that was asked for. On saving, a cleaned suggestion goes with the bytes to
 * saveThroughDialog, and a FileSaveError comes back as an ApiException worded for the user, while
 * other exceptions pass through unchanged.
 */
#include "data/accounting/accounting_files.h"

#include <algorithm>
#include <cctype>

#include <QRegularExpression>
#include <QStringDecoder>

#include "core/api_exception.h"
#include "core/file_saving.h"
#include "core/safe_file_name.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The text after the last ".", or the whole text without one.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

// Strict: a "%" without two hex digits after it, or bytes that are not UTF-8, give none.
std::optional<QString> percentDecodedUtf8(const QString& text) {
    // Collected as bytes and decoded at the end, because one character can span several escapes:
    // "%C3%A9" is two bytes and one "é".
    QByteArray bytes;
    const QByteArray raw = text.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) != '%') {
            bytes.append(raw.at(i));
            continue;
        }
        if (i + 2 >= raw.size() || !isxdigit(static_cast<unsigned char>(raw.at(i + 1))) ||
            !isxdigit(static_cast<unsigned char>(raw.at(i + 2))))
            return std::nullopt;
        bytes.append(char(QByteArray::fromHex(raw.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error, instead of holding it back for a
    // next chunk.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// The name a content disposition carries, before any cleaning; none without a usable form.
std::optional<QString> dispositionName(const QString& header) {
    static const QRegularExpression extended(u"filename\\*\\s*=\\s*UTF-8''([^;]+)"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(u"filename\\s*=\\s*(?:\"([^\"]*)\"|([^;]*))"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    // The extended form wins because it can carry any character; when its escapes do not decode,
    // the plain form still gets its turn.
    if (const QRegularExpressionMatch match = extended.match(header); match.hasMatch()) {
        if (std::optional<QString> decoded = percentDecodedUtf8(match.captured(1).trimmed()))
            return decoded;
    }
    // Group 1 takes part in the match only when the value is quoted, so a quoted empty name stays
    // empty.
    if (const QRegularExpressionMatch match = plain.match(header); match.hasMatch())
        return match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2);
    return std::nullopt;
}

QString extensionOfContentType(const QString& contentType) {
    if (contentType == u"application/pdf"_s)
        return u"pdf"_s;
    if (contentType == u"application/xml"_s)
        return u"xml"_s;
    return u"zip"_s;
}

} // namespace

QCoro::Task<bool> saveAccountingExport(QWidget* parent, QByteArray bytes, AccountingExportFormat format,
                                       QString name) {
    // Cleaned first without the extension, to learn whether anything is left: a name of dots alone
    // would otherwise shrink to the bare extension instead of becoming "Export".
    const QString stem = cleanFileName(name).name;
    plugins::SaveFileOptions options{
        .title = u"Export "_s + label(format),
        .suggestedName = safeFileName((stem.isEmpty() ? u"Export"_s : stem) + u'.' + extension(format)),
        .extension = extension(format)};
    try {
        co_return co_await saveThroughDialog(parent, std::move(options), std::move(bytes));
    } catch (const FileSaveError&) {
    }
    throw ApiException(u"Unable to save the file. Choose another location and try again."_s);
}

QCoro::Task<bool> saveTaxSlipDownload(QWidget* parent, TaxSlipDownload download) {
    // Cleaned again here: the download may have come from another window.
    QString suggested = safeFileName(download.filename);
    if (suggested.isEmpty())
        suggested = u"TaxSlips."_s + extensionOfContentType(download.contentType);
    const QString extension = extensionOf(suggested).toLower();
    const bool known = extension == u"pdf"_s || extension == u"zip"_s || extension == u"xml"_s;
    plugins::SaveFileOptions options{
        .title = u"Save tax slips"_s, .suggestedName = suggested, .extension = known ? extension : QString()};
    try {
        co_return co_await saveThroughDialog(parent, std::move(options), std::move(download.bytes));
    } catch (const FileSaveError&) {
    }
    throw ApiException(u"Unable to save the tax slips. Choose another location and try again."_s);
}

QString taxSlipFilename(const std::optional<QString>& contentDisposition, const QString& fallback) {
    if (!contentDisposition)
        return fallback;
    const std::optional<QString> raw = dispositionName(*contentDisposition);
    if (!raw)
        return fallback;
    QString name = *raw;
    // The folders go before the cleaning, which would turn their separators into "-":
    // "C:\out\t4.zip" gives "t4.zip", not "C--out-t4.zip".
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.mid(slash + 1).trimmed();
    const CleanFileName clean = cleanFileName(name);
    if (!clean.usable())
        return fallback;
    // With the fallback "T4.zip", "slips.ZIP" is kept and "slips.exe" gives way to the fallback.
    if (!clean.name.toLower().endsWith(u'.' + extensionOf(fallback).toLower()))
        return fallback;
    return clean.name;
}

void validateTaxSlipDownload(const QByteArray& bytes, const QString& kind) {
    bool valid = false;
    if (kind == u"pdf"_s) {
        valid = downloadHead(bytes).startsWith(u"%pdf-"_s);
    } else if (kind == u"zip"_s) {
        // The signature of a first entry, so an archive without entries, which starts with its end
        // record, is refused.
        valid = bytes.startsWith("PK\x03\x04");
    } else if (kind == u"xml"_s) {
        const QString head = downloadHead(bytes);
        // An HTML page starts with "<" too, so an error page sent in place of the slips is
        // recognized by its doctype or html tag.
        valid = head.startsWith(u'<') && !head.startsWith(u"<!doctype html"_s) &&
                !head.startsWith(u"<html"_s) && !head.contains(u"<html"_s);
    }
    if (!valid)
        throw ApiException(u"Quorvane did not return a valid "_s + kind.toUpper() +
                           u" tax slip file. Please try again."_s);
}

} // namespace app
