#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>

namespace app {

// One generated tax slip file on its way from the accounting gateway to the tax slips page.
struct TaxSlipDownload {
    QByteArray bytes;
    // The name suggested when saving; it came from the server, so the saver cleans it again.
    QString filename;
    // "application/pdf", "application/xml" or "application/zip".
    QString contentType;

    // "bytes" (a byte string), "filename", "contentType".
    QCborMap toJson() const;
    // Reads "bytes" as a byte string or as a list of whole numbers (each kept to its lowest 8
    // bits); throws ApiException "Quorvane returned an invalid tax slip file." otherwise.
    static TaxSlipDownload fromJson(const QCborMap& map);

    bool operator==(const TaxSlipDownload&) const = default;
};

} // namespace app
