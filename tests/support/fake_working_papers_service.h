#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "support/fake_service.h"

namespace testing {

// The practice service's working papers entity sets ("/api/odata/<EntitySet>") on a fake service,
// held in memory. Lists take exactly the filters, expansions and orders the repository sends (any
// other filter is answered 400) with $top/$skip/$count and next links; POST answers the row (201)
// or an empty body with a created-entity header; PATCH merges fields and links (null clears);
// DELETE removes. The bearer token is checked. Faults are set per test below.
class FakeWorkingPapersService {
public:
    explicit FakeWorkingPapersService(FakeService& http, QString token = QStringLiteral("tok"));

    // ---- Rows ------------------------------------------------------------------------------------

    // Adds a row to a set (its "Oid" given or the next free one) and returns its key. Fields named
    // "<Navigation>@odata.bind" become links, as when the service receives them.
    qint64 add(const QString& entitySet, QCborMap fields);
    // A row as stored (its fields with "Oid", links as their link texts under "<Navigation>@link"),
    // or empty when absent.
    QCborMap row(const QString& entitySet, qint64 key) const;
    QList<qint64> keys(const QString& entitySet) const;
    // The link text of a row's navigation ("WorkingPapers(12)"), or empty.
    QString link(const QString& entitySet, qint64 key, const QString& navigation) const;
    void setLink(const QString& entitySet, qint64 key, const QString& navigation, const QString& linkText);

    // ---- Scenario builder --------------------------------------------------------------------------

    // An annual file of the client with its lead sheet; the file's key.
    qint64 addFile(const QString& clientKey, const QString& yearEnd = QStringLiteral("2024-12-31T00:00:00Z"),
                   std::optional<qint64> prior = std::nullopt);
    qint64 leadSheetOf(qint64 file) const;
    // Amounts in cents, sent back as JSON numbers.
    qint64 addEntry(qint64 file, const QString& code, qint64 debitCents, qint64 creditCents,
                    const QString& name = {});
    qint64 addItem(qint64 file, const QString& reference, std::optional<qint64> parent = std::nullopt,
                   const QString& type = QStringLiteral("Account"));
    qint64 addClassification(const QString& groupCode, const QString& accountName = QStringLiteral("Cash"));
    qint64 addMapping(qint64 file, qint64 entry, qint64 classification,
                      std::optional<qint64> item = std::nullopt);
    qint64 addJournal(qint64 file, const QString& reference, const QString& date,
                      const QString& status = QStringLiteral("Posted"));
    qint64 addLine(qint64 journal, std::optional<qint64> account, qint64 debitCents, qint64 creditCents);

    // What scenario() built.
    struct Scenario {
        QString client;
        qint64 file = 0;
        qint64 leadSheet = 0;
        std::optional<qint64> prior;
        QList<qint64> entries;
        QList<qint64> items;
        QList<qint64> classifications;
        QList<qint64> mappings;
        QList<qint64> journals;
        QList<qint64> lines;
    };
    struct ScenarioShape {
        int entries = 3;
        // A tree of this many items: item i (from 1) hangs under item (i - 1) / branching.
        int items = 0;
        int branching = 3;
        // Entry i is mapped to item i % items (to none when there are no items).
        int mappings = 0;
        // Posted journals of two balanced lines each over consecutive entries.
        int journals = 0;
        // A prior year with the same account codes (and one more of its own).
        bool prior = false;
        QString client = QStringLiteral("00000000-0000-4000-8000-0000000000c1");
    };
    // A whole annual file for the later tests and benchmarks.
    Scenario scenario(const ScenarioShape& shape);
    Scenario scenario() { return scenario(ScenarioShape()); }

    // ---- Faults on demand ------------------------------------------------------------------------

    enum class NextLinks { none, skip, skipToken, backToFirst };
    // Pages carry a next link: none (the client pages by count), "$skip", "$skiptoken" (with a
    // token that needs encoding), or one that always leads back to the second page.
    NextLinks nextLinks = NextLinks::none;
    enum class PageFault { none, skip, repeat, overlap };
    // Every page after the first: starts one page later, repeats the page before, or starts one
    // row early.
    PageFault pageFault = PageFault::none;
    // Pages starting at this offset or later answer no rows (the count still promises them).
    std::optional<int> emptyFrom;
    bool dropCount = false;
    // Rows answered with their "Oid" as text.
    bool keysAsText = false;
    // The n-th write (POST, PATCH or DELETE, counted from 1) fails with this status.
    void failWrite(int n, int status, const QString& message = QStringLiteral("The service refused."));
    enum class Created { row, entityId, location, empty };
    Created created = Created::row;
    std::chrono::milliseconds delay = std::chrono::milliseconds(0);
    // Requests to this set (all sets when empty) are never answered.
    std::optional<QString> neverAnswer;

    // ---- What arrived ----------------------------------------------------------------------------

    // "METHOD /path?query" with the query decoded.
    QStringList log() const;
    // Only the writes.
    QStringList writes() const;
    // The raw JSON body of the write at this index among the writes.
    QByteArray writeBody(qsizetype index) const;
    int writeCount() const { return m_writes; }

    static QString guid(int number);

private:
    struct Row {
        QCborMap fields;
        QMap<QString, QString> links;
    };

    FakeAnswer answer(const RecordedRequest& request);
    FakeAnswer list(const QString& set, const QMap<QString, QString>& query, const RecordedRequest& request);
    FakeAnswer write(const QString& set, std::optional<qint64> key, const RecordedRequest& request);
    QCborMap rowJson(const QString& set, qint64 key, const QString& expand) const;
    QCborValue expanded(const QString& linkText, const QStringList& select) const;
    bool matches(const QString& set, const Row& row, const QString& filter) const;
    const Row* find(const QString& set, qint64 key) const;

    FakeService& m_http;
    QString m_token;
    QHash<QString, QMap<qint64, Row>> m_sets;
    qint64 m_nextKey = 1;
    int m_writes = 0;
    QHash<int, std::pair<int, QString>> m_failingWrites;
};

} // namespace testing
