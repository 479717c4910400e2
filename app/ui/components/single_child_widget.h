#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace app {

// A painted surface that holds one replaceable child filling its content area.
class SingleChildWidget : public QWidget {
    Q_OBJECT

public:
    explicit SingleChildWidget(QWidget* child, const QMargins& padding, QWidget* parent = nullptr);

    // Replaces the child; the old one is deleted.
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }

private:
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_child;
};

} // namespace app
