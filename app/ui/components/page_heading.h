#pragma once

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace app {

// A page's title and subtitle; the trailing element stands beside them from 600 wide, else below.
class PageHeading : public QWidget {
    Q_OBJECT

public:
    PageHeading(const QString& title, const QString& subtitle, QWidget* trailing = nullptr,
                QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QLabel* titleLabel() const { return m_title; }
    bool trailingBeside() const { return m_beside; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);

    QLabel* m_title;
    QLabel* m_subtitle;
    QPointer<QWidget> m_trailing;
    QGridLayout* m_layout;
    bool m_beside = false;
    int m_titleSize = 0;
};

} // namespace app
