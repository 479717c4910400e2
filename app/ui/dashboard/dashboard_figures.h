#pragma once

#include <array>
#include <optional>
#include <utility>

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/practice/practice_record.h"

namespace app {

class PracticeController;

// What the Overview derives from the held records at each build, each in one pass.
namespace dashboard {

struct Outstanding {
    double sum = 0;
    int count = 0;
};

struct MonthSums {
    double billed = 0;
    double paid = 0;
};
// The most months the billing chart shows.
constexpr int maxMonths = 12;
// The months ending with today's, oldest first.
using MonthList = std::array<MonthSums, maxMonths>;

// What one currency's invoices add up to.
struct CurrencyFigures {
    // Invoices not "Draft" with a positive "DueAmount".
    Outstanding outstanding;
    // "GrandTotal" and "ReceivedPayment" of the invoices not "Draft" issued in each month.
    MonthList months{};
};

// The invoices' figures, gathered in one pass over the index in the controller's order, so each
// sum adds the same amounts in the same order as a pass per currency or month would.
struct InvoiceFigures {
    // Every invoice's currency (drafts too), once, in code-unit order; "CAD" alone when there are none.
    QStringList currencies;
    // In order of first appearance.
    QList<std::pair<QString, CurrencyFigures>> byCurrency;
    // Zeros for a currency without invoices.
    CurrencyFigures of(const QString& currency) const;
};
InvoiceFigures invoiceFigures(PracticeController& controller, const QDate& today);
// The pick while listed, else "CAD" while listed, else the first.
QString chosenCurrency(const QStringList& currencies, const std::optional<QString>& pick);
// A month as one number, for grouping.
int monthKey(const QDate& day);

struct BillingMonth {
    QDate month;
    double billed = 0;
    double paid = 0;
};
// The last `months` (at most maxMonths) of the sums, oldest first, each with its month.
QList<BillingMonth> billingMonths(const MonthList& sums, int months, const QDate& today);
// A bar's height in a chart 110 high: 2 to 110.
double barHeight(double amount, double scale);

struct WorkCounts {
    int total = 0;
    int done = 0;
    int inProgress = 0;
    int ready = 0;
    // None without works.
    std::optional<int> percent;
};
WorkCounts workCounts(PracticeController& controller);
// Clients whose status is "Active".
int activeClients(PracticeController& controller);
// Halves away from zero.
int roundHalfAway(double value);

// The first `count` records of a kind that are open (or complete), by due date, undated last.
QList<PracticeRecord> firstByDue(PracticeController& controller, RecordKind kind, bool complete, int count);

// The days on which an open task is due.
QSet<QDate> openDueDays(PracticeController& controller);

// The focus panel's view of today.
struct FocusFigures {
    QList<PracticeRecord> rows;
    bool today = false;
    int dueToday = 0;
    int todayTotal = 0;
    double ring = 0;
};
FocusFigures focusFigures(PracticeController& controller, const QDate& today);

} // namespace dashboard
} // namespace app
