#pragma once

#include <QByteArray>
#include <QString>

#include "models/accounting/ledger_page.h"

namespace app {

// The general ledger of all of a client's accounts as one CSV file, built page by page as the
// pages arrive: UTF-8 with a byte order mark, CRLF after every line, text cells quoted, and text
// that a spreadsheet would run as a formula made inert with a leading apostrophe.
class GeneralLedgerCsvExport {
public:
    // The flag, not a page's own, decides the sales tax column of every line.
    explicit GeneralLedgerCsvExport(bool salesTaxColumn);

    // One line per row of the page, in order.
    void addPage(const LedgerPage& page);
    QByteArray bytes() const;

private:
    bool m_salesTaxColumn;
    QString m_text;
};

} // namespace app
