#pragma once

#include <string>

namespace host::win32 {

class Embedding;

// The folder "data" beside the running program, whatever the working directory; empty when the
// program's path cannot be had.
std::wstring ProjectFolder();

// A console of its own, for a program started under a debugger without one.
void OpenDebugConsole(Embedding& embedding);

// The program from start to end on the embedding: the main window, the message loop until it
// closes, and the exit code (0, or 1 when the window could not be created).
int RunHostProgram(Embedding& embedding);

} // namespace host::win32
