/*
 * Converts between UTF-16 and UTF-8 one code point at a time: a loop decodes the next code point
 * and an append helper encodes it into the output. The two directions treat bad input differently:
 * wideToUtf8 gives up the whole text, while utf8ToWide puts in U+FFFD and carries on.
 */
#include "host/core/text_conversion.h"

#include <cstdint>

namespace host {
namespace {

constexpr char16_t replacement = u'\uFFFD';

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        // For example U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D and its low
        // ten bits 0x200 give 0xDE00.
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

// The number of bytes a sequence starting with this byte has; 0 when it starts none.
int sequenceLength(std::uint8_t byte) {
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; 0xF5 and
    // above would pass U+10FFFF.
    if (byte >= 0xC2 && byte <= 0xDF)
        return 2;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    return 0;
}

bool isContinuation(std::uint8_t byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

bool isValidCode(char32_t code, int length) {
    // Indexed by sequence length, 2 to 4 here. E0 80 80 decodes to 0, below the 0x800 a three-byte
    // form must reach, so it is refused.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return code >= smallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

} // namespace

std::string wideToUtf8(const char16_t* text) {
    if (!text)
        return {};
    std::string out;
    for (const char16_t* at = text; *at; ++at) {
        char32_t code = *at;
        if (isHighSurrogate(code)) {
            // Reading at[1] stays inside the text: at worst it is the closing zero, which is no
            // low surrogate.
            if (!isLowSurrogate(at[1]))
                return {};
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(at[1]) - 0xDC00);
            ++at;
        } else if (isLowSurrogate(code)) {
            return {};
        }
        appendUtf8(out, code);
    }
    return out;
}

std::u16string utf8ToWide(std::string_view text) {
    // The system's rule: a sequence cut short is one invalid sequence; a whole sequence with a
    // value it may not encode (overlong, a surrogate, above U+10FFFF) is invalid in its first two
    // bytes, and each byte after them is a stray continuation.
    std::u16string out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes.
    out.reserve(text.size());
    const auto byteAt = [&text](std::size_t i) {
        return static_cast<std::uint8_t>(text[i]);
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::uint8_t lead = byteAt(at);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++at;
            continue;
        }
        const int length = sequenceLength(lead);
        if (length == 0) {
            out += replacement;
            ++at;
            continue;
        }
        int continuations = 0;
        while (continuations < length - 1 && at + 1 + continuations < text.size() &&
               isContinuation(byteAt(at + 1 + continuations)))
            ++continuations;
        // For E2 82 41, one of the two continuations is there: one U+FFFD covers E2 82, and 41 is
        // then read afresh as "A".
        if (continuations < length - 1) {
            out += replacement;
            at += 1 + continuations;
            continue;
        }
        // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t code = lead & (0x7F >> length);
        for (int i = 1; i < length; ++i)
            code = (code << 6) | (byteAt(at + i) & 0x3F);
        if (isValidCode(code, length)) {
            appendUtf16(out, code);
            at += length;
        } else {
            out += replacement;
            // ED A0 80 encodes a surrogate: ED A0 gives one U+FFFD, then 80 comes round as a lead
            // and gives a second.
            at += 2;
        }
    }
    return out;
}

} // namespace host
