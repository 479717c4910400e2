/*
 * Tests the Win32 host against a stub embedding in this process, and two built programs by
 * starting them. A typical case scripts the stub, hands it to a window or to RunHostProgram, sends
 * real window messages and then compares the native window with what the stub engine recorded. The
 * window class, the live window count, the recorded attribute calls and the theme value in the
 * registry are shared by the whole process, so windows must be gone when a case ends. The define
 * puts doctest's implementation and main here and has to come before its header.
 */
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

#include <doctest.h>

#include "host/core/native_plugins.h"
#include "host/core/text_conversion.h"
#include "host/core/window_geometry.h"
#include "host/win32/command_line.h"
#include "host/win32/host_program.h"
#include "host/win32/stub_embedding.h"
#include "host/win32/view_host_window.h"
#include "host/win32/win32_window.h"

using host::win32::MethodCall;
using host::win32::StubEmbedding;
using host::win32::StubEngine;
using host::win32::StubScript;
using host::win32::StubViewController;
using host::win32::ViewHostWindow;
using host::win32::Win32Window;

namespace doctest {
// Lets a failed CHECK print a rectangle as its corners, such as (10, 10) - (1450, 910).
template <> struct StringMaker<RECT> {
    static String convert(const RECT& r) {
        return ("(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") - (" +
                std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")")
            .c_str();
    }
};
template <> struct StringMaker<std::wstring> {
    static String convert(const std::wstring& text) {
        // wchar_t has 16 bits on Windows, so the cast reads the same UTF-16 units.
        return host::wideToUtf8(reinterpret_cast<const char16_t*>(text.c_str())).c_str();
    }
};
} // namespace doctest

// Declared in the global namespace, where RECT lives, so that doctest's templates find it through
// argument-dependent lookup.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

const std::string channel = "practice/client_window";

// Copies unit by unit, so surrogates pass through unchanged, paired or not.
std::wstring wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path, length);
    // Keeps the trailing backslash, so callers append a name directly: C:\t\x.exe gives C:\t\.
    return program.substr(0, program.find_last_of(L'\\') + 1);
}

// Handles every message waiting for this thread.
void pump() {
    MSG message;
    // PeekMessageW returns zero on an empty queue, so this ends where GetMessageW would wait.
    // Posted messages, such as the WM_CLOSE of a channel's close, reach their window only once
    // this runs.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

RECT windowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// The core describes a rectangle by origin and size, Win32 by its edges: {10, 10, 1440, 900}
// becomes (10, 10) - (1450, 910).
RECT toRect(host::Rect r) {
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

std::wstring windowText(HWND window) {
    // Text beyond 511 characters is cut, which leaves room for the terminator.
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

bool classRegistered() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    // The lookup succeeds only while the class is registered for this executable's module.
    return GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::WindowClassName(), &info) != 0;
}

// Keeps the order of the table, so comparing with an engine's registeredPlugins checks the order
// as well as the names.
std::vector<std::string> pluginNames() {
    std::vector<std::string> names;
    for (const auto& entry : host::nativePlugins)
        names.emplace_back(entry.registrarName);
    return names;
}

// The windows of our class that were shown while it was installed.
class ShownWindows {
public:
    ShownWindows() {
        s_shown = &m_shown;
        // The hook covers this thread alone and sees a sent message before the window's procedure
        // does. It must be in place before the code under test runs, or earlier windows are
        // missed.
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, record, nullptr, GetCurrentThreadId());
    }
    ~ShownWindows() {
        UnhookWindowsHookEx(m_hook);
        s_shown = nullptr;
    }
    int count() const { return m_shown; }

private:
    static LRESULT CALLBACK record(int code, WPARAM wparam, LPARAM lparam) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
        // WM_SHOWWINDOW is also sent when a window is hidden, then with a wParam of zero, so that
        // case is left out.
        if (code == HC_ACTION && sent->message == WM_SHOWWINDOW && sent->wParam && s_shown) {
            wchar_t name[128] = {};
            GetClassNameW(sent->hwnd, name, 128);
            if (std::wstring(name) == Win32Window::WindowClassName())
                ++*s_shown;
        }
        // Passes the message on, so that other hooks still get their turn.
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }

    // A hook procedure gets no pointer of our own, so the counter is reached through this static.
    // That allows one ShownWindows at a time: a second would take over the counter, and its
    // destructor would clear it.
    static inline int* s_shown = nullptr;
    int m_shown = 0;
    HHOOK m_hook = nullptr;
};

// The title bar attribute calls, in order.
struct AttributeCall {
    HWND window;
    DWORD attribute;
    BOOL value;
    DWORD size;
};
// Global because the recorder is a plain function without a context argument. It keeps growing
// until a test clears it.
std::vector<AttributeCall> g_attributeCalls;

HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    // The BOOL is copied out during the call, since the pointer belongs to the caller and may not
    // outlive it.
    g_attributeCalls.push_back({window, attribute, *static_cast<const BOOL*>(value), size});
    return S_OK;
}

const wchar_t personalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Writes to the current user's real registry. No value means the entry is deleted, which is how a
// system without the setting looks.
void setThemeValue(std::optional<DWORD> value) {
    if (value) {
        const DWORD data = *value;
        RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD, &data, sizeof(data));
    } else {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
    }
}

// A plain window without content, as a test sees one.
class PlainWindow final : public Win32Window {
public:
    using Win32Window::Win32Window;
};

struct ProcessOutput {
    DWORD exitCode = 0;
    std::string out;
};

// Runs a program of this folder with the command line exactly as given.
ProcessOutput runProgram(const std::wstring& program, std::wstring commandLine) {
    // TRUE makes both pipe ends inheritable; the child needs the write end as its output.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    REQUIRE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    // The read end is taken out of the inheritance again, so the child holds nothing but the end
    // it writes to.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    // STARTF_USESTDHANDLES applies to all three handles, so the input has to be filled in too.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const std::wstring path = programFolder() + program;
    // CreateProcessW may write into the command line, so it gets this function's own copy. The
    // program is named by its full path, which leaves the first word of the command line free to
    // be anything, such as p.exe.
    REQUIRE(CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &process));
    // Our copy of the write end must go before the reading starts: while it is open the pipe never
    // reports its end, and the loop below would hang.
    CloseHandle(writeEnd);
    ProcessOutput result;
    char buffer[4096];
    DWORD read = 0;
    // Reads to the end before waiting for the process. The other way round, a child with more
    // output than the pipe holds would block on writing while we wait for it. ReadFile fails once
    // the child's end is closed, and that ends the loop.
    while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        result.out.append(buffer, read);
    WaitForSingleObject(process.hProcess, 30000);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Text mode writes CR LF.
    result.out.erase(std::remove(result.out.begin(), result.out.end(), '\r'), result.out.end());
    return result;
}

// The process id goes in and the window comes out; null means none was found.
struct FoundWindow {
    DWORD process;
    HWND window;
};

// Called by EnumWindows for each top-level window. FALSE stops the search at the first match, TRUE
// goes on. A window that is still hidden does not match, so a hit also means that the window was
// shown.
BOOL CALLBACK findProgramWindow(HWND window, LPARAM parameter) {
    auto* found = reinterpret_cast<FoundWindow*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    if (owner == found->process && std::wstring(name) == Win32Window::WindowClassName() &&
        IsWindowVisible(window)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

TEST_CASE("the system's conversions agree with the core's") {
    // 0xD800 is a high surrogate, and the y after it cannot complete the pair.
    const char16_t loneHigh[] = {u'x', 0xD800, u'y', 0};
    const char16_t* texts[] = {u"", u"\u00e9", u"b c", u"Acme \u2014 \U0001F600", loneHigh};
    CHECK(host::win32::WideToUtf8(nullptr).empty());
    CHECK(host::win32::WideToUtf8(L"\u00e9") == "\xc3\xa9");
    // One unpaired surrogate empties the whole result, the x and y included; no replacement
    // character appears.
    CHECK(host::win32::WideToUtf8(reinterpret_cast<const wchar_t*>(loneHigh)).empty());
    for (const char16_t* text : texts) {
        CAPTURE(host::wideToUtf8(text));
        CHECK(host::win32::WideToUtf8(reinterpret_cast<const wchar_t*>(text)) == host::wideToUtf8(text));
    }

    // MultiByteToWideChar without flags, as the window title is set.
    const std::string utf8[] = {"Acme \xc3\xa9 \xe2\x80\x94",
                                "a\x80z",
                                "\xc0\xaf",
                                "\xe0\x80\xaf",
                                "\xe0\x80z",
                                "\xf0\x80\x80\x80",
                                "\xed\xa0\x80",
                                "\xed\x9f\xbf",
                                "\xf4\x90\x80\x80",
                                "\xf4\x8f\xbf\xbf",
                                "\xe2\x82z",
                                "\xe1\x80\xc0",
                                "ok\xf0\x9f\x98",
                                "\xf4\x90\x80",
                                "\xf5\x80\x80\x80",
                                "\xff",
                                "\xf8\x88\x80\x80\x80"};
    // Without MB_ERR_INVALID_CHARS the system puts U+FFFD in place of malformed bytes instead of
    // failing. The core has to put in the same number of them at the same places, which is why the
    // list mixes well-formed text with several kinds of malformed sequences.
    for (const std::string& text : utf8) {
        CAPTURE(text);
        // The first call has no buffer and returns the length needed. The size is passed
        // explicitly, so no terminator is counted and the result compares equal as it is.
        const int length =
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring system(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), system.data(), length);
        CHECK(system == wide(host::utf8ToWide(text)));
    }
}

TEST_CASE("the command line reaches the application split, without the program's path") {
    // The first word is dropped as the program's name, and the quotes keep b c together as one
    // argument.
    CHECK(runProgram(L"args_probe.exe", L"p.exe a \"b c\"").out == "[a]\n[b c]\n");
    CHECK(runProgram(L"args_probe.exe", L"p.exe").out.empty());
    std::wstring lone = L"p.exe x";
    lone += static_cast<wchar_t>(0xD800);
    lone += L"y z";
    // The space splits this into two arguments. The first holds the unpaired surrogate and
    // converts to an empty string, but it keeps its place, so z is still the second.
    CHECK(runProgram(L"args_probe.exe", lone).out == "[]\n[z]\n");
}

TEST_CASE("the main window is created at the stub's DPI and shown with its first frame") {
    struct Case {
        UINT dpi;
        RECT expected;
    };
    // Position and size both scale with the DPI. At 96 the window is 1440 by 900 at (10, 10); at
    // 144 everything is multiplied by 1.5, so 2160 + 15 gives 2175 and 1350 + 15 gives 1365.
    const Case cases[] = {{96, {10, 10, 1450, 910}}, {144, {15, 15, 2175, 1365}}};
    for (const Case& c : cases) {
        CAPTURE(c.dpi);
        StubScript script;
        script.dpi = c.dpi;
        // Holds back the first frame, so that the window can be examined while it is still hidden.
        script.holdFrames = true;
        StubEmbedding embedding(script);
        ViewHostWindow window(embedding, {L"C:\\p\\data", {"a"}});
        REQUIRE(window.CreateNativeWindow(L"Practice", host::mainWindowOrigin, host::mainWindowSize));
        const HWND handle = window.WindowHandle();
        CHECK(windowRect(handle) == c.expected);
        CHECK(windowText(handle) == L"Practice");

        StubViewController& view = *embedding.LastController();
        CHECK(view.Project().folder == L"C:\\p\\data");
        CHECK(view.Project().entrypointArguments == std::vector<std::string>{"a"});
        // The plug-ins and the channel are in place as soon as CreateNativeWindow returns, before
        // any message is pumped.
        CHECK(view.StubEngineOrNull()->registeredPlugins == pluginNames());
        CHECK(view.StubEngineOrNull()->HasHandler(channel));
        // The view fills the client area.
        CHECK(GetParent(view.ViewWindow()) == handle);
        RECT client = window.ClientArea();
        RECT viewArea{};
        GetClientRect(view.ViewWindow(), &viewArea);
        CHECK(viewArea == client);

        pump();
        // Shows that the window is hidden because a frame is outstanding. The frame's release then
        // shows it at once, without another pump.
        CHECK(view.FrameWaiting());
        CHECK(!IsWindowVisible(handle));
        view.ReleaseFrame();
        CHECK(IsWindowVisible(handle));
    }
}

TEST_CASE("the program ends with 1 and shows nothing when the embedding has no engine or no view") {
    for (const StubScript::Failure failure : {StubScript::Failure::noView, StubScript::Failure::noEngine}) {
        CAPTURE(static_cast<int>(failure));
        StubScript script;
        script.failure = failure;
        StubEmbedding embedding(script);
        // Installed before the program runs, because a window shown briefly and destroyed again
        // would leave no other trace.
        ShownWindows shown;
        CHECK(host::win32::RunHostProgram(embedding) == 1);
        CHECK(shown.count() == 0);
        // The failure path has to clean up as well: a window object or class left behind would
        // also upset the later cases.
        CHECK(Win32Window::LiveWindowCount() == 0);
        CHECK(!classRegistered());
    }
}

TEST_CASE("the program ends with 0 when its main window closes, also with a client window open") {
    StubEmbedding embedding;
    HWND client = nullptr;
    StubEngine* clientEngine = nullptr;
    HWND mainWindow = nullptr;
    // Runs inside the program's message loop. The variables it fills are declared outside, so the
    // checks can use them after RunHostProgram has returned.
    embedding.Script().afterFirstFrame = [&](StubViewController& view) {
        mainWindow = GetAncestor(view.ViewWindow(), GA_ROOT);
        StubViewController& opened = embedding.CreateClientWindow();
        client = GetAncestor(opened.ViewWindow(), GA_ROOT);
        clientEngine = opened.StubEngineOrNull();
        // Posted, not sent, so that this callback returns before the main window is torn down.
        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    };
    ShownWindows shown;

    CHECK(host::win32::RunHostProgram(embedding) == 0);

    // Counts windows of the host's own class, so the client window does not add to it.
    CHECK(shown.count() == 1);
    CHECK(!IsWindow(mainWindow));
    // The client window outlives the program's run and must not keep it from ending.
    CHECK(IsWindow(client));
    // The new-window hook gave the client window's engine the plug-ins and its channel.
    REQUIRE(clientEngine);
    CHECK(clientEngine->registeredPlugins == pluginNames());
    CHECK(clientEngine->HasHandler(channel));
    // The project folder is the program's own, whatever the working directory.
    CHECK(embedding.LastProject().folder == programFolder() + L"data");
    // Holds although the client window is still open, since that one does not use the host's
    // class.
    CHECK(!classRegistered());
}

TEST_CASE("one window class for every window, unregistered when the last window goes") {
    StubEmbedding embedding;
    CHECK(!classRegistered());
    // Held by pointers, so that the test chooses when each window goes.
    auto first = std::make_unique<PlainWindow>(embedding);
    auto second = std::make_unique<PlainWindow>(embedding);
    // The count follows the objects: it is already 2 before either has a native window.
    CHECK(Win32Window::LiveWindowCount() == 2);
    REQUIRE(first->CreateNativeWindow(L"1", {0, 0}, {200, 100}));
    REQUIRE(second->CreateNativeWindow(L"2", {50, 50}, {200, 100}));
    CHECK(classRegistered());
    first.reset();
    // The first window must leave the class alone while the second still uses it.
    CHECK(classRegistered());
    CHECK(IsWindow(second->WindowHandle()));
    second.reset();
    CHECK(Win32Window::LiveWindowCount() == 0);
    CHECK(!classRegistered());
}

TEST_CASE("window messages without a view") {
    StubEmbedding embedding;
    PlainWindow window(embedding);
    REQUIRE(window.CreateNativeWindow(L"plain", {0, 0}, {400, 300}));
    const HWND handle = window.WindowHandle();
    // With no view to resize, focus or ask, these messages must still be answered with 0.
    CHECK(SendMessageW(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300)) == 0);
    CHECK(SendMessageW(handle, WM_ACTIVATE, WA_ACTIVE, 0) == 0);
    CHECK(SendMessageW(handle, WM_FONTCHANGE, 0, 0) == 0);
    RECT suggested{100, 120, 700, 520};
    // The new DPI is in both halves of wParam, and lParam points to the rectangle the system
    // suggests. The window must take exactly that one, here 600 by 400 at (100, 120).
    CHECK(SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)) ==
          0);
    CHECK(windowRect(handle) == suggested);

    // A main window whose embedding gave no engine: the window exists until the object goes.
    StubScript failing;
    failing.failure = StubScript::Failure::noEngine;
    StubEmbedding broken(failing);
    ViewHostWindow noView(broken, {L"C:\\p\\data", {}});
    // Creation reports failure, yet the native window is there and still receives messages, so its
    // handlers must cope without a view or an engine.
    CHECK(!noView.CreateNativeWindow(L"Practice", {0, 0}, {400, 300}));
    REQUIRE(noView.WindowHandle());
    CHECK(SendMessageW(noView.WindowHandle(), WM_FONTCHANGE, 0, 0) == 0);
    CHECK(SendMessageW(noView.WindowHandle(), WM_SIZE, SIZE_RESTORED, 0) == 0);
    CHECK(SendMessageW(noView.WindowHandle(), WM_ACTIVATE, WA_ACTIVE, 0) == 0);
}

TEST_CASE("the view's messages: the embedding first, then fonts, then the window") {
    StubEmbedding embedding;
    // This and the flag below are declared before the window, so they still exist when its
    // destruction sends the last messages through the hook.
    std::vector<UINT> seen;
    bool takeFontChange = false;
    // The hook stands for the embedding's first turn at a message: a value is the final answer,
    // nullopt passes the message on.
    embedding.Script().messageHook = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        seen.push_back(message);
        if (message == WM_FONTCHANGE && takeFontChange)
            return 7;
        return std::nullopt;
    };
    ViewHostWindow window(embedding, {L"C:\\p\\data", {}});
    REQUIRE(window.CreateNativeWindow(L"Practice", {0, 0}, {400, 300}));
    StubViewController& view = *embedding.LastController();
    StubEngine& engine = *view.StubEngineOrNull();

    CHECK(SendMessageW(window.WindowHandle(), WM_FONTCHANGE, 0, 0) == 0);
    // The embedding declined the message, so the window had the engine reload its fonts.
    CHECK(engine.fontReloads == 1);
    takeFontChange = true;
    // Now the embedding answers. Its 7 comes back unchanged and the reload count stays at 1, so
    // the window did nothing itself.
    CHECK(SendMessageW(window.WindowHandle(), WM_FONTCHANGE, 0, 0) == 7);
    CHECK(engine.fontReloads == 1);
    CHECK(std::count(seen.begin(), seen.end(), static_cast<UINT>(WM_FONTCHANGE)) == 2);

    // A new size reaches the view.
    SetWindowPos(window.WindowHandle(), nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT viewArea{};
    GetClientRect(view.ViewWindow(), &viewArea);
    CHECK(viewArea == window.ClientArea());
}

TEST_CASE("the title bar follows the system's theme value, again when the colours change") {
    struct Case {
        std::optional<DWORD> value;
        std::optional<BOOL> dark;
    };
    // The registry value says whether apps are light, so the sense is reversed: 0 gives a dark
    // title bar, 1 a light one. Without the value the attribute is not set at all.
    const Case cases[] = {{0, TRUE}, {1, FALSE}, {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        // 99 merely labels the case without a value in the failure output.
        CAPTURE(c.value.value_or(99));
        setThemeValue(c.value);
        g_attributeCalls.clear();
        StubEmbedding embedding;
        PlainWindow window(embedding);
        // Must come before CreateNativeWindow, which already applies the theme.
        window.SetWindowAttributeFunctionForTesting(recordAttribute);
        REQUIRE(window.CreateNativeWindow(L"themed", {0, 0}, {300, 200}));
        if (c.dark) {
            REQUIRE(g_attributeCalls.size() == 1);
            CHECK(g_attributeCalls[0].window == window.WindowHandle());
            CHECK(g_attributeCalls[0].attribute == 20);
            CHECK(g_attributeCalls[0].value == *c.dark);
            CHECK(g_attributeCalls[0].size == sizeof(BOOL));
        } else {
            CHECK(g_attributeCalls.empty());
        }

        // The user switches to the dark theme.
        setThemeValue(0);
        // Changing the registry alone tells the window nothing; this message makes it read the
        // value again.
        SendMessageW(window.WindowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        REQUIRE(!g_attributeCalls.empty());
        // Looks at the last call, because the number of calls before it differs between the cases.
        CHECK(g_attributeCalls.back().value == TRUE);
    }
    setThemeValue(std::nullopt);
}

TEST_CASE("the window channel acts on the window that holds the calling engine's view") {
    StubEmbedding embedding;
    // Null until the engine exists, because the hook already sees messages while the window is
    // being created. Afterwards it points into the engine's own log, so that WM_CLOSE and the
    // replies stand in one sequence. doctest runs this setup anew for each subcase.
    std::vector<std::string>* log = nullptr;
    embedding.Script().messageHook = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CLOSE && log)
            log->push_back("WM_CLOSE");
        return std::nullopt;
    };
    ViewHostWindow window(embedding, {L"C:\\p\\data", {}});
    REQUIRE(window.CreateNativeWindow(L"Practice", {0, 0}, {400, 300}));
    pump();
    const HWND handle = window.WindowHandle();
    StubEngine& engine = *embedding.LastController()->StubEngineOrNull();
    log = &engine.log;

    SUBCASE("configure titles, sizes and centres in the work area") {
        engine.Invoke(channel, MethodCall{"configure", std::string("Acme \xc3\xa9 \xe2\x80\x94")});
        CHECK(windowText(handle) == L"Acme \u00e9 \u2014");
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        REQUIRE(GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &info));
        const RECT& work = info.rcWork;
        // Turns the monitor's edges into the origin and size that configureRect takes.
        const host::Rect area{work.left, work.top, work.right - work.left, work.bottom - work.top};
        MESSAGE("work area ", work, " at ", GetDpiForWindow(handle), " DPI");
        // The expected place comes from the core's own calculation with this monitor's work area
        // and DPI, so the test does not depend on the screen it runs on.
        CHECK(windowRect(handle) == toRect(host::configureRect(area, GetDpiForWindow(handle))));

        // An argument of the wrong type, or none, still gets a success reply and leaves the title
        // alone.
        engine.Invoke(channel, MethodCall{"setTitle", std::int64_t{7}});
        engine.Invoke(channel, MethodCall{"configure", {}});
        CHECK(windowText(handle) == L"Acme \u00e9 \u2014");
        CHECK(engine.log == std::vector<std::string>{"success", "success", "success"});
    }
    SUBCASE("other names do nothing") {
        const RECT before = windowRect(handle);
        // Method names are case-sensitive, so Configure is not configure.
        engine.Invoke(channel, MethodCall{"Configure", std::string("x")});
        engine.Invoke(channel, MethodCall{"x", {}});
        // Anything posted by mistake would take effect here, before the checks.
        pump();
        CHECK(engine.log == std::vector<std::string>{"notImplemented", "notImplemented"});
        CHECK(windowText(handle) == L"Practice");
        CHECK(windowRect(handle) == before);
        CHECK(IsWindow(handle));
    }
    SUBCASE("maximize twice restores; focus restores a minimized window") {
        const RECT before = windowRect(handle);
        engine.Invoke(channel, MethodCall{"maximize", {}});
        pump();
        CHECK(IsZoomed(handle));
        // The same call toggles: on a maximized window it restores the earlier rectangle.
        engine.Invoke(channel, MethodCall{"maximize", {}});
        pump();
        CHECK(!IsZoomed(handle));
        CHECK(windowRect(handle) == before);

        ShowWindow(handle, SW_MINIMIZE);
        pump();
        REQUIRE(IsIconic(handle));
        engine.Invoke(channel, MethodCall{"focus", {}});
        pump();
        CHECK(!IsIconic(handle));
        CHECK(IsWindowVisible(handle));
    }
    SUBCASE("close replies, then the window gets WM_CLOSE") {
        engine.Invoke(channel, MethodCall{"close", {}});
        CHECK(engine.log == std::vector<std::string>{"success"});
        // The window is still there after the reply, since the closing message is waiting in the
        // queue.
        CHECK(IsWindow(handle));
        // Closing destroys the engine and its log, so the hook must stop writing through this
        // pointer before the pump. The replies are copied for the same reason.
        log = nullptr;
        std::vector<std::string> replies = engine.log;
        // The engine goes with the window: keep the order seen up to then.
        embedding.Script().messageHook = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_CLOSE)
                replies.push_back("WM_CLOSE");
            return std::nullopt;
        };
        pump();
        CHECK(replies == std::vector<std::string>{"success", "WM_CLOSE"});
        CHECK(!IsWindow(handle));
    }
    SUBCASE("a client window's channel acts on the client window") {
        StubViewController& client = embedding.CreateClientWindow();
        const HWND clientWindow = GetAncestor(client.ViewWindow(), GA_ROOT);
        // Called through the client's engine, so the main window's title must stay as it was.
        client.StubEngineOrNull()->Invoke(channel, MethodCall{"setTitle", std::string("Client")});
        CHECK(windowText(clientWindow) == L"Client");
        CHECK(windowText(handle) == L"Practice");
    }
}

TEST_CASE("the program's resources") {
    const std::wstring program = programFolder() + L"delmorix.exe";
    // Mapped for its resources alone: none of the program's code runs.
    const HMODULE image =
        LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    REQUIRE(image);

    SUBCASE("icon 101: seven 32-bit images from 16 to 256 pixels") {
        const HRSRC found =
            FindResourceW(image, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
        REQUIRE(found);
        // The pointer leads into the mapped image. It needs no release of its own and is valid
        // until FreeLibrary.
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(image, found)));
        REQUIRE(data);
#pragma pack(push, 2)
        // An entry takes 14 bytes in the resource. Default alignment would pad the struct to 16,
        // and entries after the first would be read from the wrong place.
        struct Entry {
            BYTE width, height, colours, reserved;
            WORD planes, bitCount;
            DWORD bytes;
            WORD id;
        };
#pragma pack(pop)
        // The header is three WORDs with the count last, so the count is at byte 4 and the entries
        // start at byte 6.
        const WORD count = *reinterpret_cast<const WORD*>(data + 4);
        REQUIRE(count == 7);
        std::vector<int> sizes;
        for (WORD i = 0; i < count; ++i) {
            const Entry& entry = reinterpret_cast<const Entry*>(data + 6)[i];
            CHECK(entry.bitCount == 32);
            // The width is a single byte, which cannot hold 256; the format stores 0 for it.
            sizes.push_back(entry.width == 0 ? 256 : entry.width);
        }
        std::sort(sizes.begin(), sizes.end());
        CHECK(sizes == std::vector<int>{16, 24, 32, 48, 64, 128, 256});
    }
    SUBCASE("version 1.0.0+1") {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
        REQUIRE(size > 0);
        std::vector<BYTE> block(size);
        REQUIRE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
        for (const wchar_t* key :
             {L"\\StringFileInfo\\040904B0\\FileVersion", L"\\StringFileInfo\\040904B0\\ProductVersion"}) {
            wchar_t* value = nullptr;
            UINT length = 0;
            // The value points into block and is not a copy, so block has to outlive its use.
            REQUIRE(VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&value), &length));
            CHECK(std::wstring(value) == L"1.0.0+1");
        }
    }
    SUBCASE("the manifest: as the invoking user, per-monitor DPI v2, Windows 10") {
        const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
        REQUIRE(found);
        const auto* data = static_cast<const char*>(LockResource(LoadResource(image, found)));
        // The resource has no terminating null, so its length must come from SizeofResource.
        const std::string manifest(data, SizeofResource(image, found));
        CHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);
        CHECK(manifest.find(">PerMonitorV2<") != std::string::npos);
        CHECK(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
    }
    FreeLibrary(image);
}

TEST_CASE("started from another working directory, the program uses its own data folder") {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring program = programFolder() + L"delmorix.exe";
    std::wstring commandLine = L"delmorix.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The folder for temporary files becomes the child's working directory, so a data path
    // relative to it would differ from the one expected below.
    REQUIRE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, temp,
                           &startup, &process));
    FoundWindow found{process.dwProcessId, nullptr};
    // Generous: a loaded machine starts a wine process slowly.
    for (int i = 0; i < 600 && !found.window; ++i) {
        Sleep(50);
        EnumWindows(findProgramWindow, reinterpret_cast<LPARAM>(&found));
    }
    REQUIRE(found.window);
    CHECK(windowText(found.window) == L"Practice");
    const HWND view = FindWindowExW(found.window, nullptr, host::win32::stubViewClassName, nullptr);
    REQUIRE(view);
    // The stub's view carries its project folder as window text, which is how the folder can be
    // read from another process.
    CHECK(windowText(view) == programFolder() + L"data");

    PostMessageW(found.window, WM_CLOSE, 0, 0);
    REQUIRE(WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0);
    // Starts at a value other than 0, so a failed query cannot pass for a normal exit.
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CHECK(exitCode == 0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
