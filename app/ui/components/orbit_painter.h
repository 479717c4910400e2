#pragma once

class QPainter;
class QRectF;

namespace app {

// The decorative orbit lines of the welcome artwork: four turned ellipses in faint white.
class OrbitPainter {
public:
    static void paint(QPainter& painter, const QRectF& area);
};

} // namespace app
