/*
 * Builds a ledger's CSV text in memory: the constructor writes the header, each addPage appends
 * one line per item, and bytes() encodes what has been gathered so far. Cells travel as typed
 * values through line() and cellText(), so the kind of a value decides its format. The sales tax
 * choice is fixed at construction, which keeps header and rows equally wide.
 */
#include "models/accounting/general_ledger_csv_export.h"

#include <optional>
#include <variant>

#include <QList>
#include <QRegularExpression>

#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// A cell by its kind: none, a real number, a whole number or a text.
using Cell = std::variant<std::monostate, double, qint64, QString>;

// A text that a spreadsheet could take for a formula gets a leading apostrophe, so =1+1 is written
// as "'=1+1". Inner quotes are doubled before the outer ones are added.
QString textCell(QString text) {
    // "\s" must also cover no-break and other Unicode blanks a spreadsheet skips.
    static const QRegularExpression formula(u"^(?:\\s*[=+\\-@]|[\\t\\r\\n])"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (formula.match(text).hasMatch())
        text.prepend(u'\'');
    text.replace(u'"', u"\"\""_s);
    return u'"' + text + u'"';
}

QString cellText(const Cell& cell) {
    // Amounts skip textCell, so -12.5 becomes -12.50 without quotes or apostrophe and stays a
    // number.
    if (const auto* real = std::get_if<double>(&cell))
        return QString::number(*real, 'f', 2);
    if (const auto* whole = std::get_if<qint64>(&cell))
        return QString::number(*whole);
    if (const auto* text = std::get_if<QString>(&cell))
        return textCell(*text);
    return {};
}

QString line(const QList<Cell>& cells) {
    QString out;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += u',';
        out += cellText(cells.at(i));
    }
    return out + u"\r\n"_s;
}

// A missing value becomes an empty cell, distinct from zero.
template <class T> Cell optionalCell(const std::optional<T>& value) {
    return value ? Cell(*value) : Cell();
}

} // namespace

GeneralLedgerCsvExport::GeneralLedgerCsvExport(bool salesTaxColumn)
    : m_salesTaxColumn(salesTaxColumn) {
    QList<Cell> header{
        u"Account ID"_s,    u"Account code"_s, u"Account name"_s, u"Account type"_s, u"Master account type"_s,
        u"Inactive"_s,      u"Date"_s,         u"Type"_s,         u"Doc."_s,         u"Description"_s,
        u"Split account"_s, u"Debit"_s,        u"Credit"_s};
    if (m_salesTaxColumn)
        header.append(u"Sales tax"_s);
    header.append(u"Balance"_s);
    // The byte order mark lets spreadsheet programs recognise UTF-8; it belongs only at the very
    // start.
    m_text = QChar(0xfeff) + line(header);
}

void GeneralLedgerCsvExport::addPage(const LedgerPage& page) {
    const LedgerAccount& account = page.account;
    for (const LedgerItem& item : page.items) {
        const bool opening = item.isOpening();
        // The order must follow the header: thirteen cells, then the optional sales tax, then the
        // balance. The account's cells repeat on each line, and a page without items adds nothing.
        QList<Cell> cells{
            account.oid,
            account.code,
            account.accountName,
            account.accountType,
            account.masterAccountType,
            account.inactive ? u"Yes"_s : u"No"_s,
            item.date ? Cell(accountingDate(*item.date)) : Cell(),
            opening ? u"Opening"_s : item.entryType,
            optionalCell(item.documentId),
            opening && item.description.isEmpty() ? u"Opening balance"_s : item.description,
            item.splitAccount,
            item.debit,
            item.credit,
        };
        // An item without tax still gets an empty cell, or its balance would slip under the tax
        // heading.
        if (m_salesTaxColumn)
            cells.append(optionalCell(item.salesTaxAmount));
        cells.append(item.balance);
        m_text += line(cells);
    }
}

QByteArray GeneralLedgerCsvExport::bytes() const {
    return m_text.toUtf8();
}

} // namespace app
