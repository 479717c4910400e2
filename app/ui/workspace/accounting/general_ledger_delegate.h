#pragma once

#include <QHeaderView>
#include <QStringList>
#include <QStyledItemDelegate>

class QFont;

namespace app {

// A ledger cell: its text on at most two lines, the last cut with an ellipsis; opening rows on a
// tinted ground; a rule under every row.
class GeneralLedgerDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The lines the text is shown on within the width.
    static QStringList shownLines(const QString& text, const QFont& font, int width, int maxLines = 2);
};

// The ledger table's header: each label in bold on one line (cut with an ellipsis), right-aligned
// for amounts, followed by its sort icon: chevrons up and down, or the arrow of the sort's
// direction on the sort column; muted while sorting is not offered.
class GeneralLedgerHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit GeneralLedgerHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace app
