/*
 * Builds the map of a registration request and reads one back. Texts pass through toJson trimmed,
 * so a request with outer blanks does not compare equal after a round trip, while the passwords
 * keep theirs because a blank can be part of a password.
 */
#include "models/accounting/quorvane_registration_request.h"

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app {

QCborMap QuorvaneRegistrationRequest::toJson() const {
    QCborMap map{{u"Email"_s, email.trimmed()},
                 {u"Password"_s, password},
                 {u"ConfirmPassword"_s, confirmPassword},
                 {u"CompanyName"_s, companyName.trimmed()}};
    if (!phoneNumber.trimmed().isEmpty())
        map.insert(u"PhoneNumber"_s, phoneNumber.trimmed());
    if (!verificationEmail.trimmed().isEmpty())
        map.insert(u"VerificationEmail"_s, verificationEmail.trimmed());
    return map;
}

QuorvaneRegistrationRequest QuorvaneRegistrationRequest::fromJson(const QCborMap& map) {
    const auto text = [&map](const QString& key, bool required) {
        const QCborValue value = map.value(key);
        if (value.isString())
            return value.toString();
        // A missing optional text reads as empty, matching toJson, which leaves it out. A null is
        // not missing and throws, even for an optional key.
        if (!required && value.isUndefined())
            return QString();
        // The message names the key and not the value, which keeps a password out of the error
        // text.
        throw FormatError(u"The registration request has an invalid "_s + key + u'.');
    };
    return {.email = text(u"Email"_s, true),
            .password = text(u"Password"_s, true),
            .confirmPassword = text(u"ConfirmPassword"_s, true),
            .companyName = text(u"CompanyName"_s, true),
            .phoneNumber = text(u"PhoneNumber"_s, false),
            .verificationEmail = text(u"VerificationEmail"_s, false)};
}

} // namespace app
