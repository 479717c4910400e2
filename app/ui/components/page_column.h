#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace app {

// The one scrolling column a summary page lays its cards in: `scroll` fills `owner` edge to edge,
// scrolls only vertically, drags by touch, and holds a content widget (the returned column's
// parentWidget()).
QVBoxLayout* pageColumn(QWidget* owner, QScrollArea* scroll);

} // namespace app
