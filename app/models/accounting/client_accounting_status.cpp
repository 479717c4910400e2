/*
 * Converts a client's status to and from a map, with keys taken exactly as written; a flag is set
 * only by a real boolean true.
 */
#include "models/accounting/client_accounting_status.h"

#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

ClientAccountingStatus ClientAccountingStatus::fromJson(const QCborMap& map) {
    const QCborValue name = map.value(u"companyName"_s);
    // A null name fails too; only a missing one becomes empty text.
    if (!name.isUndefined() && !name.isString())
        accounting_fields::fail(u"companyName"_s);
    return {.linked = map.value(u"linked"_s).isTrue(),
            .registered = map.value(u"registered"_s).isTrue(),
            .companyName = name.toString()};
}

QCborMap ClientAccountingStatus::toJson() const {
    return QCborMap{{u"linked"_s, linked}, {u"registered"_s, registered}, {u"companyName"_s, companyName}};
}

} // namespace app
