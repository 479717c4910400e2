/*
 * Turns an invoice tax's JSON object into a checked value and back, and works out the tax on an
 * amount. Reading is strict about the key and both rates, so total() works with finite rates after
 * fromJson.
 */
#include "models/practice/invoice_tax.h"

#include <cmath>

#include "core/api_exception.h"
#include "models/practice/practice_record.h"

using namespace Qt::StringLiterals;

namespace app {

InvoiceTax InvoiceTax::fromJson(const QCborMap& json) {
    InvoiceTax tax;
    tax.oid = jsonValueText(json.value(u"Oid"_s));
    if (tax.oid.isEmpty())
        throw FormatError(u"Invalid invoice tax key."_s);
    tax.salesTaxName = jsonValueText(json.value(u"SalesTaxName"_s));
    // A missing rate counts as 0, but null reads as empty text and fails, as do "abc" and "inf".
    const auto rate = [&](const QString& key) {
        const QCborValue value = json.value(key);
        const QString text = value.isUndefined() ? u"0"_s : jsonValueText(value);
        bool ok = false;
        const double number = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(number))
            throw FormatError(u"Invalid invoice tax rate: "_s + key + u"."_s);
        return number;
    };
    tax.percent = rate(u"Percent"_s);
    tax.tax2Percent = rate(u"Tax2Percent"_s);
    tax.inactive = json.value(u"Inactive"_s) == QCborValue(true);
    return tax;
}

QCborMap InvoiceTax::toJson() const {
    QCborMap json;
    json.insert(u"Oid"_s, oid);
    json.insert(u"SalesTaxName"_s, salesTaxName);
    json.insert(u"Percent"_s, percent);
    json.insert(u"Tax2Percent"_s, tax2Percent);
    json.insert(u"Inactive"_s, inactive);
    return json;
}

double InvoiceTax::total(double amount) const {
    // Both rates apply to the base amount, not one on top of the other: 200 at 5 and 9.975 percent
    // gives 10 + 19.95 = 29.95.
    return percent * amount / 100.0 + amount * tax2Percent / 100.0;
}

} // namespace app
