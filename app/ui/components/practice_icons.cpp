/*
 * Turns line drawings into pixmaps and icons of a given colour and size. shapes() holds the SVG
 * elements for each PracticeIcon, lineIconPixmap() wraps them in a document that carries the
 * colour, and svgPixmap() has Qt render it at device resolution. The practice functions look up
 * built-in shapes, while the others take the caller's own. No result is kept: a call renders anew,
 * twice for an icon.
 */
#include "ui/components/practice_icons.h"

#include <QBuffer>
#include <QImageReader>
#include <QString>

using namespace Qt::StringLiterals;

namespace app {
namespace {

// Elements are drawn on a 24 by 24 grid and set no stroke of their own: colour, width and round
// ends come from the svg element in lineIconPixmap(). The switch has no default, so a compiler
// that checks enum switches can report an icon added without a case.
QString shapes(PracticeIcon icon) {
    switch (icon) {
    case PracticeIcon::Info:
        // The dot's '@' stands for the icon's colour; without that fill it would inherit
        // fill='none'.
        return u"<circle cx='12' cy='12' r='9'/><path d='M12 11v5.5'/><circle cx='12' cy='7.6' r='0.9' fill='@'/>"_s;
    case PracticeIcon::CheckCircle:
        return u"<circle cx='12' cy='12' r='9'/><path d='M8 12.3l2.8 2.7L16.2 9.5'/>"_s;
    case PracticeIcon::Search:
        return u"<circle cx='10.8' cy='10.8' r='6.3'/><path d='M15.6 15.6l4.6 4.6'/>"_s;
    case PracticeIcon::Person:
        return u"<circle cx='12' cy='8.4' r='3.9'/><path d='M4.6 20.2c1.1-3.9 4-5.8 7.4-5.8s6.3 1.9 7.4 5.8'/>"_s;
    case PracticeIcon::Lock:
        return u"<rect x='5' y='10.4' width='14' height='10' rx='2.6'/><path d='M8.4 10.4V7.6a3.6 3.6 0 0 1 7.2 0v2.8'/>"_s;
    case PracticeIcon::Building:
        return u"<path d='M3.8 20.4h16.4M6 20.4V4.4h8.6v16M14.6 9.4h3.4v11M8.6 8h3.4M8.6 11.6h3.4M8.6 15.2h3.4'/>"_s;
    case PracticeIcon::Eye:
        return u"<path d='M2.6 12S6.1 5.6 12 5.6 21.4 12 21.4 12 17.9 18.4 12 18.4 2.6 12 2.6 12z'/><circle cx='12' cy='12' r='3'/>"_s;
    case PracticeIcon::EyeOff:
        // The same eye as above with a line across it, so a change to one belongs in both.
        return u"<path d='M2.6 12S6.1 5.6 12 5.6 21.4 12 21.4 12 17.9 18.4 12 18.4 2.6 12 2.6 12z'/><circle cx='12' cy='12' r='3'/><path d='M4.2 3.8l15.6 16.4'/>"_s;
    case PracticeIcon::ArrowBack:
        return u"<path d='M19 12H5M10.8 6.2L5 12l5.8 5.8'/>"_s;
    case PracticeIcon::Send:
        return u"<path d='M4 12l16-8-6 16-2.6-6.4zM11.4 13.6L20 4'/>"_s;
    case PracticeIcon::SouthWest:
        return u"<path d='M17 7L7 17M15 17H7V9'/>"_s;
    case PracticeIcon::ArrowForward:
        // ArrowBack mirrored about x = 12: its tip at 5 becomes 19, and 10.8 becomes 13.2.
        return u"<path d='M5 12h14M13.2 6.2L19 12l-5.8 5.8'/>"_s;
    case PracticeIcon::Close:
        return u"<path d='M6.5 6.5l11 11M17.5 6.5l-11 11'/>"_s;
    case PracticeIcon::Sparkle:
        return u"<path d='M12 3.2c.8 4.5 2.3 6 6.8 6.8-4.5.8-6 2.3-6.8 6.8-.8-4.5-2.3-6-6.8-6.8 4.5-.8 6-2.3 6.8-6.8z'/><path d='M18.5 16.5l.9 2.2 2.1.8-2.1.9-.9 2.1-.8-2.1-2.2-.9 2.2-.8z'/>"_s;
    case PracticeIcon::NorthEast:
        return u"<path d='M7 17L17 7M9 7h8v8'/>"_s;
    case PracticeIcon::Link:
        return u"<path d='M9.2 14.8l5.6-5.6M10.6 6.6l1.3-1.3a4 4 0 0 1 5.7 5.7l-1.3 1.3M13.4 17.4l-1.3 1.3a4 4 0 0 1-5.7-5.7l1.3-1.3'/>"_s;
    case PracticeIcon::Inbox:
        return u"<path d='M3.6 13.2l2.6-7.6h11.6l2.6 7.6v5.2H3.6zM3.6 13.2h4.8l1.4 2.4h4.4l1.4-2.4h4.8'/>"_s;
    case PracticeIcon::Bank:
        return u"<path d='M3.6 9.2L12 4.2l8.4 5zM5 20h14M3.6 20.2h16.8M6.6 10.6v7.2M10.2 10.6v7.2M13.8 10.6v7.2M17.4 10.6v7.2'/>"_s;
    case PracticeIcon::Calendar:
        return u"<rect x='4' y='5.6' width='16' height='14.4' rx='2.6'/><path d='M4 10h16M8.4 3.6v3.6M15.6 3.6v3.6'/>"_s;
    case PracticeIcon::Download:
        return u"<path d='M12 4v11M7.4 10.6L12 15.2l4.6-4.6M5 19.6h14'/>"_s;
    case PracticeIcon::Clock:
        return u"<circle cx='12' cy='12' r='8.6'/><path d='M12 7.4V12l3.2 2'/>"_s;
    case PracticeIcon::Add:
        return u"<path d='M12 5v14M5 12h14'/>"_s;
    case PracticeIcon::Delete:
        return u"<path d='M4.6 6.8h14.8M9.6 6.8V4.6h4.8v2.2M6.6 6.8l.9 12.6h9l.9-12.6M10.2 10.6v5.6M13.8 10.6v5.6'/>"_s;
    case PracticeIcon::Check:
        return u"<path d='M5.4 12.6l4.2 4.2 9-9.6'/>"_s;
    case PracticeIcon::ChevronDown:
        return u"<path d='M6.6 9.4L12 14.8l5.4-5.4'/>"_s;
    case PracticeIcon::Dashboard:
        // Left tiles span 4 to 13 and 15 to 20, right ones 4 to 9 and 11 to 20, so both columns
        // keep a gap of 2 and end level.
        return u"<rect x='4' y='4' width='7' height='9' rx='1.6'/><rect x='13' y='4' width='7' height='5' rx='1.6'/><rect x='13' y='11' width='7' height='9' rx='1.6'/><rect x='4' y='15' width='7' height='5' rx='1.6'/>"_s;
    case PracticeIcon::People:
        return u"<circle cx='9' cy='8.6' r='3.4'/><path d='M3 19.6c.8-3.4 3.2-5.2 6-5.2s5.2 1.8 6 5.2'/><path d='M15.4 5.6a3.2 3.2 0 0 1 0 6.2M17.4 14.6c1.8.6 3 2.2 3.6 4.6'/>"_s;
    case PracticeIcon::Briefcase:
        return u"<rect x='3.6' y='7.4' width='16.8' height='12' rx='2.4'/><path d='M9 7.4V5.8A1.8 1.8 0 0 1 10.8 4h2.4A1.8 1.8 0 0 1 15 5.8v1.6M3.6 12.6h16.8'/>"_s;
    case PracticeIcon::Checklist:
        return u"<path d='M4 6.6l1.6 1.6 2.8-3M4 12.6l1.6 1.6 2.8-3M4 18.6l1.6 1.6 2.8-3M11.6 7h8.4M11.6 13h8.4M11.6 19h8.4'/>"_s;
    case PracticeIcon::Receipt:
        return u"<path d='M6 3.6h12v16.8l-2-1.4-2 1.4-2-1.4-2 1.4-2-1.4-2 1.4z'/><path d='M9 8h6M9 11.6h6M9 15.2h3.6'/>"_s;
    case PracticeIcon::Wallet:
        return u"<path d='M4 7.2A2.4 2.4 0 0 1 6.4 4.8H17v2.4'/><rect x='4' y='7.2' width='16' height='12' rx='2.4'/><path d='M20 11.4h-3.6a1.8 1.8 0 0 0 0 3.6H20'/>"_s;
    case PracticeIcon::Envelope:
        return u"<rect x='3.6' y='5.6' width='16.8' height='12.8' rx='2.4'/><path d='M4.4 7l7.6 6 7.6-6'/>"_s;
    case PracticeIcon::Sliders:
        return u"<path d='M4 7h9M17 7h3M4 17h3M11 17h9'/><circle cx='15' cy='7' r='2'/><circle cx='9' cy='17' r='2'/>"_s;
    case PracticeIcon::Menu:
        return u"<path d='M4.6 7h14.8M4.6 12h14.8M4.6 17h14.8'/>"_s;
    case PracticeIcon::Refresh:
        return u"<path d='M19.2 12a7.2 7.2 0 1 1-2.1-5.1'/><path d='M19.4 4.6v4.2h-4.2'/>"_s;
    case PracticeIcon::Sort:
        return u"<path d='M4.6 7h14.8M7.4 12h9.2M10.2 17h3.6'/>"_s;
    case PracticeIcon::SortAlphabetical:
        return u"<path d='M4 15.4L6.6 8l2.6 7.4M4.8 13.2h3.6M12.6 8.4h5.2l-5.2 7h5.4M6.6 18.6h11.2'/>"_s;
    case PracticeIcon::Grid:
        // Tiles run from 4 to 10.6 and from 13.4 to 20, which leaves a gap of 2.8 centred on 12.
        return u"<rect x='4' y='4' width='6.6' height='6.6' rx='1.6'/><rect x='13.4' y='4' width='6.6' height='6.6' rx='1.6'/><rect x='4' y='13.4' width='6.6' height='6.6' rx='1.6'/><rect x='13.4' y='13.4' width='6.6' height='6.6' rx='1.6'/>"_s;
    case PracticeIcon::List:
        return u"<path d='M9 7h11M9 12h11M9 17h11'/><circle cx='4.8' cy='7' r='0.9' fill='@'/><circle cx='4.8' cy='12' r='0.9' fill='@'/><circle cx='4.8' cy='17' r='0.9' fill='@'/>"_s;
    case PracticeIcon::MoreHorizontal:
        // The 1.8 wide stroke covers radii 0.3 to 2.1; the fill closes the hole in the middle.
        return u"<circle cx='6' cy='12' r='1.2' fill='@'/><circle cx='12' cy='12' r='1.2' fill='@'/><circle cx='18' cy='12' r='1.2' fill='@'/>"_s;
    case PracticeIcon::Library:
        return u"<path d='M5 4.6v14.8M9 4.6v14.8M13 5.6l4.8 13.6'/><path d='M3.6 19.4h16.8'/>"_s;
    case PracticeIcon::ChevronRight:
        return u"<path d='M9.6 6l6 6-6 6'/>"_s;
    case PracticeIcon::ChevronLeft:
        return u"<path d='M14.4 6l-6 6 6 6'/>"_s;
    case PracticeIcon::Expand:
        return u"<path d='M14 4.6h5.4V10M10 19.4H4.6V14M19.4 4.6l-6 6M4.6 19.4l6-6'/>"_s;
    case PracticeIcon::OpenInNew:
        return u"<path d='M13.6 4.6h5.8v5.8M19.4 4.6l-8 8'/><path d='M17.4 13.6v4A1.8 1.8 0 0 1 15.6 19.4H6.4A1.8 1.8 0 0 1 4.6 17.6V8.4A1.8 1.8 0 0 1 6.4 6.6h4'/>"_s;
    case PracticeIcon::Edit:
        return u"<path d='M4.6 19.4l1-4.2L15.8 5a2 2 0 0 1 2.9 0l.3.3a2 2 0 0 1 0 2.9L8.8 18.4zM13.8 7l3.2 3.2'/>"_s;
    case PracticeIcon::ArrowDownward:
        return u"<path d='M12 5v14M6.2 13.2L12 19l5.8-5.8'/>"_s;
    case PracticeIcon::Sun:
        return u"<circle cx='12' cy='12' r='3.8'/><path d='M12 3.4v2M12 18.6v2M3.4 12h2M18.6 12h2M5.9 5.9l1.4 1.4M16.7 16.7l1.4 1.4M5.9 18.1l1.4-1.4M16.7 7.3l1.4-1.4'/>"_s;
    case PracticeIcon::DoneAll:
        return u"<path d='M2.6 12.8l4.2 4.2 8.8-9.4M11.4 16l1 1 8.8-9.4'/>"_s;
    case PracticeIcon::Logout:
        return u"<path d='M10 4.6H6.4A1.8 1.8 0 0 0 4.6 6.4v11.2a1.8 1.8 0 0 0 1.8 1.8H10M14.6 7.6L19 12l-4.4 4.4M19 12H9.4'/>"_s;
    case PracticeIcon::CircleOutline:
        return u"<circle cx='12' cy='12' r='8.4'/>"_s;
    }
    // A value without a case gives an empty drawing, and so a transparent pixmap.
    return {};
}

} // namespace

// The shapes go into the document as they are, so they must be well-formed SVG elements on the 24
// by 24 grid. Lines scale with the icon: 1.8 units are 1.8 logical pixels at size 24 and 1.5 at
// size 20.
QPixmap lineIconPixmap(const QString& shapes, const QColor& colour, int size, qreal devicePixelRatio) {
    const QString colourText = colour.name(QColor::HexRgb);
    QString body = shapes;
    // The quotes are part of the match: fill='@' becomes, say, fill='#858b80', while an @
    // elsewhere stays.
    body.replace(u"'@'"_s, u"'"_s + colourText + u"'"_s);
    // The #rrggbb text has no alpha, so the stroke gets it separately as stroke-opacity.
    const QString svg =
        u"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='"_s + colourText +
        u"' stroke-opacity='"_s + QString::number(colour.alphaF()) +
        u"' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'>"_s + body + u"</svg>"_s;
    return svgPixmap(svg, size, devicePixelRatio);
}

QPixmap svgPixmap(const QString& svg, int size, qreal devicePixelRatio) {
    // Through Qt's SVG image plug-in, loaded with the first icon: linking the SVG library would
    // load it before the first frame, which shows no icon. It draws as QSvgRenderer does, into a
    // transparent image, with antialiasing.
    QBuffer buffer;
    // QBuffer takes new data only while closed, so this comes before open().
    buffer.setData(svg.toUtf8());
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    // `size` is in logical pixels: 20 at a ratio of 1.5 is read as 30 by 30, drawn at its final
    // resolution instead of scaled up afterwards.
    const int device = qRound(size * devicePixelRatio);
    reader.setScaledSize(QSize(device, device));
    QPixmap pixmap = QPixmap::fromImage(reader.read());
    // A failed read, from a missing plug-in or malformed SVG, gives a transparent pixmap of the
    // size asked for, so the icon's space is kept.
    if (pixmap.isNull()) {
        pixmap = QPixmap(device, device);
        pixmap.fill(Qt::transparent);
    }
    // Without the ratio, the 30 pixel pixmap above would be shown 30 wide instead of 20.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon lineIcon(const QString& shapes, const QColor& colour, int size) {
    QIcon result;
    result.addPixmap(lineIconPixmap(shapes, colour, size, 1.0));
    // For dense screens: size 20 gives 40 by 40 pixels marked with ratio 2, and QIcon picks
    // between the two when it draws.
    result.addPixmap(lineIconPixmap(shapes, colour, size, 2.0));
    return result;
}

// Renders one pixmap for a ratio the caller knows, where practiceIcon() makes two.
QPixmap practicePixmap(PracticeIcon icon, const QColor& colour, int size, qreal devicePixelRatio) {
    return lineIconPixmap(shapes(icon), colour, size, devicePixelRatio);
}

QIcon practiceIcon(PracticeIcon icon, const QColor& colour, int size) {
    return lineIcon(shapes(icon), colour, size);
}

} // namespace app
