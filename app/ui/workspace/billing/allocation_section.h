#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/practice/practice_record.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace app {

class ReceivePaymentDialogState;
class TextField;
struct AllocationFields;

// One outstanding invoice: the check box, title, due date and balance, and while selected the
// "Apply amount" and "Discount" fields.
class InvoiceRow : public QWidget {
    Q_OBJECT

public:
    explicit InvoiceRow(QWidget* parent = nullptr);

    // Shows the invoice with its inputs; texts the user is typing are not replaced by equal ones.
    void bind(const PracticeRecord& invoice, const QString& invoiceId, const AllocationFields& fields,
              const QString& currency, bool choosable, bool editable);
    const QString& invoiceId() const { return m_invoiceId; }
    // Forgets the invoice (and the keys naming it) when the row goes back to the pool.
    void release();
    // The invoice as last bound.
    const std::optional<PracticeRecord>& invoice() const { return m_invoice; }

    QCheckBox* checkBox() const { return m_check; }
    // Null until the row first shows a selected invoice.
    TextField* amountField() const { return m_amount; }
    TextField* discountField() const { return m_discount; }
    // What Tab goes through in the row, in order.
    QList<QWidget*> tabStops() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void toggled(const QString& invoiceId, bool selected);
    void amountEdited(const QString& invoiceId, const QString& text);
    void discountEdited(const QString& invoiceId, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildFields();
    // The keys naming the invoice, or none while the row is in the pool.
    void nameFields();

    QString m_invoiceId;
    std::optional<PracticeRecord> m_invoice;
    QCheckBox* m_check;
    QLabel* m_title;
    QLabel* m_due;
    QLabel* m_balance;
    QWidget* m_fields = nullptr;
    TextField* m_amount = nullptr;
    TextField* m_discount = nullptr;
};

// The listed invoices as rows, built only for what is in view (and the row holding the focus), so
// a client with a thousand open invoices costs what a screenful does. The view is as tall as all
// its rows; it places the rows it builds inside the dialog's scrolling body.
class InvoiceRowsView : public QWidget {
    Q_OBJECT

public:
    InvoiceRowsView(ReceivePaymentDialogState& state, QScrollArea* scroll, QWidget* parent = nullptr);

    // The listing, a selection or a check's message changed: heights and places are worked out again.
    void relayout();
    // The built rows show the inputs and flags again.
    void refreshRows();
    // True when they differ from the ones the rows show.
    bool setFlags(bool choosable, bool editable);

    // The built row of the invoice, or null while it is out of view.
    InvoiceRow* row(const QString& invoiceId) const { return m_built.value(invoiceId); }
    QList<InvoiceRow*> builtRows() const { return m_built.values(); }
    // Scrolls the dialog's body so the invoice's row is in view.
    void ensureVisible(const QString& invoiceId);
    // The control before the rows in Tab order: the rows follow it in their order.
    void setTabAnchor(QWidget* anchor) { m_tabAnchor = anchor; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void toggled(const QString& invoiceId, bool selected);
    void amountEdited(const QString& invoiceId, const QString& text);
    void discountEdited(const QString& invoiceId, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The inputs of a selected listed invoice; null for the others.
    const AllocationFields* selectedFields(const QString& invoiceId) const;
    // The height of a row showing these inputs (none: unselected) at the width.
    int rowHeight(const AllocationFields* fields, int width) const;
    void computeOffsets(int width);
    void realize();
    InvoiceRow* takeRow();

    ReceivePaymentDialogState& m_state;
    QPointer<QScrollArea> m_scroll;
    // Measures the height of a row shape at a width without showing it.
    InvoiceRow* m_probe;
    // Height of each row shape, by width; the layout asks for more than one width.
    mutable QHash<int, QHash<QString, int>> m_shapeHeights;
    // Height of all rows by width, until the rows change.
    mutable QHash<int, int> m_totals;
    // Top of each listed row at m_offsetsWidth, and the total height after the last.
    QList<int> m_offsets;
    int m_offsetsWidth = -1;
    QHash<QString, InvoiceRow*> m_built;
    QList<InvoiceRow*> m_pool;
    QPointer<QWidget> m_tabAnchor;
    bool m_choosable = false;
    bool m_editable = false;
};

// "Outstanding invoices": the heading with "Allocate oldest first", then the rows or the sentence
// that stands for them.
class AllocationSection : public QWidget {
    Q_OBJECT

public:
    AllocationSection(ReceivePaymentDialogState& state, QScrollArea* scroll, QWidget* parent = nullptr);

    // From the state; with structure the rows are laid out again.
    void render(bool structure);

    QPushButton* allocateButton() const { return m_allocate; }
    QLabel* messageLabel() const { return m_message; }
    InvoiceRowsView* rows() const { return m_rows; }

Q_SIGNALS:
    // The user changed an input; structural when rows change height.
    void changed(bool structural);

private:
    ReceivePaymentDialogState& m_state;
    QPushButton* m_allocate;
    QLabel* m_message;
    InvoiceRowsView* m_rows;
};

} // namespace app
