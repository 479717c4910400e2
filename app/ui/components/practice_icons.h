#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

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

} // namespace app
