#pragma once

#include <QCborMap>
#include <QString>

namespace app {

// The registration of a client company with the accounting service; its map form is the body of
// the practice service's registration request.
struct QuorvaneRegistrationRequest {
    QString email = {};
    QString password = {};
    QString confirmPassword = {};
    QString companyName = {};
    // Empty when not given.
    QString phoneNumber = {};
    QString verificationEmail = {};

    // Trimmed, except the passwords; blank optional texts are left out.
    QCborMap toJson() const;
    // Throws FormatError when a text is of another kind or a required one is missing.
    static QuorvaneRegistrationRequest fromJson(const QCborMap& map);

    bool operator==(const QuorvaneRegistrationRequest&) const = default;
};

} // namespace app
