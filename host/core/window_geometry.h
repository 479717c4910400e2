#pragma once

namespace host {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The DPI at which one logical pixel is one device pixel.
inline constexpr unsigned baseDpi = 96;

// The main window in logical pixels.
inline constexpr char mainWindowTitle[] = "Practice";
inline constexpr Point mainWindowOrigin{10, 10};
inline constexpr Size mainWindowSize{1440, 900};

// A client window's size before it is cut to the work area, in logical pixels.
inline constexpr Size clientWindowSize{1100, 800};

// number x numerator / denominator over a 64-bit product, rounded half away from zero; -1 for a
// zero denominator or a result outside int, as the system's MulDiv answers.
int mulDiv(int number, int numerator, int denominator);

// A window's logical origin and size in device pixels at the DPI, each cut towards zero.
Rect scaledRect(Point origin, Size size, unsigned dpi);

// Where "configure" puts a window: the client size scaled by the DPI (rounded), cut to the work
// area and centred in it (halves cut towards zero).
Rect configureRect(Rect workArea, unsigned dpi);

} // namespace host
