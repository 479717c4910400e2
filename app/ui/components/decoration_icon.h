#pragma once

#include <QPixmap>
#include <QWidget>

namespace app {

// An icon that only decorates: painted, with no text, so assistive tools pass over it rather than
// announce an unnamed image (as a label showing a pixmap would be).
class DecorationIcon : public QWidget {
    Q_OBJECT

public:
    explicit DecorationIcon(const QPixmap& pixmap = {}, QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixmap;
};

} // namespace app
