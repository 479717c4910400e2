#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"
#include "ui/components/practice_icons.h"
#include "ui/components/surface_card.h"
#include "ui/components/tap_surface.h"
#include "ui/dashboard/dashboard_figures.h"
#include "ui/workspace/records/task_rows.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace app {

class ElidedLabel;
class EmptyState;
class PracticeController;

// One line of text at the largest size up to its own that fits the width.
class FitLabel : public QWidget {
    Q_OBJECT

public:
    FitLabel(int pixelSize, QFont::Weight weight, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // The pixel size the text is drawn at.
    int shownSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_size;
    QFont::Weight m_weight;
};

// A summary figure that reacts as a whole: icon, label, value, caption.
class MetricCard : public TapSurface {
    Q_OBJECT

public:
    MetricCard(const QString& label, PracticeIcon icon, bool highlighted, std::function<void()> onTap,
               QWidget* parent = nullptr);
    void setFigures(const QString& value, const QString& caption);
    QString value() const;
    QString caption() const;

private:
    FitLabel* m_value;
    ElidedLabel* m_caption;
};

// A rounded bar of proportional segments.
class SegmentBar : public QWidget {
    Q_OBJECT

public:
    explicit SegmentBar(QWidget* parent = nullptr);
    void setCounts(int done, int inProgress, int ready);
    // Colours of the segments drawn, left to right (one grey segment when all counts are 0).
    QList<QColor> segments() const;
    QSize sizeHint() const override { return {200, 9}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_counts[3] = {0, 0, 0};
};

// How far the practice's work has come.
class WorkSummary : public SurfaceCard {
    Q_OBJECT

public:
    explicit WorkSummary(std::function<void()> onOpen, QWidget* parent = nullptr);
    void setCounts(const dashboard::WorkCounts& counts);
    QString percentText() const;
    QString line() const;
    QStringList legend() const;
    SegmentBar* bar() const { return m_bar; }

private:
    QLabel* m_percent;
    QLabel* m_percentSign;
    QLabel* m_line;
    SegmentBar* m_bar;
    QList<QLabel*> m_legend;
};

// One month of the billing chart: two bars and the month, a button named by the month.
class ChartColumn : public QAbstractButton {
    Q_OBJECT

public:
    explicit ChartColumn(QWidget* parent = nullptr);
    void setMonth(const dashboard::BillingMonth& month, double scale, bool selected, const QString& currency);
    double billedHeight() const { return m_billedHeight; }
    double paidHeight() const { return m_paidHeight; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {44, 145}; }
    QSize minimumSizeHint() const override { return {22, 145}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    double m_billedHeight = 2;
    double m_paidHeight = 2;
    bool m_selected = false;
};

// Billed against paid over the last 6 or 12 months, in one currency.
class BillingOverview : public SurfaceCard {
    Q_OBJECT

public:
    explicit BillingOverview(std::function<void(const QString&)> onCurrencyChanged,
                             QWidget* parent = nullptr);

    // The chosen currency's sums by issue month, the currencies to choose from and today.
    void setData(const dashboard::MonthList& months, const QString& currency, const QStringList& currencies,
                 const QDate& today);
    int months() const { return m_months; }
    void setMonths(int months);
    // None, or an index that is valid for the month list.
    std::optional<int> selectedMonth() const;
    void selectMonth(int index);
    void clearSelection();

    const QList<dashboard::BillingMonth>& monthList() const { return m_list; }
    QString amount() const;
    QString amountCaption() const;
    QString paidLine() const;
    bool showsPlaceholder() const;
    QPushButton* currencyButton() const { return m_currency; }
    QPushButton* periodButton() const { return m_period; }
    QAbstractButton* clearButton() const { return m_clear; }
    QList<ChartColumn*> columns() const { return m_columns; }

private:
    void render();
    void openCurrencyMenu();
    void openPeriodMenu();

    std::function<void(const QString&)> m_onCurrencyChanged;
    int m_months = 6;
    std::optional<int> m_selected;
    dashboard::MonthList m_sums{};
    QString m_chosen = QStringLiteral("CAD");
    QStringList m_currencies;
    QDate m_today;
    QList<dashboard::BillingMonth> m_list;
    QPushButton* m_currency;
    QPushButton* m_period;
    QLabel* m_amount;
    QLabel* m_caption;
    QAbstractButton* m_clear;
    QLabel* m_paid;
    QWidget* m_chart;
    QHBoxLayout* m_chartRow;
    QLabel* m_placeholder;
    QList<ChartColumn*> m_columns;
};

// The next open tasks, below 1150 wide.
class UpcomingTasks : public SurfaceCard {
    Q_OBJECT

public:
    UpcomingTasks(PracticeController* controller, std::function<void(const PracticeRecord&)> onOpenRecord,
                  std::function<void()> onViewTasks, std::function<void()> onNewTask,
                  QWidget* parent = nullptr);
    void setTasks(const QList<PracticeRecord>& tasks, const QDate& today);
    TaskRows* rows() const { return m_rows; }
    EmptyState* emptyState() const { return m_empty; }

private:
    TaskRows* m_rows;
    EmptyState* m_empty;
    QDate m_today;
};

} // namespace app
