/*
 * Carries a generated file through a map and back. toJson writes the content as a byte string, and
 * fromJson also takes a list of numbers, one per byte, and builds the same byte array from it.
 */
#include "models/accounting/tax_slip_download.h"

#include <QCborArray>

#include "core/api_exception.h"
#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

QCborMap TaxSlipDownload::toJson() const {
    return QCborMap{{u"bytes"_s, bytes}, {u"filename"_s, filename}, {u"contentType"_s, contentType}};
}

TaxSlipDownload TaxSlipDownload::fromJson(const QCborMap& map) {
    const QCborValue value = map.value(u"bytes"_s);
    TaxSlipDownload download;
    if (value.isByteArray()) {
        download.bytes = value.toByteArray();
    } else if (value.isArray()) {
        const QCborArray list = value.toArray();
        download.bytes.reserve(list.size());
        for (const QCborValue& item : list) {
            // One element that is not a whole number refuses the file, since skipping it would
            // shift all later bytes.
            if (!item.isInteger())
                throw ApiException(u"Quorvane returned an invalid tax slip file."_s);
            // The mask keeps the low 8 bits: 255 stays 255, -1 also gives 255, and 300 gives 44.
            download.bytes.append(char(item.toInteger() & 0xff));
        }
    } else {
        throw ApiException(u"Quorvane returned an invalid tax slip file."_s);
    }
    download.filename = accounting_fields::text(map.value(u"filename"_s));
    download.contentType = accounting_fields::text(map.value(u"contentType"_s));
    return download;
}

} // namespace app
