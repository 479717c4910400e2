#pragma once

#include <array>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"

namespace app {

class PracticeController;

// Values the lists derive from the controller's records (search texts, sort keys, outstanding
// balances, counts per client), built once for each change of a held list instead of once per
// row, keystroke or comparison. One per controller, a child of it; each kind is rebuilt on first
// use after the controller replaced that kind's list, an entry whose record is still on the tree
// read before kept as it was read.
class PracticeIndex : public QObject {
    Q_OBJECT

public:
    struct Entry {
        PracticeRecord record{RecordKind::client, {}};
        // Built on first need (searchable()): most rebuilds never search or sort by name.
        QString searchText;
        QString titleKey;
        // Milliseconds since the epoch; a missing or unreadable due date counts as 1 January 9999.
        qint64 dueKey = 0;
        std::optional<QDate> dueDay;
        bool open = false;
        bool complete = false;
        QString status;
        // Clients and invoices only, read on first need (withAmounts()).
        QString currency;
        // Positions of status and currency in statusNames() and currencyNames() of the kind, so a
        // pass over many entries compares numbers.
        int statusSlot = 0;
        int currencySlot = 0;
        // Invoices only, read on first need (withAmounts()): the local day of "Date" and the amounts.
        std::optional<QDate> issueDay;
        double dueAmount = 0;
        double grandTotal = 0;
        double receivedPayment = 0;
        // Which of the parts read on first need this entry holds.
        bool textsRead = false;
        bool amountsRead = false;
    };

    // What a collection page lists: its kind, search text as typed, pill and sort.
    struct Query {
        RecordKind kind = RecordKind::client;
        QString query;
        int filter = 0;
        bool sortByName = false;
        std::optional<QString> sortCurrency;
        // The current local calendar day, for the "Due today" pill.
        QDate today;
    };

    // The index of the controller, created on first use.
    static PracticeIndex& of(PracticeController& controller);

    const QList<Entry>& entries(RecordKind kind);
    // The entries with their search texts and title keys.
    const QList<Entry>& searchable(RecordKind kind);
    // The entries with their currencies and, for invoices, issue days and amounts.
    const QList<Entry>& withAmounts(RecordKind kind);
    // The distinct statuses and currencies of the kind's entries, in order of first appearance.
    const QStringList& statusNames(RecordKind kind);
    const QStringList& currencyNames(RecordKind kind);
    // The slot of a status in statusNames(kind), -1 when no entry has it.
    int statusSlot(RecordKind kind, const QString& status);
    // The rows of a collection page, in display order.
    QList<PracticeRecord> rows(const Query& query);
    // Whether a record passes a pill's rule.
    bool passes(RecordKind kind, int filter, const Entry& entry, const QDate& today);

    // Currency to amount in order of first appearance, as the controller's clientOutstandingBalances.
    QList<std::pair<QString, double>> balances(const QString& clientId);
    // The most currencies any of the clients owes in, at least 1.
    qsizetype mostCurrencies(const QList<PracticeRecord>& clients);
    int openWorks(const QString& clientId);
    int unpaidInvoices(const QString& clientId);
    // Every currency of the held clients and invoices (none counts as "CAD"), once, ascending.
    QStringList currencies();

private:
    explicit PracticeIndex(PracticeController& controller);

    // Each distinct date text is read once while the local time zone stays: reading one into local
    // time costs a look at the time zone, and a practice's records share few dates. Keeps the texts
    // of the last two rebuilds.
    class DateReader {
    public:
        struct Read {
            std::optional<QDateTime> at;
            qint64 key = 0;
        };
        const Read& read(const QString& text);
        // Starts a rebuild; forgets everything when the zone is another.
        void start(bool sameZone);

    private:
        QHash<QString, Read> m_current;
        QHash<QString, Read> m_previous;
    };

    struct KindCache {
        QList<PracticeRecord> source;
        QList<Entry> entries;
        bool built = false;
        bool textsBuilt = false;
        bool amountsBuilt = false;
        QStringList statuses;
        QStringList currencies;
        // Counts the rebuilds, so derived figures know when to follow.
        quint64 generation = 0;
        // Display orders by sort mode, as positions in entries.
        QHash<QString, QList<qsizetype>> orders;
        DateReader dates;
        // The local time zone the entries' days were read in.
        QByteArray zone;
    };
    struct ClientFigures {
        QList<std::pair<QString, qint64>> cents;
        int openWorks = 0;
        int unpaidInvoices = 0;
    };

    // Rebuilds the kind when the controller holds another list for it; true when it did.
    bool refresh(RecordKind kind, bool amounts = false);
    static void readAmounts(RecordKind kind, Entry& entry, DateReader& dates);
    void refreshFigures();
    const QList<qsizetype>& order(RecordKind kind, bool byName, const std::optional<QString>& currency);
    double amountOwed(const QString& clientId, const QString& currency);

    PracticeController& m_controller;
    std::array<KindCache, 4> m_kinds;
    QHash<QString, ClientFigures> m_figures;
    QStringList m_currencies;
    qsizetype m_mostCurrencies = 1;
    // The generations of the kinds the figures were built from.
    std::array<quint64, 4> m_figuresFrom{};
    bool m_figuresBuilt = false;
};

} // namespace app
