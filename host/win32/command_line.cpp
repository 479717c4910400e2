/*
 * Converts the process's wide command line to the UTF-8 arguments that the engine's entry point
 * receives.
 */
#include "host/win32/command_line.h"

// The other system headers need what windows.h defines.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace host::win32 {

std::string WideToUtf8(const wchar_t* text) {
    if (!text)
        return {};
    const int withZero =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the closing zero: 0 means the conversion failed, 1 an empty text, and
    // "abc" gives 4, cut back to 3 below.
    if (withZero <= 1)
        return {};
    std::string out(static_cast<std::size_t>(withZero), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out.data(), withZero, nullptr,
                            nullptr) == 0)
        return {};
    out.resize(static_cast<std::size_t>(withZero) - 1);
    return out;
}

std::vector<std::string> EntrypointArgumentsFromCommandLine() {
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return {};
    std::vector<std::string> arguments;
    // Argument 0 is the program's path. An argument that cannot be converted stays as an empty
    // string, so later ones keep their places.
    for (int i = 1; i < count; ++i)
        arguments.push_back(WideToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

} // namespace host::win32
