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
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

// The range the byte after a lead byte must fall in, so that overlong forms, surrogates and
// values above U+10FFFF are refused at the first byte that makes them so.
struct Lead {
    int continuations;
    std::uint8_t secondLow;
    std::uint8_t secondHigh;
};

bool leadOf(std::uint8_t byte, Lead& lead) {
    if (byte >= 0xC2 && byte <= 0xDF)
        lead = {1, 0x80, 0xBF};
    else if (byte == 0xE0)
        lead = {2, 0xA0, 0xBF};
    else if (byte == 0xED)
        lead = {2, 0x80, 0x9F};
    else if (byte >= 0xE1 && byte <= 0xEF)
        lead = {2, 0x80, 0xBF};
    else if (byte == 0xF0)
        lead = {3, 0x90, 0xBF};
    else if (byte >= 0xF1 && byte <= 0xF3)
        lead = {3, 0x80, 0xBF};
    else if (byte == 0xF4)
        lead = {3, 0x80, 0x8F};
    else
        return false;
    return true;
}

} // namespace

std::string wideToUtf8(const char16_t* text) {
    if (!text)
        return {};
    std::string out;
    for (const char16_t* at = text; *at; ++at) {
        char32_t code = *at;
        if (isHighSurrogate(code)) {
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
    std::u16string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        if (byte < 0x80) {
            out += static_cast<char16_t>(byte);
            ++at;
            continue;
        }
        Lead lead{};
        if (!leadOf(byte, lead)) {
            out += replacement;
            ++at;
            continue;
        }
        char32_t code = byte & (0x3F >> lead.continuations);
        std::size_t next = at + 1;
        bool complete = true;
        for (int i = 0; i < lead.continuations; ++i, ++next) {
            const std::uint8_t low = i == 0 ? lead.secondLow : 0x80;
            const std::uint8_t high = i == 0 ? lead.secondHigh : 0xBF;
            if (next >= text.size() || static_cast<std::uint8_t>(text[next]) < low ||
                static_cast<std::uint8_t>(text[next]) > high) {
                complete = false;
                break;
            }
            code = (code << 6) | (static_cast<std::uint8_t>(text[next]) & 0x3F);
        }
        if (complete)
            appendUtf16(out, code);
        else
            // The valid beginning of a sequence counts as one invalid sequence.
            out += replacement;
        at = next;
    }
    return out;
}

} // namespace host
