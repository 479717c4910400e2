/*
 * Works out window rectangles from logical sizes and a DPI, with 64-bit intermediate products so
 * that the multiplication cannot overflow. scaledRect cuts fractions off, while configureRect
 * rounds through mulDiv.
 */
#include "host/core/window_geometry.h"

#include <cstdint>
#include <limits>

namespace host {
namespace {

int scaled(int value, unsigned dpi) {
    // Integer arithmetic: DPI / 96 is rarely exact in binary floating point.
    return static_cast<int>(static_cast<std::int64_t>(value) * dpi / static_cast<std::int64_t>(baseDpi));
}

} // namespace

int mulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t divisor = denominator;
    // The sign moves to the product, so that half below is never negative and the product's sign
    // alone decides the rounding.
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // With divisor 2, half is 1: 5 gives 6 / 2 = 3 and -5 gives -6 / 2 = -3.
    const std::int64_t half = divisor / 2;
    const std::int64_t result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    if (result > std::numeric_limits<int>::max() || result < -std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(result);
}

Rect scaledRect(Point origin, Size size, unsigned dpi) {
    return Rect{scaled(origin.x, dpi), scaled(origin.y, dpi), scaled(size.width, dpi),
                scaled(size.height, dpi)};
}

Rect configureRect(Rect workArea, unsigned dpi) {
    const int dpiValue = static_cast<int>(dpi);
    int width = mulDiv(clientWindowSize.width, dpiValue, static_cast<int>(baseDpi));
    int height = mulDiv(clientWindowSize.height, dpiValue, static_cast<int>(baseDpi));
    // At 144 DPI the size is 1650 by 1200. In a 1920 by 1040 area at 0,0 the height is cut to
    // 1040, and the window lands at x 135, y 0.
    if (workArea.width < width)
        width = workArea.width;
    if (workArea.height < height)
        height = workArea.height;
    return Rect{workArea.x + (workArea.width - width) / 2, workArea.y + (workArea.height - height) / 2, width,
                height};
}

} // namespace host
