// delmorix for Windows: the Win32 program on the stub embedding (the application itself is built
// for the Qt host; see the README).

#include <windows.h>

#include "host/win32/host_program.h"
#include "host/win32/stub_embedding.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    host::win32::StubEmbedding embedding;
    return host::win32::RunHostProgram(embedding);
}
