#pragma once

#include <string>
#include <vector>

namespace host::win32 {

// UTF-16 to UTF-8 by the system, strictly: no text, an empty text and a text that is not valid
// UTF-16 all give "".
std::string WideToUtf8(const wchar_t* text);

// The process's command line split as the system splits it, without the program's path.
std::vector<std::string> EntrypointArgumentsFromCommandLine();

} // namespace host::win32
