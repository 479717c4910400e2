#include "ui/dashboard/dashboard_figures.h"

#include <algorithm>
#include <cmath>

#include <QSet>

#include "state/practice_controller.h"
#include "state/practice_index.h"

using namespace Qt::StringLiterals;

namespace app::dashboard {

QStringList currencies(const QList<PracticeRecord>& invoices) {
    QSet<QString> seen;
    for (const PracticeRecord& invoice : invoices)
        seen.insert(invoice.currency());
    QStringList list(seen.begin(), seen.end());
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    if (list.isEmpty())
        list << u"CAD"_s;
    return list;
}

QString chosenCurrency(const QStringList& currencies, const std::optional<QString>& pick) {
    if (pick && currencies.contains(*pick))
        return *pick;
    if (currencies.contains(u"CAD"_s))
        return u"CAD"_s;
    return currencies.value(0, u"CAD"_s);
}

Outstanding outstanding(const QList<PracticeRecord>& invoices, const QString& currency) {
    Outstanding result;
    for (const PracticeRecord& invoice : invoices) {
        if (invoice.status() == u"Draft"_s || invoice.currency() != currency)
            continue;
        const double due = invoice.number(u"DueAmount"_s);
        if (due > 0) {
            result.sum += due;
            ++result.count;
        }
    }
    return result;
}

QList<BillingMonth> billingMonths(const QList<PracticeRecord>& invoices, const QString& currency, int months,
                                  const QDate& today) {
    QList<BillingMonth> list;
    const QDate current(today.year(), today.month(), 1);
    for (int i = 0; i < months; ++i)
        list.append({current.addMonths(-(months - 1 - i)), 0, 0});
    if (list.isEmpty())
        return list;
    const int first = list.first().month.year() * 12 + list.first().month.month() - 1;
    for (const PracticeRecord& invoice : invoices) {
        if (invoice.status() == u"Draft"_s || invoice.currency() != currency)
            continue;
        const auto issued = invoice.date(u"Date"_s);
        if (!issued)
            continue;
        const int index = issued->date().year() * 12 + issued->date().month() - 1 - first;
        if (index < 0 || index >= months)
            continue;
        list[index].billed += invoice.number(u"GrandTotal"_s);
        list[index].paid += invoice.number(u"ReceivedPayment"_s);
    }
    return list;
}

double barHeight(double amount, double scale) {
    if (scale <= 0)
        return 2;
    return std::clamp(amount / scale * 110, 2.0, 110.0);
}

int roundHalfAway(double value) {
    return int(std::round(value));
}

WorkCounts workCounts(const QList<PracticeRecord>& works) {
    WorkCounts counts;
    counts.total = int(works.size());
    for (const PracticeRecord& work : works) {
        if (work.isComplete())
            ++counts.done;
        else if (work.status() == u"InProgress"_s)
            ++counts.inProgress;
    }
    counts.ready = counts.total - counts.done - counts.inProgress;
    if (counts.total > 0)
        counts.percent = roundHalfAway(double(counts.done) / counts.total * 100);
    return counts;
}

namespace {

using Entry = PracticeIndex::Entry;

// The first `count` entries by due key; ties keep the controller's order.
QList<const Entry*> firstEntries(QList<const Entry*> entries, int count) {
    const auto earlier = [](const Entry* a, const Entry* b) {
        return a->dueKey != b->dueKey ? a->dueKey < b->dueKey : a < b;
    };
    const auto end = entries.begin() + std::min<qsizetype>(count, entries.size());
    std::partial_sort(entries.begin(), end, entries.end(), earlier);
    entries.resize(end - entries.begin());
    return entries;
}

} // namespace

QList<PracticeRecord> firstByDue(PracticeController& controller, RecordKind kind, bool complete, int count) {
    QList<const Entry*> kept;
    for (const Entry& entry : PracticeIndex::of(controller).entries(kind)) {
        if (complete ? entry.complete : entry.open)
            kept.append(&entry);
    }
    QList<PracticeRecord> records;
    for (const Entry* entry : firstEntries(std::move(kept), count))
        records.append(entry->record);
    return records;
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
    QList<const Entry*> dated;
    for (const Entry& entry : PracticeIndex::of(controller).entries(RecordKind::task)) {
        if (!entry.dueDay)
            continue;
        const bool isToday = *entry.dueDay == today;
        if (isToday)
            ++figures.todayTotal;
        if (!entry.open)
            continue;
        dated.append(&entry);
        if (isToday) {
            ++figures.dueToday;
            if (dueToday.size() < 3)
                dueToday.append(entry.record);
        }
    }
    figures.today = figures.dueToday > 0;
    if (figures.today) {
        figures.rows = dueToday;
    } else {
        for (const Entry* entry : firstEntries(std::move(dated), 3))
            figures.rows.append(entry->record);
    }
    figures.ring =
        figures.todayTotal == 0 ? 0 : double(figures.todayTotal - figures.dueToday) / figures.todayTotal;
    return figures;
}

} // namespace app::dashboard
