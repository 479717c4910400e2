#pragma once

#include <QCborMap>
#include <QString>

namespace app {

// An active sales tax of the client's books.
struct AccountingSalesTax {
    qint64 oid = 0;
    QString salesTaxName;

    // Throws FormatError.
    static AccountingSalesTax fromJson(const QCborMap& map);
    QCborMap toJson() const;

    bool operator==(const AccountingSalesTax&) const = default;
};

} // namespace app
