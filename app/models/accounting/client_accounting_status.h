#pragma once

#include <QCborMap>
#include <QString>

namespace app {

// A client's link to the accounting service.
struct ClientAccountingStatus {
    // An API key is stored for the client.
    bool linked = false;
    // The client carries a registration with the service.
    bool registered = false;
    QString companyName;

    // Throws FormatError when "companyName" is neither text nor missing.
    static ClientAccountingStatus fromJson(const QCborMap& map);
    QCborMap toJson() const;

    bool operator==(const ClientAccountingStatus&) const = default;
};

} // namespace app
