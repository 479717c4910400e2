/*
 * Builds a signed-in session from either a sign-in answer or a saved map, and writes it back to
 * such a map. For a new sign-in, the token's claims are decoded first, then each field is taken
 * from the answer's members, with the claims as the fallback. Only the token's three-part form is
 * required there; undecodable claims merely leave fields empty and the expiry unset. Saved
 * sessions are read more strictly, and members of the wrong type throw FormatError.
 */
#include "models/practice/practice_session.h"

#include <cmath>
#include <initializer_list>

#include <QByteArray>
#include <QStringDecoder>
#include <QStringList>

#include "core/api_exception.h"
#include "core/json_text.h"
#include "models/practice/practice_record.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

bool present(const QCborValue& v) {
    return !v.isUndefined() && !v.isNull();
}

// The text form of a scalar answer value (numbers and flags as they would print).
QString textForm(const QCborValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isInteger())
        return QString::number(v.toInteger());
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A whole double keeps a decimal part, so 12.0 gives "12.0" while the integer 12 gives
        // "12". The 1e15 limit keeps the cast to 64 bits in range.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d)) + u".0"_s;
        return QString::number(d, 'g', 17);
    }
    if (v.isBool())
        return v.toBool() ? u"true"_s : u"false"_s;
    if (v.isMap() || v.isArray())
        return json_text::writeText(v);
    return {};
}

// First present, non-null value among the members of the answer, then the claim.
std::optional<QCborValue> firstOf(const QCborMap& answer, std::initializer_list<QString> members,
                                  const QCborMap& claims, const QString& claim) {
    // The order of the names is their priority. An empty text counts as present, so it ends the
    // search and hides the claim.
    for (const QString& m : members) {
        const QCborValue v = answer.value(m);
        if (present(v))
            return v;
    }
    const QCborValue v = claims.value(claim);
    if (present(v))
        return v;
    return std::nullopt;
}

QString textOr(const std::optional<QCborValue>& v, const QString& fallback) {
    return v ? textForm(*v) : fallback;
}

// The token's middle part: Base64 of either alphabet, padding optional, then UTF-8 JSON.
QCborMap readClaims(const QString& part) {
    QByteArray b64 = part.toLatin1();
    // Maps the URL alphabet's "-" and "_" to "+" and "/", so that one decoder handles both forms.
    for (char& c : b64) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    // Padding is stripped and rebuilt to a multiple of four: 10 characters get two "=" signs. A
    // remainder of 1 cannot occur in Base64, as one character holds only 6 bits, less than a byte.
    while (b64.endsWith('='))
        b64.chop(1);
    if (b64.size() % 4 == 1)
        return {};
    while (b64.size() % 4 != 0)
        b64.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return {};
    try {
        const QCborValue value = json_text::parse(text);
        return value.isMap() ? value.toMap() : QCborMap();
    } catch (...) {
        // Unreadable claims count as no claims, so the sign-in can still go on with the answer's
        // own members.
        return {};
    }
}

// Accepts seconds since 1970 as an integer, a double or a text of digits. Fractions are cut, so
// 1700000000.9 gives 1700000000. Anything unreadable gives no expiry rather than an error.
std::optional<QDateTime> readExpiry(const QCborValue& exp) {
    qint64 seconds = 0;
    if (exp.isInteger()) {
        seconds = exp.toInteger();
    } else if (exp.isDouble()) {
        const double d = std::trunc(exp.toDouble());
        // Beyond this range no calendar date exists; such a claim cannot be read.
        if (!std::isfinite(d) || std::fabs(d) > 1e14)
            return std::nullopt;
        seconds = static_cast<qint64>(d);
    } else if (exp.isString()) {
        bool ok = false;
        seconds = exp.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

// Missing and null give the fallback, but a value of another type throws, so a damaged saved
// session is not silently read as having defaults.
QString optionalText(const QCborMap& map, const QString& key, const QString& fallback = {}) {
    const QCborValue v = map.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        throw FormatError(u"Saved session member \""_s + key + u"\" is not text."_s);
    return v.toString();
}

// A missing member fails the same way as one of the wrong type, since undefined is not a string
// either.
QString requiredText(const QCborMap& map, const QString& key) {
    const QCborValue v = map.value(key);
    if (!v.isString())
        throw FormatError(u"Saved session member \""_s + key + u"\" is not text."_s);
    return v.toString();
}

} // namespace

PracticeSession::PracticeSession(QString token, QString userId, QString username, QString firstName,
                                 QString lastName, QString company, QString role,
                                 std::optional<QDateTime> expiresAt)
    : m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_username(std::move(username))
    , m_firstName(std::move(firstName))
    , m_lastName(std::move(lastName))
    , m_company(std::move(company))
    , m_role(std::move(role))
    , m_expiresAt(std::move(expiresAt)) {}

QString PracticeSession::defaultCompany() {
    return u"My practice"_s;
}

QString PracticeSession::invalidSessionMessage() {
    return u"The server did not return a valid session."_s;
}

PracticeSession PracticeSession::fromAuthentication(const QCborValue& answer, const QString& company,
                                                    const QString& username) {
    QCborMap members;
    if (answer.isMap()) {
        members = answer.toMap();
    } else {
        // A service that answers with the bare token text is accepted.
        members.insert(u"Token"_s, answer);
    }

    QString token;
    for (const QString& name : {u"Token"_s, u"token"_s, u"access_token"_s}) {
        const QCborValue v = members.value(name);
        if (present(v)) {
            token = textForm(v).trimmed();
            // The first member that is present decides, even when its text is blank; later names
            // are then not tried and the check below throws.
            break;
        }
    }
    const QStringList parts = token.split(u'.');
    // Three parts separated by dots are required because the middle one is read next as the
    // claims.
    if (token.isEmpty() || parts.size() != 3)
        throw FormatError(invalidSessionMessage());

    const QCborMap claims = readClaims(parts.at(1));

    QString name = textOr(firstOf(members, {u"UserName"_s, u"userName"_s}, claims, u"userName"_s), {});
    // The name in the answer wins over the one passed in. For the company below it is the reverse:
    // the passed one wins, and the answer is asked only when it is empty.
    if (name.isEmpty())
        name = username;

    QString practice = company;
    if (practice.isEmpty()) {
        practice =
            textOr(firstOf(members, {u"CompanyName"_s, u"companyName"_s}, claims, u"companyName"_s), {});
        if (practice.isEmpty())
            practice = defaultCompany();
    }

    return PracticeSession(
        token, textOr(firstOf(members, {u"UserId"_s, u"userId"_s}, claims, u"sub"_s), {}), name,
        textOr(firstOf(members, {u"FirstName"_s, u"firstName"_s}, claims, u"given_name"_s), {}),
        textOr(firstOf(members, {u"LastName"_s, u"lastName"_s}, claims, u"family_name"_s), {}), practice,
        textOr(firstOf(members, {u"RoleName"_s, u"roleName"_s}, claims, u"role"_s), {}),
        readExpiry(claims.value(u"exp"_s)));
}

// Only token and username must be there. An expiresAt text that is not a date leaves the expiry
// unset, while a number or another type throws.
PracticeSession PracticeSession::fromJson(const QCborMap& map) {
    std::optional<QDateTime> expiresAt;
    const QCborValue exp = map.value(u"expiresAt"_s);
    if (exp.isString()) {
        const QDateTime at = QDateTime::fromString(exp.toString(), Qt::ISODateWithMs);
        if (at.isValid())
            expiresAt = at.toUTC();
    } else if (!exp.isUndefined() && !exp.isNull()) {
        throw FormatError(u"Saved session member \"expiresAt\" is not text."_s);
    }
    return PracticeSession(
        requiredText(map, u"token"_s), optionalText(map, u"userId"_s), requiredText(map, u"username"_s),
        optionalText(map, u"firstName"_s), optionalText(map, u"lastName"_s),
        optionalText(map, u"company"_s, defaultCompany()), optionalText(map, u"role"_s), expiresAt);
}

QCborMap PracticeSession::toJson() const {
    QCborMap map;
    map.insert(u"token"_s, m_token);
    map.insert(u"userId"_s, m_userId);
    map.insert(u"username"_s, m_username);
    map.insert(u"firstName"_s, m_firstName);
    map.insert(u"lastName"_s, m_lastName);
    map.insert(u"company"_s, m_company);
    map.insert(u"role"_s, m_role);
    if (m_expiresAt)
        map.insert(u"expiresAt"_s, utcIsoText(*m_expiresAt));
    else
        map.insert(u"expiresAt"_s, QCborValue(QCborValue::Null));
    return map;
}

QString PracticeSession::key() const {
    // The null character keeps the two parts apart: without it, "ab" with "c" and "a" with "bc"
    // would give the same key.
    return m_company + QChar(u'\0') + m_username;
}

bool PracticeSession::isExpired(const QDateTime& now) const {
    // Counts as expired 30 seconds early: with an expiry of 12:00:00, it is true for times after
    // 11:59:30. A session without an expiry is never reported as expired.
    return m_expiresAt && *m_expiresAt < now.addSecs(30);
}

QString PracticeSession::greetingName() const {
    if (!m_firstName.isEmpty())
        return m_firstName;
    // Without a first name, the part of the username before the "@" is used, or the entire
    // username if it has none.
    const qsizetype at = m_username.indexOf(u'@');
    return at < 0 ? m_username : m_username.left(at);
}

QString PracticeSession::displayName() const {
    const QString full = QString(m_firstName + u' ' + m_lastName).trimmed();
    return full.isEmpty() ? m_username : full;
}

} // namespace app
