#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace app {

enum class PracticeIcon {
    Info,
    CheckCircle,
    Search,
    Person,
    Lock,
    Building,
    Eye,
    EyeOff,
    ArrowForward,
    Close,
    Sparkle,
    NorthEast,
    Link,
    Inbox,
    Bank,
    Calendar,
    Download,
    Clock,
    Add,
    Delete,
    Check,
    ChevronDown,
    Dashboard,
    People,
    Briefcase,
    Checklist,
    Receipt,
    Wallet,
    Envelope,
    Sliders,
    Menu,
    Refresh,
    Sort,
    SortAlphabetical,
    Grid,
    List,
    MoreHorizontal,
    Library,
    ChevronRight,
    ChevronLeft,
    Expand,
    OpenInNew,
    Edit,
    ArrowDownward,
    Sun,
    DoneAll,
    Logout,
    CircleOutline,
    ArrowBack,
    Send,
    SouthWest,
};

// Line icons drawn in the given colour, crisp at high-DPI scales.
QPixmap practicePixmap(PracticeIcon icon, const QColor& colour, int size, qreal devicePixelRatio = 2.0);
QIcon practiceIcon(PracticeIcon icon, const QColor& colour, int size = 24);

// The same for other drawings in that style: SVG shapes on a 24 by 24 grid, stroked 1.8 wide in
// the colour (a '@' attribute value stands for the colour).
QPixmap lineIconPixmap(const QString& shapes, const QColor& colour, int size, qreal devicePixelRatio);
QIcon lineIcon(const QString& shapes, const QColor& colour, int size);
// An SVG document drawn into a square pixmap of size logical pixels.
QPixmap svgPixmap(const QString& svg, int size, qreal devicePixelRatio);

} // namespace app
