/*
 * Turns tax slip operations into requests for the injected request function and checks the shape
 * of what comes back. An operation picks a method and a path below the shared prefix and hands
 * them to request, which tests them against the allow-list before sending and normalises JSON
 * answers. Operations that return data then pass the answer through map or rows, which throw on
 * the wrong shape. The file download leaves normalisation out and reads the answer with its keys
 * as received. A new operation therefore needs its path in the allow-list as well as a method.
 */
#include "data/accounting/tax_slips_repository.h"

#include <QCborArray>
#include <QStringList>

#include "core/api_exception.h"
#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

const QString prefix = u"/api/TaxSlips/"_s;
// Feeds both checkType and the Validate and Generate entries of the allow-list, so a type added
// here passes in both places. The path that prepare picks for it still needs an entry of its own.
const QStringList slipTypes{u"T4"_s, u"T4A"_s, u"T5"_s, u"T5018"_s};

// Returns the paths after the prefix that a method may use. An unknown method, or one in another
// letter case such as "get", yields an empty list, so validateRequest refuses it.
QStringList allowed(const QString& method) {
    if (method == u"GET"_s)
        return {u"Setup"_s, u"Accounts"_s, u"T4/Employees"_s, u"T5/Contacts"_s, u"T5/Journals"_s};
    if (method == u"PUT"_s)
        return {u"Settings"_s};
    if (method != u"POST"_s)
        return {};
    QStringList rests{u"T4/Prepare"_s, u"T4A/Contractors"_s, u"T5018/Contractors"_s,
                      u"T5/Prepare"_s, u"T5/Contacts"_s,     u"T4A/GenerateXml"_s};
    // Adds two paths for each type; T5 gives "T5/Validate" and "T5/Generate".
    for (const QString& type : slipTypes)
        rests << type + u"/Validate"_s << type + u"/Generate"_s;
    return rests;
}

// A missing key reads as undefined and a JSON null as null; rows treats both as "look under the
// next key". An empty array is not absent.
bool absent(const QCborValue& value) {
    return value.isUndefined() || value.isNull();
}

// Rebuilds the value recursively, and keepKeys protects the keys of this one map only.
// {"Slips":[{"Amounts":{"Box14":5}}]} becomes {"slips":[{"amounts":{"Box14":5}}]}. A second pass
// changes nothing, which matters because map and rows normalise answers that request has already
// normalised.
QCborValue normalized(const QCborValue& value, bool keepKeys) {
    if (value.isArray()) {
        QCborArray list;
        for (const QCborValue& item : value.toArray())
            list.append(normalized(item, false));
        return list;
    }
    if (!value.isMap())
        return value;
    QCborMap result;
    const QCborMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QCborValue key = it.key();
        QString text = key.isString() ? key.toString() : accounting_fields::text(key);
        if (!keepKeys && !text.isEmpty())
            text = text.left(1).toLower() + text.mid(1);
        // The test uses the converted key, so "Amounts" counts too. Protection ends one level
        // down: in {"Amounts":{"Box14":{"Total":5}}} "Box14" stays and "Total" becomes "total". If
        // "Id" and "id" meet in one map, the one visited later replaces the other.
        result.insert(text, normalized(it.value(), text == u"amounts"_s || text == u"errors"_s));
    }
    return result;
}

[[noreturn]] void invalidResponse() {
    throw ApiException(u"Quorvane returned an invalid tax slips response. Please try again."_s);
}

} // namespace

TaxSlipsRepository::TaxSlipsRepository(RequestFunction request)
    : m_request(std::move(request)) {}

void TaxSlipsRepository::validateRequest(const QString& method, const QString& path, bool binary) {
    // The remainder must equal a listed path exactly, so a different letter case, a trailing slash
    // or an appended query string is refused.
    const bool listed = path.startsWith(prefix) && allowed(method).contains(path.mid(prefix.size()));
    // Binary answers are accepted for the two file-producing endings only.
    const bool file = path.endsWith(u"/Generate"_s) || path.endsWith(u"/GenerateXml"_s);
    if (!listed || (binary && !file))
        throw ApiException(u"Invalid tax slips request."_s);
}

void TaxSlipsRepository::checkType(const QString& slipType) {
    if (!slipTypes.contains(slipType))
        throw ApiException(u"Choose a tax slip type."_s);
}

QCborValue TaxSlipsRepository::normalize(const QCborValue& answer) {
    return normalized(answer, false);
}

QCborMap TaxSlipsRepository::map(const QCborValue& answer) {
    const QCborValue value = normalize(answer);
    if (!value.isMap())
        invalidResponse();
    return value.toMap();
}

// Accepts a bare array, or a map searched under listKey, then "items", then "value". The search
// stops at the first value that is present, so a string under listKey throws even if "items" holds
// a list. An empty list gives an empty result, and one entry that is not a map fails the whole
// answer.
QList<QCborMap> TaxSlipsRepository::rows(const QCborValue& answer, const QString& listKey) {
    const QCborValue value = normalize(answer);
    QCborValue list;
    if (value.isArray()) {
        list = value;
    } else if (value.isMap()) {
        const QCborMap map = value.toMap();
        list = map.value(listKey);
        if (absent(list))
            list = map.value(u"items"_s);
        if (absent(list))
            list = map.value(u"value"_s);
    }
    if (!list.isArray())
        throw ApiException(u"Quorvane returned an invalid tax slips list. Please try again."_s);
    QList<QCborMap> result;
    for (const QCborValue& item : list.toArray()) {
        if (!item.isMap())
            throw ApiException(u"Quorvane returned an invalid tax slips list. Please try again."_s);
        result.append(item.toMap());
    }
    return result;
}

QCoro::Task<QCborValue> TaxSlipsRepository::request(QString clientId, QString method, QString path,
                                                    std::optional<QueryItems> query,
                                                    std::optional<QCborValue> body, bool binary) {
    // The check sees the full path, so callers pass only the part after the prefix, such as
    // "Setup".
    const QString fullPath = prefix + path;
    validateRequest(method, fullPath, binary);
    const QCborValue answer = co_await m_request(clientId, method, fullPath, query, body, binary);
    co_return binary ? answer : normalize(answer);
}

QCoro::Task<QCborMap> TaxSlipsRepository::setup(QString clientId) {
    const QCborValue answer = co_await request(clientId, u"GET"_s, u"Setup"_s);
    co_return map(answer);
}

QCoro::Task<QList<QCborMap>> TaxSlipsRepository::accounts(QString clientId) {
    const QCborValue answer = co_await request(clientId, u"GET"_s, u"Accounts"_s, QueryItems{});
    co_return rows(answer, u"accounts"_s);
}

QCoro::Task<QList<QCborMap>> TaxSlipsRepository::journals(QString clientId, QString yearEnd) {
    const QueryItems query{{u"yearEnd"_s, yearEnd}};
    const QCborValue answer = co_await request(clientId, u"GET"_s, u"T5/Journals"_s, query);
    co_return rows(answer, u"journals"_s);
}

QCoro::Task<QCborMap> TaxSlipsRepository::contacts(QString clientId) {
    const QCborValue answer = co_await request(clientId, u"GET"_s, u"T5/Contacts"_s);
    co_return map(answer);
}

QCoro::Task<> TaxSlipsRepository::saveSettings(QString clientId, QCborMap settings) {
    // The answer is not used, but the await is still needed: a failed save is rethrown there.
    co_await request(clientId, u"PUT"_s, u"Settings"_s, std::nullopt, QCborValue(settings));
}

QCoro::Task<> TaxSlipsRepository::saveContact(QString clientId, QCborMap contact) {
    co_await request(clientId, u"POST"_s, u"T5/Contacts"_s, std::nullopt, QCborValue(contact));
}

QCoro::Task<QCborMap> TaxSlipsRepository::prepare(QString clientId, QString slipType, QCborMap filters) {
    checkType(slipType);
    // The allow-list has no Prepare path for these two types; T5018 goes to "T5018/Contractors"
    // and T4 to "T4/Prepare".
    const bool contractors = slipType == u"T4A"_s || slipType == u"T5018"_s;
    const QString path = slipType + (contractors ? u"/Contractors"_s : u"/Prepare"_s);
    const QCborValue answer = co_await request(clientId, u"POST"_s, path, std::nullopt, QCborValue(filters));
    co_return map(answer);
}

QCoro::Task<QCborMap> TaxSlipsRepository::validate(QString clientId, QString slipType, QCborMap draft) {
    checkType(slipType);
    const QCborValue answer =
        co_await request(clientId, u"POST"_s, slipType + u"/Validate"_s, std::nullopt, QCborValue(draft));
    co_return map(answer);
}

QCoro::Task<TaxSlipDownload> TaxSlipsRepository::generate(QString clientId, QString slipType, QCborMap draft,
                                                          bool xml) {
    // The type is checked before it becomes part of a path, so an unknown one gets the message
    // about choosing a type rather than the one about an invalid request.
    checkType(slipType);
    if (xml && slipType != u"T4A"_s)
        throw ApiException(u"XML export is only available for T4A returns."_s);
    const QString path = xml ? u"T4A/GenerateXml"_s : slipType + u"/Generate"_s;
    const QCborValue answer =
        co_await request(clientId, u"POST"_s, path, std::nullopt, QCborValue(draft), true);
    // A binary request skips normalisation, so fromJson must cope with the keys in the service's
    // own spelling.
    if (!answer.isMap())
        invalidResponse();
    co_return TaxSlipDownload::fromJson(answer.toMap());
}

} // namespace app
