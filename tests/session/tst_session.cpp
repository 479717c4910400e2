/*
 * Pins down how a sign-in answer becomes a PracticeSession and how a list of sessions is stored
 * and read back. The first half builds answers, often around a token whose middle part carries
 * claims, and checks which source wins for a field and when a session counts as expired. The
 * second half puts SecureSessionStore over an in-memory storage whose entries, counters and
 * failure flags the tests read or set. Expiry is judged against one fixed moment, so results do
 * not depend on the day of the run.
 */
#include <QCoro/QCoroTask>

#include <QCborArray>
#include <QCborMap>
#include <QtTest>

#include "core/api_exception.h"
#include "data/secure_session_store.h"
#include "models/practice/practice_session.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"

using namespace Qt::StringLiterals;
using app::PracticeSession;
using app::SecureSessionStore;
using app::StoredSessions;

namespace {

// Token parts use the URL alphabet without trailing equals signs. The result is pure ASCII, so
// reading it as Latin-1 loses nothing.
QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Only the middle part varies; the first and last are fixed text, so the tests do not depend on a
// real signature.
QString tokenWith(const QByteArray& claimsJson) {
    return u"eyJhbGciOiJIUzI1NiJ9."_s + base64Url(claimsJson) + u".sig"_s;
}

// Given in UTC so that its seconds since the epoch, 1772366400, are the same in every time zone.
const QDateTime pinnedNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Company and user vary because together they form the session key; the token has the three parts
// that a session needs.
PracticeSession sample(const QString& company, const QString& user,
                       std::optional<QDateTime> expires = std::nullopt) {
    return PracticeSession(u"h.p.s"_s, u"u-1"_s, user, u"Ana"_s, u"Lee"_s, company, u"Admin"_s, expires);
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusesTokensWithoutThreeParts_data() {
        QTest::addColumn<QCborValue>("answer");
        QTest::newRow("two parts") << QCborValue(QCborMap{{u"Token"_s, u"a.b"_s}});
        QTest::newRow("four parts") << QCborValue(QCborMap{{u"Token"_s, u"a.b.c.d"_s}});
        // The token name is in lower case here and capitalised in the rows above; both spellings
        // are read.
        QTest::newRow("blank") << QCborValue(QCborMap{{u"token"_s, u"   "_s}});
        QTest::newRow("missing") << QCborValue(QCborMap{{u"UserName"_s, u"ana"_s}});
        QTest::newRow("null") << QCborValue(QCborValue::Null);
    }
    void refusesTokensWithoutThreeParts() {
        QFETCH(QCborValue, answer);
        try {
            PracticeSession::fromAuthentication(answer, {}, u"ana"_s);
            QFAIL("accepted");
        } catch (const app::FormatError& e) {
            QCOMPARE(e.message(), u"The server did not return a valid session."_s);
        }
    }

    void acceptsUnreadableClaimsAndBareToken() {
        // A bare text answer is the token; a middle part that is not Base64 JSON gives no claims.
        const PracticeSession s =
            PracticeSession::fromAuthentication(QCborValue(u" x.%%%.y "_s), {}, u"ana@firm.ca"_s);
        QCOMPARE(s.token(), u"x.%%%.y"_s);
        QVERIFY(!s.expiresAt());
        QVERIFY(!s.isExpired(pinnedNow));
        QCOMPARE(s.username(), u"ana@firm.ca"_s);
        QCOMPARE(s.company(), u"My practice"_s);
        QCOMPARE(s.greetingName(), u"ana"_s);
        QCOMPARE(s.displayName(), u"ana@firm.ca"_s);
    }

    void readsAnswerMembersBeforeClaims() {
        QCborMap answer;
        answer.insert(
            u"token"_s,
            tokenWith(R"({"sub":"claim-id","userName":"claimed","given_name":"Cla",)"
                      R"("family_name":"Im","companyName":"Claim Co","role":"Staff","exp":"1772366500"})"));
        // A null member counts as absent, so the user name comes from the claim "claimed", which
        // in turn goes before the typed name.
        answer.insert(u"UserName"_s, QCborValue(QCborValue::Null));
        // A number is accepted in a sign-in answer and becomes the text "42", ahead of the "sub"
        // claim.
        answer.insert(u"UserId"_s, 42);
        answer.insert(u"lastName"_s, u"Member"_s);
        const PracticeSession s = PracticeSession::fromAuthentication(answer, {}, u"typed"_s);
        QCOMPARE(s.userId(), u"42"_s);
        QCOMPARE(s.username(), u"claimed"_s);
        QCOMPARE(s.firstName(), u"Cla"_s);
        QCOMPARE(s.lastName(), u"Member"_s);
        QCOMPARE(s.company(), u"Claim Co"_s);
        QCOMPARE(s.role(), u"Staff"_s);
        // The claim holds the expiry as text, not as a number, and is still read: 1772366500 is
        // 100 seconds after the pinned moment.
        QCOMPARE(s.expiresAt(), QDateTime::fromSecsSinceEpoch(1772366500, Qt::UTC));
        QCOMPARE(s.displayName(), u"Cla Member"_s);
        // The key is company, a zero character, then user name. The separator keeps pairs such as
        // "ab" with "c" and "a" with "bc" apart.
        QCOMPARE(s.key(), u"Claim Co"_s + QChar(u'\0') + u"claimed"_s);
    }

    void companyPrecedence_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answerCompany");
        QTest::addColumn<QString>("claimCompany");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typed wins over answer")
            << u"Typed Co"_s << u"Answer Co"_s << u"Claim Co"_s << u"Typed Co"_s;
        QTest::newRow("answer before claim")
            << QString() << u"Answer Co"_s << u"Claim Co"_s << u"Answer Co"_s;
        QTest::newRow("claim") << QString() << QString() << u"Claim Co"_s << u"Claim Co"_s;
        QTest::newRow("none") << QString() << QString() << QString() << u"My practice"_s;
    }
    void companyPrecedence() {
        QFETCH(QString, typed);
        QFETCH(QString, answerCompany);
        QFETCH(QString, claimCompany);
        QFETCH(QString, expected);
        // An empty column means that the source is absent: the claims become an empty object, and
        // the answer gets no company member at all.
        const QByteArray claims =
            claimCompany.isEmpty() ? QByteArray("{}") : "{\"companyName\":\"" + claimCompany.toUtf8() + "\"}";
        QCborMap answer;
        answer.insert(u"Token"_s, tokenWith(claims));
        if (!answerCompany.isEmpty())
            answer.insert(u"CompanyName"_s, answerCompany);
        QCOMPARE(PracticeSession::fromAuthentication(answer, typed, u"ana"_s).company(), expected);
    }

    // The rows sit on either side of a 30 second margin: a session with 29 seconds left already
    // counts as expired, one with 31 does not. Exactly 30 is not covered.
    void expiryMargin_data() {
        QTest::addColumn<int>("secondsAhead");
        QTest::addColumn<bool>("expired");
        QTest::newRow("29 s") << 29 << true;
        QTest::newRow("31 s") << 31 << false;
        QTest::newRow("past") << -5 << true;
    }
    void expiryMargin() {
        QFETCH(int, secondsAhead);
        QFETCH(bool, expired);
        const qint64 exp = pinnedNow.toSecsSinceEpoch() + secondsAhead;
        // A fraction is dropped.
        const QByteArray claims = "{\"exp\":" + QByteArray::number(exp) + ".9}";
        const PracticeSession s =
            PracticeSession::fromAuthentication(QCborMap{{u"Token"_s, tokenWith(claims)}}, {}, u"a"_s);
        QCOMPARE(s.isExpired(pinnedNow), expired);
    }

    void storedSessionReadRules() {
        // Starts from a valid stored session and damages optional members. An unreadable date
        // means no expiry, a missing company gives the default, and a null role becomes empty
        // text.
        QCborMap map = sample(u"Acme"_s, u"ana"_s).toJson();
        map.insert(u"expiresAt"_s, u"not a date"_s);
        map.remove(u"company"_s);
        map.insert(u"role"_s, QCborValue(QCborValue::Null));
        const PracticeSession s = PracticeSession::fromJson(map);
        QVERIFY(!s.expiresAt());
        QVERIFY(!s.isExpired(pinnedNow));
        QCOMPARE(s.company(), u"My practice"_s);
        QCOMPARE(s.role(), QString());

        // Stored sessions are read more strictly than sign-in answers: a numeric user id is
        // refused here, though 42 is accepted there.
        map.insert(u"userId"_s, 7);
        QVERIFY_THROWS_EXCEPTION(app::FormatError, PracticeSession::fromJson(map));
    }

    void writesStoredTextExactly() {
        testing::MemorySecureStorage storage;
        SecureSessionStore store(storage);
        // The 123 milliseconds show that the stored text keeps fractions of a second.
        const QDateTime expires(QDate(2026, 3, 2), QTime(8, 30, 5, 123), Qt::UTC);
        StoredSessions stored{{sample(u"Acme"_s, u"ana"_s, expires), sample(u"Birch"_s, u"bo"_s)},
                              sample(u"Acme"_s, u"ana"_s).key()};
        testing::run(store.write(stored));
        const QString expected =
            uR"({"sessions":[{"token":"h.p.s","userId":"u-1","username":"ana","firstName":"Ana","lastName":"Lee",)"
            uR"("company":"Acme","role":"Admin","expiresAt":"2026-03-02T08:30:05.123Z"},)"
            uR"({"token":"h.p.s","userId":"u-1","username":"bo","firstName":"Ana","lastName":"Lee",)"
            uR"("company":"Birch","role":"Admin","expiresAt":null}],"activeKey":"Acme\u0000ana"})"_s;
        // The entry name is spelled out instead of taken from entryKey(), so that a changed name,
        // which would orphan sessions already stored, fails here.
        QCOMPARE(storage.entries.value(u"quennifold.practice.sessions.v1"_s), expected);

        const StoredSessions back = testing::run(store.read());
        QCOMPARE(back.sessions.size(), 2);
        QCOMPARE(back.sessions.at(0).expiresAt(), expires);
        QCOMPARE(back.sessions.at(1).company(), u"Birch"_s);
        QCOMPARE(back.activeKey, stored.activeKey);
    }

    void deletesMalformedValueWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("not json") << u"{sessions"_s;
        QTest::newRow("not an object") << u"[]"_s;
        // The first session is valid, yet it is dropped with the bad one: one broken session
        // discards the whole value.
        QTest::newRow("session without token")
            << uR"({"sessions":[{"token":"a.b.c","username":"ok"},{"username":"no token"}],"activeKey":null})"_s;
        QTest::newRow("session not an object") << uR"({"sessions":[1],"activeKey":null})"_s;
        QTest::newRow("sessions not a list") << uR"({"sessions":{},"activeKey":null})"_s;
        QTest::newRow("active key a number") << uR"({"sessions":[],"activeKey":3})"_s;
        QTest::newRow("active key missing") << uR"({"sessions":[]})"_s;
    }
    void deletesMalformedValueWhole() {
        QFETCH(QString, text);
        testing::MemorySecureStorage storage;
        storage.entries.insert(SecureSessionStore::entryKey(), text);
        SecureSessionStore store(storage);
        const StoredSessions read = testing::run(store.read());
        QVERIFY(read.sessions.isEmpty());
        QVERIFY(!read.activeKey);
        // Reading does the clean-up itself: it returns an empty result and removes the entry
        // exactly once.
        QVERIFY(storage.entries.isEmpty());
        QCOMPARE(storage.removes, 1);
    }

    void emptyListDeletesEntry() {
        testing::MemorySecureStorage storage;
        storage.entries.insert(SecureSessionStore::entryKey(), u"{}"_s);
        SecureSessionStore store(storage);
        // An active key without sessions is not worth an entry, so the write turns into a removal
        // and the write counter stays at 0. Reading afterwards gives an empty list, not a failure.
        testing::run(store.write(StoredSessions{{}, u"Acme"_s}));
        QVERIFY(storage.entries.isEmpty());
        QCOMPARE(storage.writes, 0);
        QVERIFY(testing::run(store.read()).sessions.isEmpty());
    }

    void passesStoreFailuresOn() {
        testing::MemorySecureStorage storage;
        SecureSessionStore store(storage);
        storage.failRead = true;
        QVERIFY_THROWS_EXCEPTION(plugins::SecureStorageError, testing::run(store.read()));
        storage.failRead = false;
        // Malformed text makes the read try to remove the entry, so a failed removal reaches the
        // caller through read().
        storage.entries.insert(SecureSessionStore::entryKey(), u"garbage"_s);
        storage.failRemove = true;
        QVERIFY_THROWS_EXCEPTION(plugins::SecureStorageError, testing::run(store.read()));
        // The list must hold a session here: an empty one would take the removal path, where
        // failRemove is still set, and would throw without testing the write.
        storage.failWrite = true;
        QVERIFY_THROWS_EXCEPTION(plugins::SecureStorageError,
                                 testing::run(store.write(StoredSessions{{sample(u"A"_s, u"a"_s)}, {}})));
    }
};

QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
