#include "ui/components/practice_icons.h"

#include <QPainter>
#include <QString>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace app {
namespace {

QString shapes(PracticeIcon icon) {
    switch (icon) {
    case PracticeIcon::Info:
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
        return u"<path d='M2.6 12S6.1 5.6 12 5.6 21.4 12 21.4 12 17.9 18.4 12 18.4 2.6 12 2.6 12z'/><circle cx='12' cy='12' r='3'/><path d='M4.2 3.8l15.6 16.4'/>"_s;
    case PracticeIcon::ArrowForward:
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
    }
    return {};
}

} // namespace

QPixmap practicePixmap(PracticeIcon icon, const QColor& colour, int size, qreal devicePixelRatio) {
    const QString colourText = colour.name(QColor::HexRgb);
    QString body = shapes(icon);
    body.replace(u"'@'"_s, u"'"_s + colourText + u"'"_s);
    const QString svg =
        u"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='"_s + colourText +
        u"' stroke-opacity='"_s + QString::number(colour.alphaF()) +
        u"' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'>"_s + body + u"</svg>"_s;
    QSvgRenderer renderer(svg.toUtf8());
    const int device = qRound(size * devicePixelRatio);
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, device, device));
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon practiceIcon(PracticeIcon icon, const QColor& colour, int size) {
    QIcon result;
    result.addPixmap(practicePixmap(icon, colour, size, 1.0));
    result.addPixmap(practicePixmap(icon, colour, size, 2.0));
    return result;
}

} // namespace app
