/*
 * Decides which QCborValue trees may travel as arguments, results and error details, and turns
 * replies back into a value or an exception. isStandard() gives the quick yes or no; when it says
 * no, throwIfNotStandard() has fault() walk the tree again to build the text of the CodecError.
 * Both walks must accept the same values, so a new kind belongs in the helpers they share,
 * isLeaf() and isDecimal(), or in both walks.
 */
#include "engine/standard_codec.h"

#include <utility>
#include <vector>

#include <QCborArray>
#include <QCborMap>

#include "engine/platform_error.h"

using namespace Qt::StringLiterals;

namespace engine {
namespace {

// The order matters: undefined also counts as a simple type, so it is tested first. Null and the
// booleans get here only as map keys, where null reads "simple value 22"; an integer key reads
// "type 0".
QString kindName(const QCborValue& value) {
    if (value.isUndefined())
        return u"undefined"_s;
    if (value.isTag())
        return u"tag %1"_s.arg(static_cast<quint64>(value.tag()));
    if (value.isSimpleType())
        return u"simple value %1"_s.arg(static_cast<int>(value.toSimpleType()));
    if (value.isInvalid())
        return u"invalid value"_s;
    return u"type %1"_s.arg(static_cast<int>(value.type()));
}

// The kinds that hold no other value.
bool isLeaf(QCborValue::Type type) {
    switch (type) {
    case QCborValue::Null:
    case QCborValue::False:
    case QCborValue::True:
    case QCborValue::Integer:
    case QCborValue::Double:
    case QCborValue::String:
    case QCborValue::ByteArray:
        return true;
    default:
        return false;
    }
}

// An exact decimal number: the CBOR decimal fraction over [integer exponent, integer mantissa].
bool isDecimal(const QCborValue& value) {
    // For example, 12.34 is tag 4 over [-2, 1234]. A mantissa too big for a plain integer is
    // itself a tagged value, so it is refused.
    if (!value.isTag() || value.tag() != QCborTag(QCborKnownTags::Decimal))
        return false;
    const QCborValue parts = value.taggedValue();
    return parts.isArray() && parts.toArray().size() == 2 && parts.toArray().at(0).isInteger() &&
           parts.toArray().at(1).isInteger();
}

} // namespace

MethodReply MethodReply::success(QCborValue value) {
    MethodReply reply;
    reply.m_kind = Kind::Success;
    reply.m_value = std::move(value);
    return reply;
}

MethodReply MethodReply::error(QString code, QString message, QCborValue details) {
    MethodReply reply;
    reply.m_kind = Kind::Error;
    reply.m_code = std::move(code);
    reply.m_message = std::move(message);
    reply.m_details = std::move(details);
    return reply;
}

// The kind keeps its default, NotImplemented, so a default-constructed reply also means that. The
// message shares its field with error replies.
MethodReply MethodReply::notImplemented(QString message) {
    MethodReply reply;
    reply.m_message = std::move(message);
    return reply;
}

// Returns the first fault met, not the first in reading order, because the last value pushed is
// examined first: [undefined, undefined] reports "/1: undefined". For {"a": [1, undefined]} the
// path grows from "" to "/a" to "/a/1". An empty path is shown as "/".
QString StandardCodec::fault(const QCborValue& root) {
    // An explicit stack instead of recursion: parsed service data can nest arbitrarily deep.
    std::vector<std::pair<QCborValue, QString>> pending;
    pending.emplace_back(root, QString());
    while (!pending.empty()) {
        // Moved out before pop_back() destroys the entry; the pushes below may also reallocate the
        // vector.
        auto [value, path] = std::move(pending.back());
        pending.pop_back();
        // Decimals must be accepted here, as a tag would otherwise fall to the default case and be
        // reported.
        if (isLeaf(value.type()) || isDecimal(value))
            continue;
        switch (value.type()) {
        case QCborValue::Array: {
            const QCborArray array = value.toArray();
            for (qsizetype i = 0; i < array.size(); ++i)
                pending.emplace_back(array.at(i), path + u'/' + QString::number(i));
            break;
        }
        case QCborValue::Map: {
            const QCborMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                const QCborValue key = it.key();
                // Keys are judged as the map is expanded, so a bad key is reported with the path
                // of the map that holds it.
                if (!key.isString())
                    return u"%1: a map key of %2"_s.arg(path.isEmpty() ? u"/"_s : path, kindName(key));
                pending.emplace_back(it.value(), path + u'/' + key.toString());
            }
            break;
        }
        default:
            return u"%1: %2"_s.arg(path.isEmpty() ? u"/"_s : path, kindName(value));
        }
    }
    return {};
}

bool StandardCodec::isStandard(const QCborValue& root) {
    // The fast walk: leaves are checked in place, only containers wait on the stack.
    std::vector<QCborValue> containers;
    // For a container, true means only that it is queued; its contents are judged when the loop
    // takes it off the stack. A root that is a leaf or a decimal never enters the loop.
    auto visit = [&](const QCborValue& value) {
        const QCborValue::Type type = value.type();
        if (type == QCborValue::Array || type == QCborValue::Map) {
            containers.push_back(value);
            return true;
        }
        return isLeaf(type) || isDecimal(value);
    };
    if (!visit(root))
        return false;
    while (!containers.empty()) {
        const QCborValue value = std::move(containers.back());
        containers.pop_back();
        if (value.isArray()) {
            const QCborArray array = value.toArray();
            for (auto it = array.constBegin(); it != array.constEnd(); ++it)
                if (!visit(*it))
                    return false;
        } else {
            const QCborMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                if (it.key().type() != QCborValue::String || !visit(it.value()))
                    return false;
        }
    }
    return true;
}

// The walk that builds paths costs a string for each element, so it runs only once the quick one
// has failed.
void StandardCodec::throwIfNotStandard(const QCborValue& value) {
    if (!isStandard(value))
        throw CodecError(u"Not a standard codec value at "_s + fault(value));
}

MethodCall StandardCodec::encodeMethodCall(QString method, QCborValue arguments) {
    check(arguments);
    return MethodCall{std::move(method), std::move(arguments)};
}

MethodReply StandardCodec::encodeSuccess(QCborValue value) {
    check(value);
    return MethodReply::success(std::move(value));
}

MethodReply StandardCodec::encodeError(QString code, QString message, QCborValue details) {
    check(details);
    return MethodReply::error(std::move(code), std::move(message), std::move(details));
}

// Checks again because runHandler() builds its replies through MethodReply directly, past the
// encode functions. In debug builds a handler's non-standard value or error details therefore
// reach the caller as CodecError, in place of the value or the PlatformError.
QCborValue StandardCodec::decodeReply(const MethodReply& reply) {
    switch (reply.kind()) {
    case MethodReply::Kind::Success:
        check(reply.value());
        return reply.value();
    case MethodReply::Kind::Error:
        check(reply.errorDetails());
        throw PlatformError(reply.errorCode(), reply.errorMessage(), reply.errorDetails());
    case MethodReply::Kind::NotImplemented:
        break;
    }
    // The reply does not carry the method's name, so the exception's method() is empty and only
    // the message can say why.
    throw NotImplemented({}, reply.errorMessage());
}

} // namespace engine
