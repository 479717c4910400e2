/*
 * Converts a sales tax to and from a map; a missing or non-numeric Oid throws, while a missing
 * name is read as empty text.
 */
#include "models/accounting/accounting_sales_tax.h"

#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

AccountingSalesTax AccountingSalesTax::fromJson(const QCborMap& map) {
    return {.oid = accounting_fields::whole(map, u"Oid"_s),
            .salesTaxName = accounting_fields::text(map, u"SalesTaxName"_s)};
}

QCborMap AccountingSalesTax::toJson() const {
    return QCborMap{{u"Oid"_s, oid}, {u"SalesTaxName"_s, salesTaxName}};
}

} // namespace app
