#pragma once

#include <QList>
#include <QWidget>

namespace app {

// Children side by side at their preferred sizes, wrapping onto further lines when they do not fit.
class FlowRow : public QWidget {
    Q_OBJECT

public:
    explicit FlowRow(int spacing = 10, QWidget* parent = nullptr);

    void addWidget(QWidget* widget);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int arrange(int width, bool apply) const;

    QList<QWidget*> m_children;
    int m_spacing;
};

} // namespace app
