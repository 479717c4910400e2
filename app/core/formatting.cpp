/*
 * Turns amounts, dates and names into the short texts the screens show. money picks a full or
 * compact figure from the absolute amount and puts sign and symbol in front. The date-time
 * overloads of the date texts reduce their value to its local day and hand it to the date
 * overloads, so both give the same wording. Missing values get a fixed text instead of an error.
 */
#include "core/formatting.h"

#include <cmath>

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace app {

const QLocale& usLocale() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

namespace {

// Takes a whole number that is not negative. A comma goes before a digit when the digits left,
// itself included, are a multiple of three: 1234567 gets one with six left and one with three
// left, giving 1,234,567.
QString grouped(double whole) {
    // Digits from an integer so large amounts keep every digit.
    QString digits = QString::number(whole, 'f', 0);
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits.at(i);
    }
    return out;
}

QString plainFigure(double absolute) {
    if (absolute == std::floor(absolute))
        return grouped(absolute);
    // Rounding to cents before splitting lets a carry reach the whole part: 1.999 becomes 200
    // cents, so 2 and 0, shown as 2.00.
    const double cents = std::round(absolute * 100.0);
    const double whole = std::floor(cents / 100.0);
    const int fraction = static_cast<int>(cents - whole * 100.0);
    return grouped(whole) + u'.' + QString::number(fraction).rightJustified(2, u'0');
}

// Three significant digits at least, no grouping: 12,500 gives "12.5K".
QString compactFigure(double absolute) {
    static const char16_t suffixes[] = {u'K', u'M', u'B', u'T'};
    // absolute must be above zero, as the logarithm of zero is not finite; money calls this only
    // from 10,000 up.
    int exponent = static_cast<int>(std::floor(std::log10(absolute)));
    // Round to three significant digits first; rounding may carry into the next magnitude.
    const double scale = std::pow(10.0, exponent - 2);
    double rounded = std::round(absolute / scale) * scale;
    // The exponent is taken again because of that carry: 999,950 rounds to 1,000,000, so 5 becomes
    // 6, the suffix goes from K to M, and the text is 1.00M.
    exponent = static_cast<int>(std::floor(std::log10(rounded)));
    // Capped at the last suffix, so amounts from a thousand trillion up stay in T with more
    // integer digits.
    int group = std::min(exponent / 3, 4);
    const double value = rounded / std::pow(1000.0, group);
    const int integerDigits = exponent - group * 3 + 1;
    const int decimals = std::max(0, 3 - integerDigits);
    QString text = QString::number(value, 'f', decimals);
    return group == 0 ? text : text + QChar(suffixes[group - 1]);
}

QDate localDay(const QDateTime& at) {
    return at.toLocalTime().date();
}

} // namespace

QString money(double amount, bool compact, const QString& currency) {
    // A sum that overflowed, or no number at all, has no figure to show.
    if (!std::isfinite(amount))
        amount = 0;
    const QString symbol = (currency == u"CAD"_s || currency == u"USD"_s) ? u"$"_s : currency + u' ';
    const double absolute = std::fabs(amount);
    const bool negative = amount < 0;
    const QString figure = (compact && absolute >= 10000.0) ? compactFigure(absolute) : plainFigure(absolute);
    return (negative ? u"-"_s : QString()) + symbol + figure;
}

QString shortDate(const std::optional<QDate>& date) {
    if (!date || !date->isValid())
        return u"No due date"_s;
    return usLocale().toString(*date, u"MMM d"_s);
}

QString shortDate(const std::optional<QDateTime>& date) {
    return date ? shortDate(std::optional<QDate>(localDay(*date))) : shortDate(std::optional<QDate>());
}

QString longDate(const std::optional<QDate>& date) {
    if (!date || !date->isValid())
        return u"Not set"_s;
    return usLocale().toString(*date, u"MMMM d, yyyy"_s);
}

QString longDate(const std::optional<QDateTime>& date) {
    return date ? longDate(std::optional<QDate>(localDay(*date))) : longDate(std::optional<QDate>());
}

QString relativeDue(const std::optional<QDate>& date, const QDate& today) {
    if (!date || !date->isValid())
        return u"No due date"_s;
    // Positive when the due date is still ahead.
    const qint64 days = today.daysTo(*date);
    if (days == 0)
        return u"Today"_s;
    if (days == 1)
        return u"Tomorrow"_s;
    if (days == -1)
        return u"Yesterday"_s;
    return shortDate(date);
}

QString relativeDue(const std::optional<QDateTime>& date, const QDate& today) {
    return date ? relativeDue(std::optional<QDate>(localDay(*date)), today)
                : relativeDue(std::optional<QDate>(), today);
}

bool sameDay(const QDateTime& a, const QDateTime& b) {
    return a.date() == b.date();
}

bool sameDay(const QDate& a, const QDate& b) {
    return a == b;
}

QString initials(const QString& name) {
    static const QRegularExpression spaces(u"\\s+"_s);
    QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    // Dropped before the words are counted, so "Salt & Pepper" gives SP and a lone "&" falls
    // through to P.
    words.removeAll(u"&"_s);
    if (words.isEmpty())
        return u"P"_s;
    // First character as a whole code point, so a name starting with an emoji stays readable.
    auto first = [](const QString& word) {
        // Empty parts were skipped above, so at(0) exists; a surrogate pair takes two QChars.
        return word.at(0).isHighSurrogate() && word.size() > 1 ? word.left(2) : word.left(1);
    };
    const QString letters =
        words.size() == 1 ? first(words.first()) : first(words.first()) + first(words.last());
    return letters.toUpper();
}

} // namespace app
