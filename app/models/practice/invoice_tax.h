#pragma once

#include <QCborMap>
#include <QString>

namespace app {

// A sales tax that can be applied to an invoice line.
struct InvoiceTax {
    QString oid;
    QString salesTaxName;
    double percent = 0;
    double tax2Percent = 0;
    bool inactive = false;

    // Throws FormatError when the key is empty or a rate does not read as a finite number.
    static InvoiceTax fromJson(const QCborMap& json);
    QCborMap toJson() const;
    // The tax on a base amount, unrounded.
    double total(double amount) const;
};

} // namespace app
