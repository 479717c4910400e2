/*
 * Computes the dashboard's numbers from the entries that PracticeIndex gives for a controller.
 * invoiceFigures() sums twelve months per currency, and billingMonths() cuts the wanted tail from
 * them and puts dates on it, so both need the same today. Statuses are looked up as slot numbers
 * before a loop and then compared as integers. The task lists share FirstByDue, which picks the
 * earliest few without sorting everything.
 */
#include "ui/dashboard/dashboard_figures.h"

#include <algorithm>
#include <cmath>

#include <QSet>

#include "state/practice_controller.h"
#include "state/practice_index.h"

using namespace Qt::StringLiterals;

namespace app::dashboard {

InvoiceFigures invoiceFigures(PracticeController& controller, const QDate& today) {
    PracticeIndex& index = PracticeIndex::of(controller);
    const QList<PracticeIndex::Entry>& invoices = index.withAmounts(RecordKind::invoice);
    const QStringList& codes = index.currencyNames(RecordKind::invoice);
    const int draft = index.statusSlot(RecordKind::invoice, u"Draft"_s);
    // Key of the oldest month held, so that subtracting it gives an array index: with today in
    // March 2025 the keys run from 24291, April 2024, at index 0 to 24302 at index 11.
    const int first = monthKey(today) - (maxMonths - 1);
    QList<CurrencyFigures> sums(codes.size());
    for (const PracticeIndex::Entry& entry : invoices) {
        if (entry.statusSlot == draft)
            continue;
        // Slots index the currency names, which is why sums has one element per name and is later
        // paired with codes by position.
        CurrencyFigures& sum = sums[entry.currencySlot];
        // The outstanding sum ignores the issue date; the months below leave out undated invoices
        // and those outside the twelve.
        if (entry.dueAmount > 0) {
            sum.outstanding.sum += entry.dueAmount;
            ++sum.outstanding.count;
        }
        if (entry.issueDay) {
            const int month = monthKey(*entry.issueDay) - first;
            if (month >= 0 && month < maxMonths) {
                sum.months[size_t(month)].billed += entry.grandTotal;
                sum.months[size_t(month)].paid += entry.receivedPayment;
            }
        }
    }
    InvoiceFigures figures;
    for (qsizetype i = 0; i < codes.size(); ++i)
        figures.byCurrency.append({codes.at(i), sums.at(i)});
    figures.currencies = codes;
    std::sort(figures.currencies.begin(), figures.currencies.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    // The fallback is listed without an entry in byCurrency, so of() gives zeros for it.
    if (figures.currencies.isEmpty())
        figures.currencies << u"CAD"_s;
    return figures;
}

CurrencyFigures InvoiceFigures::of(const QString& currency) const {
    for (const auto& [code, held] : byCurrency) {
        if (code == currency)
            return held;
    }
    return {};
}

QString chosenCurrency(const QStringList& currencies, const std::optional<QString>& pick) {
    if (pick && currencies.contains(*pick))
        return *pick;
    if (currencies.contains(u"CAD"_s))
        return u"CAD"_s;
    // The default serves an empty list; with EUR and USD listed and GBP picked, the result is EUR.
    return currencies.value(0, u"CAD"_s);
}

int monthKey(const QDate& day) {
    // One calendar reckoning, not one for the year and one for the month.
    int year = 0;
    int month = 0;
    day.getDate(&year, &month, nullptr);
    // Neighbouring months differ by one across a year's end too: December 2024 is 24299 and
    // January 2025 is 24300.
    return year * 12 + month - 1;
}

QList<BillingMonth> billingMonths(const MonthList& sums, int months, const QDate& today) {
    QList<BillingMonth> list;
    months = std::clamp(months, 0, maxMonths);
    // Counting from the first of the month keeps addMonths() from having to shorten a day such as
    // the 31st.
    const QDate current(today.year(), today.month(), 1);
    for (int i = 0; i < months; ++i) {
        // The newest sums sit at the end: for 6 months this reads indexes 6 to 11, dated from five
        // months back to the current one.
        const MonthSums& sum = sums[size_t(maxMonths - months + i)];
        list.append({current.addMonths(-(months - 1 - i)), sum.billed, sum.paid});
    }
    return list;
}

double barHeight(double amount, double scale) {
    if (scale <= 0)
        return 2;
    // An amount of 50 on a scale of 200 gives 27.5, while a zero amount keeps a stub 2 high.
    return std::clamp(amount / scale * 110, 2.0, 110.0);
}

int roundHalfAway(double value) {
    return int(std::round(value));
}

WorkCounts workCounts(PracticeController& controller) {
    PracticeIndex& index = PracticeIndex::of(controller);
    const QList<PracticeIndex::Entry>& works = index.entries(RecordKind::work);
    const int inProgress = index.statusSlot(RecordKind::work, u"InProgress"_s);
    WorkCounts counts;
    counts.total = int(works.size());
    for (const PracticeIndex::Entry& work : works) {
        // Complete is tested first, so a finished work is counted once whatever its status slot.
        if (work.complete)
            ++counts.done;
        else if (work.statusSlot == inProgress)
            ++counts.inProgress;
    }
    counts.ready = counts.total - counts.done - counts.inProgress;
    // Without works percent stays unset, which also avoids dividing by zero; 3 of 8 gives 37.5 and
    // so 38.
    if (counts.total > 0)
        counts.percent = roundHalfAway(double(counts.done) / counts.total * 100);
    return counts;
}

int activeClients(PracticeController& controller) {
    PracticeIndex& index = PracticeIndex::of(controller);
    const QList<PracticeIndex::Entry>& clients = index.entries(RecordKind::client);
    const int active = index.statusSlot(RecordKind::client, u"Active"_s);
    return int(std::count_if(clients.begin(), clients.end(), [&](const PracticeIndex::Entry& client) {
        return client.statusSlot == active;
    }));
}

namespace {

using Entry = PracticeIndex::Entry;

// Keeps the first `count` entries offered, by due key; ties keep the order of offering, which is
// the controller's.
class FirstByDue {
public:
    explicit FirstByDue(int count)
        : m_count(count) {}
    // The list stays sorted by due key. Once it is full, an entry tying with the last one is
    // refused, and upper_bound() puts other ties after the earlier ones. With a count of 2 and
    // keys 5, 3, 5, 4 it holds 5, then 3 and 5, refuses the second 5, and ends with 3 and 4.
    void offer(const Entry& entry) {
        if (m_kept.size() == m_count && (m_count == 0 || entry.dueKey >= m_kept.last()->dueKey))
            return;
        const auto at = std::upper_bound(m_kept.begin(), m_kept.end(), entry.dueKey,
                                         [](qint64 key, const Entry* kept) { return key < kept->dueKey; });
        m_kept.insert(at, &entry);
        if (m_kept.size() > m_count)
            m_kept.removeLast();
    }
    QList<PracticeRecord> records() const {
        QList<PracticeRecord> out;
        for (const Entry* entry : m_kept)
            out.append(entry->record);
        return out;
    }

private:
    qsizetype m_count;
    // These are pointers, not copies: the offered entries must stay where they are until records()
    // has copied from them.
    QList<const Entry*> m_kept;
};

} // namespace

QList<PracticeRecord> firstByDue(PracticeController& controller, RecordKind kind, bool complete, int count) {
    FirstByDue first(count);
    for (const Entry& entry : PracticeIndex::of(controller).entries(kind)) {
        if (complete ? entry.complete : entry.open)
            first.offer(entry);
    }
    return first.records();
}

QSet<QDate> openDueDays(PracticeController& controller) {
    QSet<QDate> days;
    for (const Entry& entry : PracticeIndex::of(controller).entries(RecordKind::task)) {
        if (entry.open && entry.dueDay)
            days.insert(*entry.dueDay);
    }
    return days;
}

FocusFigures focusFigures(PracticeController& controller, const QDate& today) {
    FocusFigures figures;
    QList<PracticeRecord> dueToday;
    FirstByDue upcoming(3);
    for (const Entry& entry : PracticeIndex::of(controller).entries(RecordKind::task)) {
        if (!entry.dueDay)
            continue;
        const bool isToday = *entry.dueDay == today;
        if (isToday)
            ++figures.todayTotal;
        if (!entry.open)
            continue;
        // Past days are not excluded, so overdue open tasks come first among these rows.
        upcoming.offer(entry);
        if (isToday) {
            ++figures.dueToday;
            if (dueToday.size() < 3)
                dueToday.append(entry.record);
        }
    }
    figures.today = figures.dueToday > 0;
    figures.rows = figures.today ? dueToday : upcoming.records();
    // The share of today's tasks no longer open: with 5 due and 2 still open it is 0.6.
    figures.ring =
        figures.todayTotal == 0 ? 0 : double(figures.todayTotal - figures.dueToday) / figures.todayTotal;
    return figures;
}

} // namespace app::dashboard
