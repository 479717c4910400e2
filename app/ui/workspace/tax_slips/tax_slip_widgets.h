#pragma once

#include <QLayout>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace app::tax_slip_widgets {

// Fields in columns by the width available: `wide` columns from `wideFrom`, two from `twoFrom`,
// else one; each (width - (columns - 1) * gap) / columns wide, `gap` apart both ways. Hidden
// widgets take no cell.
class FieldGrid : public QLayout {
public:
    FieldGrid(int wideFrom, int twoFrom, QWidget* parent = nullptr, int wide = 3, int gap = 12);
    ~FieldGrid() override;

    static int columnsFor(int width, int wideFrom, int twoFrom, int wide = 3);
    int columns(int width) const { return columnsFor(width, m_wideFrom, m_twoFrom, m_wide); }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_wideFrom;
    int m_twoFrom;
    int m_wide;
    int m_gap;
};

// A tile that folds its body away: a header row (an optional leading control, a title cut with an
// ellipsis, a subtitle and a chevron) that opens and closes the body, collapsed at first.
class ExpandTile : public QWidget {
    Q_OBJECT

public:
    ExpandTile(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    void setLeading(QWidget* leading);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString title() const;
    QString subtitle() const;
    QVBoxLayout* body() const { return m_bodyLayout; }
    QWidget* bodyWidget() const { return m_body; }
    QToolButton* toggle() const { return m_toggle; }
    bool expanded() const;
    void setExpanded(bool expanded);

private:
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_subtitle;
    QToolButton* m_toggle;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QString m_fullTitle;
};

// Service text never reads as markup.
QLabel* textLabel(QWidget* parent, int pixelSize, bool bold = false, bool muted = false);
// Lines of selectable text under an optional title; hidden without lines.
class IssueList : public QWidget {
    Q_OBJECT

public:
    explicit IssueList(QWidget* parent = nullptr);
    void setLines(const QString& title, const QStringList& lines);
    QStringList lines() const { return m_lines; }

private:
    QLabel* m_title;
    QVBoxLayout* m_layout;
    QList<QLabel*> m_labels;
    QStringList m_lines;
};

} // namespace app::tax_slip_widgets
