// Prints the arguments the host would give the application, one per line in brackets.

#include <cstdio>

#include "host/win32/command_line.h"

int main() {
    for (const std::string& argument : host::win32::EntrypointArgumentsFromCommandLine())
        std::printf("[%s]\n", argument.c_str());
    return 0;
}
