/*
 * Runs the program on a given embedding: it settles the console, starts COM, finds the data
 * folder, creates the main window and pumps messages until that window closes. The project folder
 * and the arguments are gathered first and moved into the window, which creates its engine from
 * them.
 */
#include "host/win32/host_program.h"

// The other system headers need what windows.h defines.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <io.h>
// clang-format on

#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "host/core/text_conversion.h"
#include "host/core/window_geometry.h"
#include "host/win32/command_line.h"
#include "host/win32/embedding.h"
#include "host/win32/view_host_window.h"

namespace host::win32 {
namespace {

std::wstring modulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A path that does not fit returns the full buffer size, so only a smaller length is a
        // whole path. The buffer doubles from 260 up to 33280, the last size tried.
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        // Cut short: try again with room for a long path.
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

void reopenOnConsole(FILE* stream, int descriptor) {
    FILE* reopened = nullptr;
    // If the console cannot be opened for a stream, its descriptor becomes a copy of stdout's,
    // which is why stdout is reopened before stderr.
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stdout), descriptor);
}

} // namespace

std::wstring ProjectFolder() {
    const std::wstring program = modulePath();
    const std::size_t slash = program.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    // The separator is kept: C:\app\host.exe gives C:\app\data.
    return program.substr(0, slash + 1) + L"data";
}

void OpenDebugConsole(Embedding& embedding) {
    if (!AllocConsole())
        return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio();
    embedding.ResyncOutputStreams();
}

int RunHostProgram(Embedding& embedding) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        OpenDebugConsole(embedding);
    // The result is kept because only a successful start, S_FALSE included, may be matched by
    // CoUninitialize.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Beside the program: a relative "data" would load whatever lies in the working directory.
    EngineProject project{ProjectFolder(), EntrypointArgumentsFromCommandLine()};
    if (project.folder.empty()) {
        std::fputs("delmorix: the program's own folder cannot be found\n", stderr);
        if (SUCCEEDED(com))
            CoUninitialize();
        return 1;
    }

    auto window = std::make_unique<ViewHostWindow>(embedding, std::move(project));
    const std::u16string title = utf8ToWide(mainWindowTitle);
    // wchar_t has 16 bits on Windows, so copying the title unit by unit keeps surrogate pairs
    // intact.
    if (!window->CreateNativeWindow(std::wstring(title.begin(), title.end()), mainWindowOrigin,
                                    mainWindowSize)) {
        window.reset();
        if (SUCCEEDED(com))
            CoUninitialize();
        return 1;
    }
    // Set only once creation has succeeded, so tearing down a window that failed to start posts no
    // quit message.
    window->SetQuitWhenClosed(true);

    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    if (SUCCEEDED(com))
        CoUninitialize();
    window.reset();
    return 0;
}

} // namespace host::win32
