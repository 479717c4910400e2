#pragma once

#include <functional>

#include <QList>
#include <QScrollArea>
#include <QStringList>

class QPushButton;

namespace app {

// A horizontally scrolling row of pill buttons; pressing any of them, the selected one too,
// calls the selection action with its index.
class FilterPills : public QScrollArea {
    Q_OBJECT

public:
    FilterPills(const QStringList& labels, int selected, std::function<void(int)> onSelected,
                QWidget* parent = nullptr);

    void setLabels(const QStringList& labels);
    void setSelected(int index);
    int selected() const { return m_selected; }
    QList<QPushButton*> pills() const { return m_pills; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void fitHeight();

    QList<QPushButton*> m_pills;
    std::function<void(int)> m_onSelected;
    int m_selected;
};

} // namespace app
