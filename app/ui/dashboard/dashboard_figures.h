#pragma once

#include <optional>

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

// Every invoice's currency (drafts too), once, in code-unit order; "CAD" alone when there are none.
QStringList currencies(const QList<PracticeRecord>& invoices);
// The pick while listed, else "CAD" while listed, else the first.
QString chosenCurrency(const QStringList& currencies, const std::optional<QString>& pick);

struct Outstanding {
    double sum = 0;
    int count = 0;
};
// Invoices in the currency, not "Draft", with a positive "DueAmount".
Outstanding outstanding(const QList<PracticeRecord>& invoices, const QString& currency);

struct BillingMonth {
    QDate month;
    double billed = 0;
    double paid = 0;
};
// The months ending with today's, oldest first, with the billed and paid sums of the invoices in
// the currency (not "Draft") issued in each.
QList<BillingMonth> billingMonths(const QList<PracticeRecord>& invoices, const QString& currency, int months,
                                  const QDate& today);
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
WorkCounts workCounts(const QList<PracticeRecord>& works);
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
