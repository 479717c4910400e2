/*
 * Sends requests to one origin and turns each answer into an ApiResponse, or into an ApiException
 * worded for the user. A request has its address resolved and checked, its headers and body built,
 * its redirects followed in a loop, and its answer decoded by charset and parsed as JSON. The
 * coroutine and m_running share an Exchange, through which the timer or close() cancels a request
 * that is waiting. The client may be destroyed during that wait, so the coroutine checks a guarded
 * pointer before it touches a member again.
 */
#include "core/api_client.h"

#include <exception>
#include <utility>

#include <QCborArray>
#include <QCborMap>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include "core/app_config.h"
#include "core/json_text.h"
#include "core/origin.h"
#include "core/signal_emitted.h"
#include "plugins/http_transport.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// A plus sign in the text has already become %2B when the spaces are replaced, so the two stay
// distinct: "a b+c" gives "a+b%2Bc".
QByteArray encodeQueryPart(const QString& text) {
    return text.toUtf8().toPercentEncoding("-._~").replace("%20", "+");
}

// An item with an empty value is written as its bare name, without "=": the pairs (a, 1) and (b,
// empty) give "a=1&b".
QString encodeQuery(const QueryItems& query) {
    QByteArray out;
    for (const auto& [name, value] : query) {
        if (!out.isEmpty())
            out.append('&');
        out.append(encodeQueryPart(name));
        if (!value.isEmpty()) {
            out.append('=');
            out.append(encodeQueryPart(value));
        }
    }
    return QString::fromLatin1(out);
}

bool isAbsent(const QCborValue& value) {
    return value.isUndefined() || value.isNull();
}

// The text form of a service value; none for a missing or null one.
std::optional<QString> textForm(const QCborValue& value) {
    if (isAbsent(value))
        return std::nullopt;
    if (value.isString())
        return value.toString();
    try {
        return json_text::writeText(value);
    } catch (const FormatError&) {
        // A value that cannot be written as JSON counts as missing, so building an error message
        // does not itself fail.
        return std::nullopt;
    }
}

// Null items become the word "null", so a list keeps its length and order.
QString itemText(const QCborValue& value) {
    return textForm(value).value_or(u"null"_s);
}

QStringList valueTexts(const QCborValue& value) {
    QStringList texts;
    if (value.isArray()) {
        for (const QCborValue& item : value.toArray())
            texts.append(itemText(item));
    } else {
        texts.append(itemText(value));
    }
    return texts;
}

struct ContentType {
    QString mediaType;
    std::optional<QString> charset;
};

// Media type and charset come out in lower case and without quotes: Application/JSON;
// Charset="UTF-8" gives "application/json" and "utf-8". The first charset parameter wins, and an
// empty header gives an empty media type.
ContentType parseContentType(const QByteArray& header) {
    const QString text = QString::fromLatin1(header);
    const QStringList parts = text.split(u';');
    ContentType result{parts.value(0).trimmed().toLower(), std::nullopt};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0 || part.left(eq).trimmed().toLower() != u"charset"_s)
            continue;
        QString value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        result.charset = value.trimmed().toLower();
        break;
    }
    return result;
}

enum class Charset { Utf8, Latin1, Ascii };

// With no charset named, application/json is read as UTF-8 and every other type as Latin-1. An
// unknown charset name also falls back to Latin-1, which can decode any byte.
Charset charsetOf(const ContentType& type) {
    if (!type.charset)
        return type.mediaType == u"application/json"_s ? Charset::Utf8 : Charset::Latin1;
    const QString& name = *type.charset;
    if (name == u"utf-8"_s || name == u"utf8"_s)
        return Charset::Utf8;
    if (name == u"us-ascii"_s || name == u"ascii"_s)
        return Charset::Ascii;
    return Charset::Latin1;
}

QString decode(const QByteArray& bytes, Charset charset) {
    switch (charset) {
    case Charset::Utf8: {
        // Stateless makes a sequence cut off at the end of the bytes an error, instead of keeping
        // it for a further call.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(bytes);
        // The decoder does its work when its result is converted to QString, so the error flag
        // means something only after the line above.
        if (decoder.hasError())
            throw FormatError(u"The answer is not valid UTF-8 text."_s);
        return text;
    }
    case Charset::Ascii:
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) > 0x7f)
                throw FormatError(u"The answer is not valid US-ASCII text."_s);
        }
        return QString::fromLatin1(bytes);
    case Charset::Latin1:
        break;
    }
    return QString::fromLatin1(bytes);
}

// Names are put in lower case because ApiResponse::header() compares them exactly.
ResponseHeaders responseHeaders(const plugins::HttpReply& reply) {
    // The transport has already joined the values of a repeated name (whatever its case) into one.
    ResponseHeaders headers;
    for (const auto& [name, value] : reply.headers())
        headers.append({QString::fromLatin1(name).toLower(), QString::fromLatin1(value)});
    return headers;
}

// Counts the follow-ups, not the requests: with 5, up to six requests are sent, and a redirect in
// the sixth answer ends the exchange.
constexpr int maxRedirects = 5;

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Deletes through the event loop, so a reply that is dropped while its own signal is being
// delivered outlives that delivery.
struct ReplyDeleter {
    void operator()(plugins::HttpReply* reply) const { reply->deleteLater(); }
};

} // namespace

// The state of one running request, redirects included. The coroutine and the timer hold it by
// shared pointer, so it stays valid after the client is gone.
struct ApiClient::Exchange {
    enum class Cancel { None, Timeout, Closed, LeftOrigin };

    // Points at the reply of the current hop and turns null when that reply is destroyed.
    QPointer<plugins::HttpReply> reply;
    Cancel cancelledBy = Cancel::None;

    // The first reason stays: a close() after a time-out is still reported as a time-out. The
    // reason is stored before abort(), so it is already in place if the abort wakes the coroutine
    // at once.
    void cancel(Cancel reason) {
        if (cancelledBy == Cancel::None)
            cancelledBy = reason;
        if (reply)
            reply->abort();
    }
};

ApiClient::ApiClient(QObject* parent)
    : ApiClient(AppConfig::practiceOrigin(), parent) {}

ApiClient::ApiClient(const QUrl& origin, QObject* parent)
    : QObject(parent)
    , m_origin(origin) {
    // With the root as base, the relative path "api/x" resolves to "/api/x".
    m_origin.setPath(u"/"_s);
}

// Cancels while the members still exist, so a coroutine that resumes during the call can still use
// m_running.
ApiClient::~ApiClient() {
    close();
}

// Loads the library once and keeps it. A failed load leaves m_transport empty, so the next request
// tries again.
plugins::HttpTransport& ApiClient::transport() {
    if (m_transport)
        return *m_transport;
    try {
        m_transport = plugins::HttpTransport::load(
            m_transportLibrary.isEmpty() ? plugins::HttpTransport::defaultLibraryPath() : m_transportLibrary);
    } catch (const std::exception& e) {
        // The user sees a connection failure; the log says why.
        qWarning("%s", e.what());
        throw ApiException(connectionFailureMessage());
    }
    return *m_transport;
}

QUrl ApiClient::uri(const QString& path, const std::optional<QueryItems>& query) const {
    const QUrl reference(path, QUrl::StrictMode);
    if (!reference.isValid())
        throw ApiException(invalidAddressMessage());
    // Resolving comes before the comparison because a reference can name its own host, for example
    // by starting with two slashes.
    QUrl address = m_origin.resolved(reference);
    if (!sameOrigin(address, m_origin))
        throw ApiException(invalidAddressMessage());
    // No query keeps the one in the path, while an empty list removes it: "/a?x=1" stays as it is
    // in the first case and becomes "/a" in the second.
    if (query)
        address.setQuery(query->isEmpty() ? QString() : encodeQuery(*query), QUrl::StrictMode);
    return address;
}

QCoro::Task<ApiResponse> ApiClient::requestWithResponse(ApiRequest request) {
    // The address is checked first, so a bad path is reported as such even on a closed client.
    const QUrl address = uri(request.path, request.query);
    if (m_closed)
        throw ApiException(connectionFailureMessage());

    plugins::HttpRequest httpRequest{.url = address, .method = request.method.toUtf8()};
    // Only "/api/odata" itself and paths below it get the OData form; "/api/odatax" gets plain
    // JSON.
    const QString path = address.path();
    const QString accept = !request.accept.isEmpty() ? request.accept
                           : (path == u"/api/odata"_s || path.startsWith(u"/api/odata/"_s))
                               ? u"application/json;odata.streaming=false"_s
                               : u"application/json"_s;
    // A reference into httpRequest: what the redirect loop removes from it is missing from the
    // next request too.
    plugins::HttpHeaders& headers = httpRequest.headers;
    headers.emplaceBack("Accept", accept.toUtf8());
    if (request.body) {
        httpRequest.body = json_text::write(*request.body);
        headers.emplaceBack("Content-Type", "application/json");
    }
    if (request.preferRepresentation)
        headers.emplaceBack("Prefer", "return=representation");
    if (!request.token.isEmpty())
        headers.emplaceBack("Authorization", "Bearer " + request.token.toUtf8());
    httpRequest.extraCaCertificates = m_extraCaCertificates;
    transport(); // the network library loads on the first request

    // Registered after the library has loaded, so a failed load leaves no entry behind in
    // m_running.
    auto exchange = std::make_shared<Exchange>();
    m_running.append(exchange);

    // The whole exchange, redirects included, races this timer; Qt's own transfer time-out only
    // measures inactivity.
    QTimer timer;
    timer.setSingleShot(true);
    // The lambda captures the exchange and not the client, so it does not depend on the client
    // being alive.
    connect(&timer, &QTimer::timeout, &timer, [exchange] { exchange->cancel(Exchange::Cancel::Timeout); });
    timer.start(request.timeout.value_or(m_requestTimeout));

    // Redirects are followed here rather than by Qt, so that a bearer token never leaves the
    // origin (and because Qt 6.4 repeats requests when it follows a chain of verified redirects).
    const QPointer<ApiClient> self(this);
    std::unique_ptr<plugins::HttpReply, ReplyDeleter> reply;
    for (int redirects = 0;; ++redirects) {
        reply.reset(self->transport().send(httpRequest));
        exchange->reply = reply.get();
        // isFinished() is passed along because a reply that has already ended will not emit its
        // signal again.
        SignalEmitted finished(reply.get(), &plugins::HttpReply::finished, reply->isFinished());
        co_await finished;
        // This must be the first step after the wait: the lines below read m_origin, which is gone
        // if the client was destroyed.
        if (!self || exchange->cancelledBy != Exchange::Cancel::None)
            break;
        const int status = reply->status().value_or(0);
        // A redirect status without a Location is taken as the final answer and ends as an error
        // carrying that status.
        const QByteArray location = reply->header("Location");
        if (!isFollowedRedirect(status) || location.isEmpty() || reply->transportFailure())
            break;
        // A relative Location is resolved against the address just requested: "next" in the answer
        // from "/a/b" leads to "/a/next".
        const QUrl target = httpRequest.url.resolved(QUrl::fromEncoded(location));
        if (!target.isValid() || !sameOrigin(target, m_origin)) {
            exchange->cancelledBy = Exchange::Cancel::LeftOrigin;
            break;
        }
        if (redirects == maxRedirects) {
            exchange->cancelledBy = Exchange::Cancel::Closed; // reported like a broken exchange
            break;
        }
        // A 303 turns any method into GET, while 301 and 302 do so only for POST. A PUT answered
        // with 302, and any request answered with 307 or 308, is repeated with its method and
        // body.
        if (status == 303 || ((status == 301 || status == 302) && httpRequest.method == "POST")) {
            httpRequest.method = "GET";
            httpRequest.body.clear();
            headers.removeIf([](const auto& header) { return header.first == "Content-Type"; });
        }
        httpRequest.url = target;
    }
    timer.stop();
    if (self)
        self->m_running.removeOne(exchange);
    // A client destroyed during the wait counts as closed, even when no reason was recorded.
    if (!self && exchange->cancelledBy == Exchange::Cancel::None)
        exchange->cancelledBy = Exchange::Cancel::Closed;

    // The recorded reason goes before anything the reply says, since an aborted reply would look
    // like a plain connection failure.
    switch (exchange->cancelledBy) {
    case Exchange::Cancel::Timeout:
        throw ApiException(timeoutMessage());
    case Exchange::Cancel::Closed:
        throw ApiException(connectionFailureMessage());
    case Exchange::Cancel::LeftOrigin:
        throw ApiException(invalidAddressMessage());
    case Exchange::Cancel::None:
        break;
    }

    plugins::HttpReply* const replyPtr = reply.get();
    const std::optional<int> statusAttribute = replyPtr->status();
    // Qt reports a 407 as a proxy failure, but with a status it is the service's own answer.
    const bool proxyAnswer = replyPtr->proxyAuthenticationRequired();
    // A status alone is not enough: the connection can break after the headers, which leaves the
    // body incomplete.
    if (!statusAttribute || (replyPtr->transportFailure() && !proxyAnswer))
        throw ApiException(connectionFailureMessage());
    const int status = *statusAttribute;
    const bool success = status >= 200 && status <= 299;

    ApiResponse response;
    response.headers = responseHeaders(*replyPtr);
    const QByteArray bytes = replyPtr->readAll();
    // Bytes are returned before any charset decoding. A failed binary request goes on below, so
    // that its error text can be read.
    if (request.binary && success) {
        response.body = QCborValue(bytes);
        co_return response;
    }

    const ContentType contentType = parseContentType(replyPtr->header("Content-Type"));
    const QString text = decode(bytes, charsetOf(contentType));
    const QString trimmed = text.trimmed();
    // An answer of nothing but white space leaves the body undefined, like an empty one.
    if (!trimmed.isEmpty()) {
        try {
            response.body = json_text::parse(text);
        } catch (const FormatError&) {
            // Only a successful answer labelled as JSON has to parse. Otherwise the text is kept,
            // so an HTML page sent with a 502 reaches errorMessage() as a string.
            if (success && (contentType.mediaType == u"application/json"_s ||
                            contentType.mediaType.endsWith(u"+json"_s)))
                throw ApiException(invalidJsonMessage(), status);
            response.body = QCborValue(trimmed);
        }
    }

    if (!success)
        throw ApiException(errorMessage(response.body, status), status, fieldErrors(response.body));
    co_return response;
}

QCoro::Task<QCborValue> ApiClient::request(ApiRequest request) {
    // A time limit or Prefer wish set by the caller is dropped here; callers that need either use
    // requestWithResponse().
    request.preferRepresentation = false;
    request.timeout.reset();
    const ApiResponse response = co_await requestWithResponse(std::move(request));
    co_return response.body;
}

void ApiClient::close() {
    // Set before the cancellations, so that code they wake cannot start a new request.
    m_closed = true;
    // The list is moved out first because a resumed coroutine removes its exchange from m_running,
    // which would disturb the loop.
    const auto running = std::exchange(m_running, {});
    for (const auto& exchange : running)
        exchange->cancel(Exchange::Cancel::Closed);
    if (m_transport)
        m_transport->clearConnectionCache();
}

// Texts in "errors" replace any other service text, and 401 and 403 replace the service text with
// fixed ones. With status 400, a title "Bad" and errors {"Name": ["Required", "Too long"]} give
// "Required" and "Too long" on two lines; with 401 the same body gives the session text.
QString ApiClient::errorMessage(const QCborValue& body, int statusCode) {
    std::optional<QString> serviceText;
    if (body.isMap()) {
        const QCborMap map = body.toMap();
        QCborValue error = map.value(u"error"_s);
        if (isAbsent(error))
            error = map.value(u"Error"_s);
        if (error.isMap()) {
            const QCborMap errorMap = error.toMap();
            QCborValue message = errorMap.value(u"message"_s);
            if (isAbsent(message))
                message = errorMap.value(u"Message"_s);
            // Handles the nested form {"error": {"message": {"value": "No"}}}, which gives "No".
            if (message.isMap())
                message = message.toMap().value(u"value"_s);
            serviceText = textForm(message);
        } else if (error.isString()) {
            serviceText = error.toString();
        }
        if (!serviceText) {
            // The first key present ends the search, so "detail" goes before "title".
            for (const QString& key : {u"detail"_s, u"message"_s, u"Message"_s, u"title"_s}) {
                const QCborValue member = map.value(key);
                if (!isAbsent(member)) {
                    serviceText = textForm(member);
                    break;
                }
            }
        }
        const QCborValue errors = map.value(u"errors"_s);
        if (errors.isMap() && !errors.toMap().isEmpty()) {
            QStringList texts;
            const QCborMap errorsMap = errors.toMap();
            for (auto it = errorsMap.constBegin(); it != errorsMap.constEnd(); ++it)
                texts += valueTexts(it.value());
            serviceText = texts.join(u'\n');
        }
    } else if (body.isString()) {
        const QString text = body.toString();
        // Markup and long texts, such as an error page, are not shown to the user: 499 characters
        // pass, 500 do not.
        if (!text.contains(u'<') && text.size() < 500)
            serviceText = text;
    }

    // Tested before the status codes, so that a 401 or 403 does not hide it. The returned text is
    // the one isMissingApiUser() recognises.
    if (serviceText && serviceText->trimmed().toLower() == u"no administrative user with api access found."_s)
        return ApiException::missingApiUserMessage();
    if (statusCode == 401)
        return u"Your session has expired. Please sign in again."_s;
    if (statusCode == 403)
        return u"Your account does not have permission to do this."_s;
    if (serviceText && !serviceText->trimmed().isEmpty())
        return *serviceText;
    if (statusCode == 404)
        return u"This record is missing or your account cannot access it."_s;
    if (statusCode < 500)
        return u"We couldn’t complete that request. Please try again. ("_s + QString::number(statusCode) +
               u")"_s;
    return u"The practice server is temporarily unavailable. Please try again."_s;
}

// A body without an "errors" map gives an empty list. A single value becomes a list of one:
// {"Name": "Required"} gives Name with ["Required"].
FieldErrors ApiClient::fieldErrors(const QCborValue& body) {
    FieldErrors result;
    const QCborValue errors = body.isMap() ? body.toMap().value(u"errors"_s) : QCborValue();
    if (!errors.isMap())
        return result;
    const QCborMap errorsMap = errors.toMap();
    for (auto it = errorsMap.constBegin(); it != errorsMap.constEnd(); ++it) {
        const QCborValue name = it.key();
        result.append({name.isString() ? name.toString() : itemText(name), valueTexts(it.value())});
    }
    return result;
}

QString ApiClient::timeoutMessage() {
    return u"The practice server took too long to respond. Please try again."_s;
}

// Also the text for a library that fails to load, a closed client and too many redirects.
QString ApiClient::connectionFailureMessage() {
    return u"Unable to reach your practice. Check your connection and try again."_s;
}

QString ApiClient::invalidJsonMessage() {
    return u"The server returned invalid JSON. Please try again."_s;
}

QString ApiClient::invalidAddressMessage() {
    return u"The API returned an invalid page address."_s;
}

} // namespace app
