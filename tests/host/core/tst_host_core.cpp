/*
 * Checks the host's window logic without opening a real window. The pure parts, meaning geometry,
 * rounding, theme choice and text conversion, are compared against tables or single values. The
 * channel's handler is driven through a fake window that writes each action and each reply into
 * one log, so a test compares both what was done and in which order. The fake keeps its state in
 * plain fields that a test sets before a call, and the handler's actions never change them.
 */
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <string>
#include <vector>

#include <doctest.h>

#include "host/core/client_window_channel.h"
#include "host/core/text_conversion.h"
#include "host/core/title_bar_theme.h"
#include "host/core/window_geometry.h"

namespace doctest {
// Serves two purposes: failed checks print the rectangle, and RecordingWindow logs bounds through
// it. The channel tests compare that text, so a change of format here breaks them.
template <> struct StringMaker<host::Rect> {
    static String convert(const host::Rect& r) {
        // The String returned copies the characters, so the temporary std::string may die at the
        // end of the statement.
        return ("(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.width) +
                " x " + std::to_string(r.height))
            .c_str();
    }
};
} // namespace doctest

namespace {

// A window that records what the handler did to it, in order, with the replies in between.
class RecordingWindow final : public host::NativeWindowOps {
public:
    std::vector<std::string> log;
    // With 96 DPI these defaults make configure yield (410, 120) 1100 x 800: (1920 - 1100) / 2 =
    // 410 and (1040 - 800) / 2 = 120.
    host::Rect area{0, 0, 1920, 1040};
    unsigned windowDpi = 96;
    bool maximized = false;
    bool minimized = false;

    void setTitle(std::string_view title) override { log.push_back("setTitle " + std::string(title)); }
    host::Rect workArea() override { return area; }
    unsigned dpi() override { return windowDpi; }
    void setBounds(host::Rect r) override {
        log.push_back(std::string("setBounds ") + doctest::toString(r).c_str());
    }
    bool isMaximized() override { return maximized; }
    bool isMinimized() override { return minimized; }
    void restore() override { log.push_back("restore"); }
    void maximize() override { log.push_back("maximize"); }
    void show() override { log.push_back("show"); }
    void bringToForeground() override { log.push_back("bringToForeground"); }
    void postClose() override { log.push_back("postClose"); }

    // Runs one call through the handler with this window as its target. The reply lands in the
    // same log as the actions, which makes their relative order testable. Leaving out the text
    // stands for a call without a text argument.
    void call(const std::string& method, std::optional<std::string> text = std::nullopt) {
        host::handleClientWindowCall(
            *this, host::ClientWindowCall{method, std::move(text)}, [this](host::ChannelReply reply) {
                // Any reply other than success is logged as notImplemented.
                log.push_back(reply == host::ChannelReply::success ? "success" : "notImplemented");
            });
    }
};

using Log = std::vector<std::string>;

} // namespace

TEST_CASE("the main window at the monitor's DPI, each value cut towards zero") {
    struct Case {
        unsigned dpi;
        host::Rect expected;
    };
    // At 120 DPI the factor is 1.25: the origin 10 becomes 12.5 and is cut to 12, while 1440 x 900
    // becomes exactly 1800 x 1125. At 168 DPI, 17.5 is cut to 17.
    const Case cases[] = {
        {96, {10, 10, 1440, 900}},
        {120, {12, 12, 1800, 1125}},
        {144, {15, 15, 2160, 1350}},
        {168, {17, 17, 2520, 1575}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.dpi);
        CHECK(host::scaledRect(host::mainWindowOrigin, host::mainWindowSize, c.dpi) == c.expected);
    }
}

TEST_CASE("configure sizes the window from the work area and the DPI") {
    struct Case {
        const char* name;
        host::Rect workArea;
        unsigned dpi;
        host::Rect expected;
    };
    // The size 1100 x 800 is scaled by DPI / 96 with rounding, cut to the work area, then centred
    // with the area's own origin added. At 120 DPI the width is 1375 and x is (1920 - 1375) / 2 =
    // 272.5, cut to 272. At 144 DPI, 1650 x 1200 exceeds 1280 x 720 on both sides, so the window
    // fills the area. On the left monitor x is -1920 + 410 = -1510.
    const Case cases[] = {
        {"96 on 1920 x 1040", {0, 0, 1920, 1040}, 96, {410, 120, 1100, 800}},
        {"120 on 1920 x 1040", {0, 0, 1920, 1040}, 120, {272, 20, 1375, 1000}},
        {"144 cut to 1280 x 720", {0, 0, 1280, 720}, 144, {0, 0, 1280, 720}},
        {"a second monitor", {1920, 0, 1920, 1040}, 96, {2330, 120, 1100, 800}},
        {"a work area below a top task bar", {0, 40, 1920, 1000}, 96, {410, 140, 1100, 800}},
        // 916.67 rounds to 917, where cutting would give 916.
        {"110 rounds", {0, 0, 1920, 1040}, 110, {330, 61, 1260, 917}},
        {"odd halves cut towards zero", {0, 0, 1101, 801}, 96, {0, 0, 1100, 800}},
        {"a monitor left of the primary", {-1920, 0, 1920, 1040}, 96, {-1510, 120, 1100, 800}},
        {"only one side cut", {0, 0, 1000, 1040}, 96, {0, 120, 1000, 800}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(host::configureRect(c.workArea, c.dpi) == c.expected);
    }
}

TEST_CASE("mulDiv rounds half away from zero over a 64-bit product") {
    CHECK(host::mulDiv(800, 110, 96) == 917);
    CHECK(host::mulDiv(1, 1, 2) == 1);
    CHECK(host::mulDiv(-1, 1, 2) == -1);
    // 3 / -2 is -1.5, which goes to -2: a negative divisor must round by the sign of the quotient.
    CHECK(host::mulDiv(3, 1, -2) == -2);
    // The product is 2^32, too large for 32 bits, though the quotient 2^29 fits.
    CHECK(host::mulDiv(1 << 30, 4, 8) == 1 << 29);
    // A zero divisor and a quotient that does not fit both give -1. The same value is a proper
    // result for (-1, 1, 2) above, so a caller cannot tell failure by the result alone.
    CHECK(host::mulDiv(5, 5, 0) == -1);
    CHECK(host::mulDiv(1 << 30, 4, 1) == -1);
}

// No value gives no choice, which differs from light. Zero means dark and the other numbers tried
// mean light. An empty optional equals neither true nor false, so the last three checks also prove
// that a choice was made.
TEST_CASE("the title bar follows the apps' theme value") {
    CHECK(host::darkTitleBarFor(std::nullopt) == std::nullopt);
    CHECK(host::darkTitleBarFor(0u) == true);
    CHECK(host::darkTitleBarFor(1u) == false);
    CHECK(host::darkTitleBarFor(2u) == false);
}

TEST_CASE("wideToUtf8 is strict") {
    CHECK(host::wideToUtf8(nullptr).empty());
    CHECK(host::wideToUtf8(u"").empty());
    CHECK(host::wideToUtf8(u"\u00e9") == "\xc3\xa9");
    CHECK(host::wideToUtf8(u"b c") == "b c");
    // The emoji is two UTF-16 units, a surrogate pair, and must come out as one four-byte
    // sequence.
    CHECK(host::wideToUtf8(u"\u2014\U0001F600") == "\xe2\x80\x94\xf0\x9f\x98\x80");
    const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
    const char16_t loneLow[] = {0xDC00, 0};
    const char16_t highAtEnd[] = {u'a', 0xDBFF, 0};
    CHECK(host::wideToUtf8(loneHigh).empty());
    CHECK(host::wideToUtf8(loneLow).empty());
    CHECK(host::wideToUtf8(highAtEnd).empty());
}

TEST_CASE("utf8ToWide replaces each invalid sequence by U+FFFD") {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string wide;
    };
    // The number of replacements matters, not just their presence. A sequence cut short gives one
    // in all, even when its value would be invalid: f4 90 80 gives one. A complete sequence with a
    // forbidden value gives one fewer than its bytes: e0 80 af gives two, f4 90 80 80 three. Bytes
    // that can never lead, such as c0 and f5, count singly, as do the continuations after them.
    // The letter z follows some escapes because a hex digit there would be read as part of the
    // escape.
    const Case cases[] = {
        {"ascii", "Practice", u"Practice"},
        {"accents and a dash", "\xc3\xa9 \xe2\x80\x94", u"\u00e9 \u2014"},
        {"outside the BMP", "\xf0\x9f\x98\x80", u"\U0001F600"},
        {"a lone continuation", "a\x80z", u"a\uFFFDz"},
        {"an overlong slash", "\xc0\xaf", u"\uFFFD\uFFFD"},
        {"an overlong three-byte form", "\xe0\x80\xaf", u"\uFFFD\uFFFD"},
        {"an overlong four-byte form", "\xf0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD"},
        {"the last code before the surrogates", "\xed\x9f\xbf", u"\uD7FF"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"U+10FFFF", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
        {"cut short before a letter", "\xe2\x82z", u"\uFFFDz"},
        {"cut short by another lead", "\xe1\x80\xc0", u"\uFFFD\uFFFD"},
        {"cut short at the end", "ok\xf0\x9f\x98", u"ok\uFFFD"},
        {"an invalid value cut short", "\xf4\x90\x80", u"\uFFFD"},
        {"a lead never used", "\xf5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a byte never used", "\xff", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(host::utf8ToWide(c.utf8) == c.wide);
    }
}

TEST_CASE("the channel's methods") {
    // The test case runs again from the top for each subcase, so each one starts with an empty log
    // and default fields.
    RecordingWindow window;

    SUBCASE("configure titles, then sizes and centres") {
        window.call("configure", "Acme \xe2\x80\x94 2024");
        CHECK(window.log ==
              Log{"setTitle Acme \xe2\x80\x94 2024", "setBounds (410, 120) 1100 x 800", "success"});
    }
    SUBCASE("configure without an argument keeps the title and still sizes") {
        // 1100 x 800 at 144 DPI is 1650 x 1200, which is cut to the area and so lands at its
        // origin.
        window.windowDpi = 144;
        window.area = {0, 0, 1280, 720};
        window.call("configure");
        CHECK(window.log == Log{"setBounds (0, 0) 1280 x 720", "success"});
    }
    // A missing text is still answered with success; only the title change is left out.
    SUBCASE("setTitle with no text keeps the title") {
        window.call("setTitle");
        window.call("setTitle", "B");
        CHECK(window.log == Log{"success", "setTitle B", "success"});
    }
    SUBCASE("maximize toggles") {
        window.call("maximize");
        // The fake's maximize only logs, so the test sets the state that the second call reads.
        window.maximized = true;
        window.call("maximize");
        CHECK(window.log == Log{"maximize", "success", "restore", "success"});
    }
    SUBCASE("focus restores a minimized window, else shows it, then brings it forward") {
        window.minimized = true;
        window.call("focus");
        window.minimized = false;
        window.call("focus");
        CHECK(window.log ==
              Log{"restore", "bringToForeground", "success", "show", "bringToForeground", "success"});
    }
    // The order of the two entries is the point of this check: the caller has its answer before
    // the window is asked to go.
    SUBCASE("close replies before it posts the close") {
        window.call("close");
        CHECK(window.log == Log{"success", "postClose"});
    }
    // Names match exactly, including case and a trailing space. The text is passed along to show
    // that it does not become a title.
    SUBCASE("other names are not implemented and do nothing") {
        for (const char* name : {"Configure", "SETTITLE", "x", "", "close "}) {
            window.call(name, "T");
        }
        CHECK(window.log == Log(5, "notImplemented"));
    }
}
