#pragma once

#include <string>
#include <string_view>

namespace host {

// UTF-16 to UTF-8, strictly: no text, an empty text and a text that is not valid UTF-16 (an
// unpaired surrogate) all give "". The text ends at its first zero.
std::string wideToUtf8(const char16_t* text);

// UTF-8 to UTF-16; every invalid sequence becomes U+FFFD, as the system's conversion without
// flags does it (the Win32 tests compare the two under wine).
std::u16string utf8ToWide(std::string_view text);

} // namespace host
