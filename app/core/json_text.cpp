/*
 * Converts between JSON text and QCborValue trees. parse reads the text with CborBuilder, which
 * writes CBOR that Qt then decodes into the tree; when a member name repeats, or Qt does not
 * accept that CBOR, it reads the same text again with TreeBuilder. write goes the other way,
 * walking the tree with its own stack and sending values that are no container to writeScalar.
 * Both directions report failure by throwing FormatError, so no partial result is returned.
 */
#include "core/json_text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app::json_text {

namespace {

// Far deeper than any service answer or stored text, and shallow enough that Qt's own recursive
// walks of a tree (destruction, comparison, copies) cannot exhaust the stack.
constexpr std::size_t maxDepth = 512;

QString fromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Tells whether the bytes can be read as Latin-1 with the same meaning; from 0x80 up, UTF-8 needs
// several bytes for one character.
bool isAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Most texts of service answers are ASCII: they go in without a QString in between.
QCborValue textValue(const std::string& text) {
    if (isAscii(text))
        return QCborValue(QLatin1StringView(text.data(), qsizetype(text.size())));
    return QCborValue(fromStd(text));
}

// The member names seen so far in one open object.
class KeySet {
public:
    // False when the name was already there.
    bool insert(const std::string& key) {
        // A filled m_large marks the switch to hashing; nothing is removed from it, so the set
        // never turns back.
        if (!m_large.empty())
            return m_large.insert(key).second;
        for (const std::string& seen : m_small) {
            if (seen == key)
                return false;
        }
        // Up to 32 names a linear scan does without hashing; the 33rd new name moves them all into
        // the set.
        if (m_small.size() < 32) {
            m_small.push_back(key);
            return true;
        }
        m_large.insert(m_small.begin(), m_small.end());
        m_small.clear();
        return m_large.insert(key).second;
    }

private:
    std::vector<std::string> m_small;
    std::unordered_set<std::string> m_large;
};

// The fast path: writes CBOR as the text is read, and Qt builds the tree from it in one pass.
// Gives up on the first repeated member name, which only the tree builder can place.
class CborBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    QByteArray cbor;
    QString error;
    bool repeatedKey = false;

    CborBuilder()
        : m_writer(&cbor) {}

    bool null() override {
        m_writer.append(nullptr);
        return true;
    }
    bool boolean(bool value) override {
        m_writer.append(value);
        return true;
    }
    bool number_integer(number_integer_t value) override {
        m_writer.append(qint64(value));
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override {
        // Values up to 9223372036854775807 stay integers; one more no longer fits qint64 and would
        // turn negative in the cast, so it goes in as a double.
        if (value > number_unsigned_t(std::numeric_limits<qint64>::max()))
            m_writer.append(double(value));
        else
            m_writer.append(qint64(value));
        return true;
    }
    bool number_float(number_float_t value, const string_t&) override {
        m_writer.append(double(value));
        return true;
    }
    bool string(string_t& value) override {
        m_writer.appendTextString(value.data(), qsizetype(value.size()));
        return true;
    }
    bool binary(binary_t&) override {
        error = u"binary value"_s;
        return false;
    }
    bool start_object(std::size_t) override {
        if (!enter())
            return false;
        // Arrays take no KeySet, so m_keys holds one per open object while m_depth counts both
        // kinds.
        m_keys.emplace_back();
        // No length is given, since the number of members is unknown until the end; endMap then
        // closes the map.
        m_writer.startMap();
        return true;
    }
    bool key(string_t& value) override {
        // The last set belongs to the innermost object, so the same name in a nested object is no
        // repeat.
        if (!m_keys.back().insert(value)) {
            // Returning false stops sax_parse; this flag lets parse tell a repeat from invalid
            // text and start over.
            repeatedKey = true;
            return false;
        }
        m_writer.appendTextString(value.data(), qsizetype(value.size()));
        return true;
    }
    bool end_object() override {
        m_keys.pop_back();
        --m_depth;
        return m_writer.endMap();
    }
    bool start_array(std::size_t) override {
        if (!enter())
            return false;
        m_writer.startArray();
        return true;
    }
    bool end_array() override {
        --m_depth;
        return m_writer.endArray();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error = QString::fromUtf8(ex.what());
        return false;
    }

private:
    bool enter() {
        // Checked before the count goes up: 512 open containers pass, the 513th is refused.
        if (m_depth >= maxDepth) {
            error = u"nesting deeper than %1 levels"_s.arg(maxDepth);
            return false;
        }
        ++m_depth;
        return true;
    }

    // Declared after cbor, whose address it is given on construction and which it fills from then
    // on.
    QCborStreamWriter m_writer;
    std::vector<KeySet> m_keys;
    std::size_t m_depth = 0;
};

// Builds the tree with an explicit stack of open containers.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    QCborValue result;
    QString error;

    bool null() override { return add(QCborValue(nullptr)); }
    bool boolean(bool value) override { return add(QCborValue(value)); }
    bool number_integer(number_integer_t value) override { return add(QCborValue(qint64(value))); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value > number_unsigned_t(std::numeric_limits<qint64>::max()))
            return add(QCborValue(double(value)));
        return add(QCborValue(qint64(value)));
    }
    bool number_float(number_float_t value, const string_t&) override { return add(QCborValue(value)); }
    bool string(string_t& value) override { return add(textValue(value)); }
    bool binary(binary_t&) override { return fail(u"binary value"_s); }

    bool start_object(std::size_t) override { return open(true); }
    // The name waits in its object's frame until its value is ready, even while a nested container
    // is built in frames above it.
    bool key(string_t& value) override {
        m_stack.back().key = std::move(value);
        return true;
    }
    bool end_object() override { return closeTop(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return closeTop(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error = QString::fromUtf8(ex.what());
        return false;
    }

private:
    struct Frame {
        bool isObject;
        QCborMap map;
        QCborArray array;
        std::string key;
    };

    bool fail(const QString& what) {
        error = what;
        return false;
    }

    bool open(bool isObject) {
        if (m_stack.size() >= maxDepth)
            return fail(u"nesting deeper than %1 levels"_s.arg(maxDepth));
        m_stack.push_back(Frame{isObject, {}, {}, {}});
        return true;
    }

    // The frame leaves the stack before add runs, so the finished container goes into its parent,
    // or into result when it was the outermost.
    bool closeTop() {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        return add(frame.isObject ? QCborValue(std::move(frame.map)) : QCborValue(std::move(frame.array)));
    }

    // Places a finished value: with no container open it is the whole result, else it joins the
    // innermost one. For {"a":1,"b":2,"a":3} the last insert overwrites the first, giving
    // {"a":3,"b":2}.
    bool add(QCborValue value) {
        if (m_stack.empty()) {
            result = std::move(value);
            return true;
        }
        Frame& top = m_stack.back();
        if (top.isObject) {
            // A repeated key keeps its place and takes the new value.
            if (isAscii(top.key))
                top.map.insert(QLatin1StringView(top.key.data(), qsizetype(top.key.size())),
                               std::move(value));
            else
                top.map.insert(fromStd(top.key), std::move(value));
        } else
            top.array.append(std::move(value));
        return true;
    }

    std::vector<Frame> m_stack;
};

void writeString(QByteArray& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    for (const char c : utf8) {
        // Unsigned, as the bytes of non-ASCII characters may be negative in a char and would then
        // pass for control characters below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (byte < 0x20) {
                out.append("\\u00");
                out.append(hex[byte >> 4]);
                out.append(hex[byte & 0xf]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void writeDouble(QByteArray& out, double value) {
    if (!std::isfinite(value))
        throw FormatError(u"A number that is not finite has no JSON form."_s);
    // The shortest digits that read back as the same double: 0.1 stays 0.1.
    QByteArray number = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    // Keeps the sign of negative zero, which compares equal to 0 and is told apart by signbit
    // alone.
    if (value == 0 && std::signbit(value) && !number.startsWith('-'))
        number.prepend('-');
    // An exponent already marks a double when read back, so 1e+30 stays as it is while 2 becomes
    // 2.0.
    if (!number.contains('.') && !number.contains('e'))
        number.append(".0");
    out.append(number);
}

// A CBOR decimal fraction [exponent, mantissa] written exactly, as plain digits: amounts too
// precise for a double travel in this form.
void writeDecimal(QByteArray& out, const QCborValue& value) {
    const QCborArray parts = value.taggedValue().toArray();
    if (parts.size() != 2 || !parts.at(0).isInteger() || !parts.at(1).isInteger())
        throw FormatError(u"A value of this kind has no JSON form."_s);
    const qint64 exponent = parts.at(0).toInteger();
    const qint64 mantissa = parts.at(1).toInteger();
    // The exponent sets how many zeros are added below, so this bound keeps the text short.
    if (exponent < -30 || exponent > 30)
        throw FormatError(u"A value of this kind has no JSON form."_s);
    // Negated as unsigned, because the lowest qint64 has no positive counterpart in its own type.
    const quint64 magnitude = mantissa < 0 ? 0 - quint64(mantissa) : quint64(mantissa);
    QByteArray digits = QByteArray::number(magnitude);
    if (exponent >= 0) {
        digits.append(QByteArray(exponent, '0'));
    } else {
        const qsizetype places = -exponent;
        // Pads until one digit stands before the point: 5 with exponent -2 becomes 005, then 0.05,
        // while 12345 needs no zeros and becomes 123.45.
        if (digits.size() <= places)
            digits.prepend(QByteArray(places - digits.size() + 1, '0'));
        digits.insert(digits.size() - places, '.');
    }
    if (mantissa < 0)
        out.append('-');
    out.append(digits);
}

// Writes a value that is no container.
void writeScalar(QByteArray& out, const QCborValue& value) {
    // Tested ahead of the switch, where a tag would end in the default and throw.
    if (value.isTag() && value.tag() == QCborTag(QCborKnownTags::Decimal)) {
        writeDecimal(out, value);
        return;
    }
    switch (value.type()) {
    case QCborValue::Integer:
        out.append(QByteArray::number(value.toInteger()));
        break;
    case QCborValue::Double:
        writeDouble(out, value.toDouble());
        break;
    case QCborValue::String:
        writeString(out, value.toString());
        break;
    case QCborValue::True:
        out.append("true");
        break;
    case QCborValue::False:
        out.append("false");
        break;
    case QCborValue::Null:
    case QCborValue::Undefined:
        out.append("null");
        break;
    default:
        throw FormatError(u"A value of this kind has no JSON form."_s);
    }
}

} // namespace

QCborValue parse(QByteArrayView utf8) {
    const auto* begin = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = begin + utf8.size();
    CborBuilder fast;
    // sax_parse is strict by default, so text left after the first value fails as well.
    if (nlohmann::json::sax_parse(begin, end, &fast)) {
        QCborParserError cborError;
        QCborValue value = QCborValue::fromCbor(fast.cbor, &cborError);
        if (cborError.error == QCborError::NoError)
            return value;
    } else if (!fast.repeatedKey) {
        // A failure other than a repeated name would only come up again in the second pass, so it
        // ends here.
        throw FormatError(u"The text is not valid JSON: "_s + fast.error);
    }
    TreeBuilder builder;
    // The second pass starts again from the first byte, so the viewed bytes must stay unchanged
    // until parse returns.
    if (!nlohmann::json::sax_parse(begin, end, &builder))
        throw FormatError(u"The text is not valid JSON: "_s + builder.error);
    return builder.result;
}

QCborValue parse(const QByteArray& utf8) {
    return parse(QByteArrayView(utf8));
}

QCborValue parse(const QString& text) {
    // Named so that the bytes outlive the view through both passes.
    const QByteArray utf8 = text.toUtf8();
    return parse(QByteArrayView(utf8));
}

QByteArray write(const QCborValue& value) {
    struct Frame {
        QCborValue container; // keeps the container alive while its members are written
        bool isMap;
        qsizetype index = 0;
    };
    QByteArray out;
    // The open containers, outermost first; nesting takes heap memory here in place of call depth.
    std::vector<Frame> stack;

    // Writes a value, or opens it when it is a container.
    const auto put = [&](const QCborValue& v) {
        if (v.isMap()) {
            out.append('{');
            stack.push_back({v, true});
        } else if (v.isArray()) {
            out.append('[');
            stack.push_back({v, false});
        } else {
            writeScalar(out, v);
        }
    };

    put(value);
    // Each turn writes one member or closes one container: {"a":[1]} opens the map, writes the
    // name, opens the array, writes 1, then closes both from the inside out. A root that is no
    // container leaves the stack empty and skips the loop.
    while (!stack.empty()) {
        // This reference is valid only until put pushes a frame, which may move the vector's
        // contents; index is therefore advanced before put.
        Frame& top = stack.back();
        if (top.isMap) {
            const QCborMap map = top.container.toMap();
            if (top.index == map.size()) {
                out.append('}');
                stack.pop_back();
                continue;
            }
            const auto it = map.constBegin() + top.index;
            if (top.index++ > 0)
                out.append(',');
            if (!it.key().isString())
                throw FormatError(u"A member name that is not a text has no JSON form."_s);
            writeString(out, it.key().toString());
            out.append(':');
            const QCborValue member = it.value();
            put(member);
        } else {
            const QCborArray array = top.container.toArray();
            if (top.index == array.size()) {
                out.append(']');
                stack.pop_back();
                continue;
            }
            if (top.index > 0)
                out.append(',');
            const QCborValue item = array.at(top.index++);
            put(item);
        }
    }
    return out;
}

QString writeText(const QCborValue& value) {
    return QString::fromUtf8(write(value));
}

} // namespace app::json_text
