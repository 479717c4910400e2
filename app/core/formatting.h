#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QString>

class QLocale;

namespace app {

// English (United States): the screens' dates and times are written in it, whatever the system's.
const QLocale& usLocale();

// Money as the screens show it: "$" for CAD and USD, else the code and a space; a minus sign before
// the symbol; two decimals unless whole. Compact ("$12.5K") only from an absolute 10,000.
QString money(double amount, bool compact = false, const QString& currency = QStringLiteral("CAD"));

// "Mar 7"; none gives "No due date".
QString shortDate(const std::optional<QDate>& date);
QString shortDate(const std::optional<QDateTime>& date);
// "March 7, 2025"; none gives "Not set".
QString longDate(const std::optional<QDate>& date);
QString longDate(const std::optional<QDateTime>& date);
// "Today", "Tomorrow", "Yesterday", else shortDate; counted in calendar days from today (local).
QString relativeDue(const std::optional<QDate>& date, const QDate& today);
QString relativeDue(const std::optional<QDateTime>& date, const QDate& today);
// Same year, month and day, each read in its own time base.
bool sameDay(const QDateTime& a, const QDateTime& b);
bool sameDay(const QDate& a, const QDate& b);
// First letters of the first and last words, upper case; "&" is not a word; "P" when nothing is left.
QString initials(const QString& name);

} // namespace app
