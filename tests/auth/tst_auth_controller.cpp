/*
 * Drives an AuthController through sign-in, restore, switching, sign-out, demo mode and disposal,
 * with a scripted HTTP service on one side and in-memory secure storage on the other. A test that
 * needs saved sessions puts them into storage first, then runs initialize(), queues the service's
 * answer and calls the controller. Results are read from the live session, from the controller's
 * saved list and from storage through a new reader, because these can drift apart. Expiry is
 * judged against one pinned clock, so tokens and sessions are built relative to it.
 */
#include <QCborMap>
#include <QSignalSpy>
#include <QtTest>

#include "core/api_client.h"
#include "data/secure_session_store.h"
#include "models/practice/practice_session.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"

using namespace Qt::StringLiterals;
using app::AuthController;
using app::PracticeSession;
using app::SecureSessionStore;
using app::StoredSessions;
using testing::FakeAnswer;

namespace {

const QString signInPath = u"/api/Authentication/AuthenticateWithUserId"_s;
// Token and session expiry times are offsets from this moment, and the fixture pins the
// controller's clock to it. A test built on the wall clock could change its result near an expiry
// limit.
const QDateTime pinnedNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Builds three parts joined by dots, of which just the middle one carries data: base64url JSON
// without padding, holding the exp claim in seconds since the epoch. With 3600 the claim lies one
// hour after pinnedNow; a negative value gives a token that has already expired.
QByteArray tokenExpiringIn(qint64 seconds) {
    const QByteArray claims = "{\"exp\":" + QByteArray::number(pinnedNow.toSecsSinceEpoch() + seconds) + "}";
    return "h." + claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".s";
}

// The extra bytes go in unchanged between the token's closing quote and the closing brace, so a
// caller that adds members must start them with a comma.
FakeAnswer tokenAnswer(qint64 expiresIn = 3600, QByteArray extra = {}) {
    return FakeAnswer::json(200, "{\"Token\":\"" + tokenExpiringIn(expiresIn) + "\"" + extra + "}");
}

// The expiry inside the token and the expiry field come from the same offset, so the two cannot
// disagree about whether the session is still good.
PracticeSession session(const QString& company, const QString& user, qint64 expiresIn = 3600) {
    return PracticeSession(QString::fromLatin1(tokenExpiringIn(expiresIn)), {}, user, {}, {}, company, {},
                           pinnedNow.addSecs(expiresIn));
}

// Members are destroyed in reverse order, so auth goes first, while the service and the storage it
// works with still exist. Keep auth declared last.
struct Fixture {
    testing::FakeService service;
    testing::MemorySecureStorage storage;
    std::unique_ptr<AuthController> auth;

    Fixture() {
        auth = std::make_unique<AuthController>(std::make_unique<app::ApiClient>(service.origin()),
                                                std::make_unique<SecureSessionStore>(storage));
        // The clock has to be pinned before initialize() or signIn(), since both compare expiry
        // times with it.
        auth->services().clock.pin(pinnedNow);
    }

    // Writes the entry straight into storage, behind the controller's back. The controller learns
    // of it when initialize() runs, so call this first.
    void store(const StoredSessions& stored) {
        storage.entries.insert(SecureSessionStore::entryKey(), SecureSessionStore::encode(stored));
    }
    // Reads through a new store object, so the result is what was really written and not something
    // the controller still holds in memory.
    StoredSessions stored() {
        SecureSessionStore reader(storage);
        return testing::run(reader.read());
    }
    bool signIn(const QString& user, const QString& password, const QString& company, bool keep = true) {
        return testing::run(auth->signIn(user, password, company, keep));
    }
};

QStringList keys(const QList<PracticeSession>& sessions) {
    QStringList out;
    for (const auto& s : sessions)
        out.append(s.key());
    return out;
}

// Joins company and user with a NUL character, which keeps pairs such as "ab"+"c" and "a"+"bc"
// apart. The result must equal PracticeSession::key(), because restoresAtStart compares the two
// and stores this one as the active key.
QString key(const QString& company, const QString& user) {
    return company + QChar(u'\0') + user;
}

} // namespace

class AuthControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendsSignInRequest_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QByteArray>("body");
        // The user name and company are trimmed, but the password keeps its spaces, since they may
        // be part of it: " p w " is sent as typed.
        QTest::newRow("with company")
            << u"  Acme Books "_s
            << QByteArray(R"({"UserName":"ana","Password":" p w ","CompanyName":"Acme Books"})");
        // A company of nothing but spaces leaves CompanyName out of the body altogether instead of
        // sending an empty string.
        QTest::newRow("blank company") << u"   "_s << QByteArray(R"({"UserName":"ana","Password":" p w "})");
    }
    void sendsSignInRequest() {
        QFETCH(QString, company);
        QFETCH(QByteArray, body);
        Fixture f;
        f.service.enqueue("POST", signInPath, tokenAnswer());
        QSignalSpy changed(f.auth.get(), &AuthController::changed);
        QVERIFY(f.signIn(u" ana "_s, u" p w "_s, company));
        // A whole successful attempt gives exactly two notifications, so a lost or an added one
        // fails here.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(f.service.requests().size(), 1);
        const auto& request = f.service.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.body, body);
        QVERIFY(!request.header("Authorization"));
        QVERIFY(f.auth->session());
        // Without a company in the form or the answer, the session still needs a name to show, so
        // a fixed one takes its place.
        QCOMPARE(f.auth->session()->company(),
                 company.trimmed().isEmpty() ? u"My practice"_s : company.trimmed());
        QCOMPARE(f.auth->session()->username(), u"ana"_s);
        QVERIFY(!f.auth->signingIn());
        QVERIFY(!f.auth->error());
    }

    void reportsSignInFailures_data() {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("401") << FakeAnswer::json(401, R"({"message":"Bad credentials"})")
                             << u"The username, password, or company is incorrect. Please try again."_s;
        // The server's message is matched although it has spaces around it. It turns the usual 401
        // text about wrong credentials into advice to see the administrator.
        QTest::newRow("401 missing API user")
            << FakeAnswer::json(401, R"({"message":"  No administrative user with API access found. "})")
            << u"No user with API access was found. Please contact your administrator to enable API access "
               u"for an "
               u"administrative user."_s;
        QTest::newRow("500") << FakeAnswer::json(500, "")
                             << u"The practice server is temporarily unavailable. Please try again."_s;
        // Status 200 alone is not a sign-in: an answer without a token is a failure.
        QTest::newRow("no token")
            << FakeAnswer::json(200, R"({"UserName":"ana"})")
            << u"The server returned an unexpected sign-in response. Please contact your administrator."_s;
        // The bytes ff fe are not valid UTF-8, so this answer fails even though it has the shape
        // of a good one.
        QTest::newRow("undecodable text")
            << FakeAnswer::json(200, "{\"Token\":\"\xff\xfe\"}")
            << u"The server returned an unexpected sign-in response. Please contact your administrator."_s;
        // The token still has 29 seconds to run, yet it counts as expired. The controller keeps a
        // margin, so that a session does not start just before its token runs out.
        QTest::newRow("expired session")
            << tokenAnswer(29) << u"The server returned an expired session. Please try again."_s;
        QTest::newRow("invalid JSON")
            << FakeAnswer::json(200, "not json") << u"The server returned invalid JSON. Please try again."_s;
    }
    void reportsSignInFailures() {
        QFETCH(FakeAnswer, answer);
        QFETCH(QString, error);
        Fixture f;
        // An earlier session is restored first, so each failure has something it could damage. A
        // failed attempt for another user must leave both the active session and the saved list as
        // they were.
        const PracticeSession earlier = session(u"Acme"_s, u"bo"_s);
        f.store({{earlier}, earlier.key()});
        testing::run(f.auth->initialize());
        f.service.enqueue("POST", signInPath, answer);
        QVERIFY(!f.signIn(u"ana"_s, u"pw"_s, {}));
        QCOMPARE(f.auth->error(), std::optional<QString>(error));
        QVERIFY(!f.auth->signingIn());
        QCOMPARE(f.auth->session()->key(), earlier.key());
        QCOMPARE(keys(f.auth->savedSessions()), QStringList{earlier.key()});
        // The error goes with the next attempt.
        f.service.enqueue("POST", signInPath, tokenAnswer());
        QVERIFY(f.signIn(u"ana"_s, u"pw"_s, {}));
        QVERIFY(!f.auth->error());
    }

    void reportsUnreachableService() {
        testing::MemorySecureStorage storage;
        // The inner scope starts a service just to get a port number and then destroys it, so
        // nothing listens on that port when the controller connects.
        quint16 port;
        {
            testing::FakeService gone;
            port = gone.port();
        }
        AuthController auth(std::make_unique<app::ApiClient>(QUrl(u"http://127.0.0.1:%1/"_s.arg(port))),
                            std::make_unique<SecureSessionStore>(storage));
        QVERIFY(!testing::run(auth.signIn(u"ana"_s, u"pw"_s, {}, true)));
        QCOMPARE(auth.error(), std::optional<QString>(
                                   u"Unable to reach your practice. Check your connection and try again."_s));
    }

    void keepSignedInDecidesWhatIsSaved() {
        Fixture f;
        const PracticeSession other = session(u"Birch"_s, u"cy"_s);
        const PracticeSession same = session(u"Acme"_s, u"ana"_s);
        // The account about to sign in is stored first in the list and is not the active one, so
        // both a change of order and a change of active key can be seen.
        f.store({{same, other}, other.key()});
        testing::run(f.auth->initialize());

        f.service.enqueue("POST", signInPath, tokenAnswer());
        QVERIFY(f.signIn(u"ana"_s, u"pw"_s, u"Acme"_s, true));
        // Signing in again replaces the saved session with the same key and puts the new one at
        // the end: {same, other} becomes {other, same}, with no duplicate.
        QCOMPARE(keys(f.auth->savedSessions()), (QStringList{other.key(), same.key()}));
        QCOMPARE(keys(f.stored().sessions), (QStringList{other.key(), same.key()}));
        QCOMPARE(f.stored().activeKey, std::optional<QString>(same.key()));

        f.service.enqueue("POST", signInPath, tokenAnswer());
        // Signing in without keeping also removes the copy saved earlier for the same key. The
        // session itself stays active in memory, as the last check shows.
        QVERIFY(f.signIn(u"ana"_s, u"pw"_s, u"Acme"_s, false));
        QCOMPARE(keys(f.auth->savedSessions()), QStringList{other.key()});
        const StoredSessions stored = f.stored();
        QCOMPARE(keys(stored.sessions), QStringList{other.key()});
        // The active session is not saved, so no active key is stored.
        QVERIFY(!stored.activeKey);
        QCOMPARE(f.auth->session()->key(), same.key());
    }

    void restoresAtStart_data() {
        QTest::addColumn<int>("activeExpiresIn");
        QTest::addColumn<QString>("activeKey");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QString>("notice");
        const QString a = key(u"Acme"_s, u"ana"_s);
        const QString b = key(u"Birch"_s, u"bo"_s);
        QTest::newRow("active") << 3600 << a << true << QStringList{a, b} << QString();
        // An active key that matches no saved session restores nothing, but it is not an error:
        // both sessions stay and there is no notice.
        QTest::newRow("no match") << 3600 << key(u"Gone"_s, u"x"_s) << false << QStringList{a, b}
                                  << QString();
        // With 20 seconds left the active session falls within the expiry margin, so it is dropped
        // from memory and storage and the user is told why.
        QTest::newRow("expired active")
            << 20 << a << false << QStringList{b} << u"Your session has expired. Please sign in again."_s;
    }
    void restoresAtStart() {
        QFETCH(int, activeExpiresIn);
        QFETCH(QString, activeKey);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, saved);
        QFETCH(QString, notice);
        Fixture f;
        // The other session has expired too, but only the active one is tested at start.
        f.store(
            {{session(u"Acme"_s, u"ana"_s, activeExpiresIn), session(u"Birch"_s, u"bo"_s, -60)}, activeKey});
        // The spy is connected before the restore, which must report its whole result in a single
        // notification, whichever way it ends.
        QSignalSpy changed(f.auth.get(), &AuthController::changed);
        QVERIFY(f.auth->initializing());
        testing::run(f.auth->initialize());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!f.auth->initializing());
        QCOMPARE(bool(f.auth->session()), signedIn);
        QCOMPARE(keys(f.auth->savedSessions()), saved);
        QCOMPARE(keys(f.stored().sessions), saved);
        // A missing notice is compared as an empty string, so the rows can say "no notice" with
        // QString().
        QCOMPARE(f.auth->notice().value_or(QString()), notice);
    }

    void storeFailuresBecomeNotices() {
        const QString unavailable =
            u"Saved sessions are unavailable. You can still sign in for this session."_s;
        {
            Fixture f;
            // A failed read must still end the initializing state, or the app would wait for good.
            // It leaves an empty list, and sign-in goes on working.
            f.storage.failRead = true;
            testing::run(f.auth->initialize());
            QVERIFY(!f.auth->initializing());
            QCOMPARE(f.auth->notice(), std::optional<QString>(unavailable));
            QVERIFY(f.auth->savedSessions().isEmpty());
            f.service.enqueue("POST", signInPath, tokenAnswer());
            QVERIFY(f.signIn(u"ana"_s, u"pw"_s, {}));
        }
        {
            // The write that drops an expired active session fails.
            Fixture f;
            f.store({{session(u"Acme"_s, u"ana"_s, 10)}, key(u"Acme"_s, u"ana"_s)});
            // Dropping the one stored session leaves the list empty. Both kinds of change are made
            // to fail, so the test holds whether the store writes an empty list or removes the
            // entry.
            f.storage.failWrite = f.storage.failRemove = true;
            testing::run(f.auth->initialize());
            QCOMPARE(f.auth->notice(), std::optional<QString>(unavailable));
            QVERIFY(!f.auth->session());
        }
        {
            Fixture f;
            testing::run(f.auth->initialize());
            // Writing fails from here on, after a good restore, so the notice below comes from the
            // sign-in's save. A failed save does not undo the sign-in itself.
            f.storage.failWrite = true;
            f.service.enqueue("POST", signInPath, tokenAnswer());
            QVERIFY(f.signIn(u"ana"_s, u"pw"_s, {}));
            QVERIFY(f.auth->session());
            QCOMPARE(f.auth->notice(),
                     std::optional<QString>(u"You’re signed in. This device couldn’t save your session."_s));
            // Signing out must end the session even if storage can be neither written nor cleared.
            // The failure shows in the notice alone.
            f.storage.failRemove = true;
            testing::run(f.auth->signOut());
            QVERIFY(!f.auth->session());
            QCOMPARE(f.auth->notice(),
                     std::optional<QString>(u"The device couldn’t update saved sessions."_s));
        }
    }

    void secondSignInWhileOneRunsSendsNothing() {
        Fixture f;
        FakeAnswer slow = tokenAnswer();
        // The delay keeps the first request under way while the second attempt is made.
        slow.delay = std::chrono::milliseconds(150);
        f.service.enqueue("POST", signInPath, slow);
        // The task starts running when it is called, before anyone waits for it, so signingIn() is
        // already true on the next line. It is kept in a variable and finished further down.
        auto first = f.auth->signIn(u"ana"_s, u"pw"_s, {}, true);
        QVERIFY(f.auth->signingIn());
        QSignalSpy changed(f.auth.get(), &AuthController::changed);
        // The second attempt returns false at once, without a request or a notification, and does
        // not disturb the first. One answer is queued, and the first attempt still receives it.
        QVERIFY(!testing::run(f.auth->signIn(u"bo"_s, u"pw"_s, {}, true)));
        QCOMPARE(changed.count(), 0);
        QVERIFY(testing::run(std::move(first)));
        QCOMPARE(f.service.requests().size(), 1);
        QCOMPARE(f.auth->session()->username(), u"ana"_s);
    }

    void switchesAndSignsOut() {
        Fixture f;
        const PracticeSession ana = session(u"Acme"_s, u"ana"_s);
        const PracticeSession bo = session(u"Acme"_s, u"bo"_s);
        // With 25 seconds left this session is inside the expiry margin. It survives initialize(),
        // which tests the active session alone, and fails when someone switches to it.
        const PracticeSession late = session(u"Cedar"_s, u"cy"_s, 25);
        f.store({{ana, bo, late}, ana.key()});
        testing::run(f.auth->initialize());

        testing::run(f.auth->switchSession(bo));
        QCOMPARE(f.auth->session()->key(), bo.key());
        QCOMPARE(f.stored().activeKey, std::optional<QString>(bo.key()));

        // Switching to an expired session does not fall back to the previous one. It leaves nobody
        // signed in, removes the expired session from storage and names its company in the notice.
        testing::run(f.auth->switchSession(late));
        QVERIFY(!f.auth->session());
        QCOMPARE(f.auth->notice(), std::optional<QString>(u"Please sign in again to Cedar."_s));
        QCOMPARE(keys(f.stored().sessions), (QStringList{ana.key(), bo.key()}));

        testing::run(f.auth->switchSession(bo));
        // Passing true signs out with the expired-session notice. Just the active session, bo, is
        // removed; ana stays saved but is not made active, so no active key remains.
        testing::run(f.auth->signOut(true));
        QVERIFY(!f.auth->session());
        QCOMPARE(f.auth->notice(), std::optional<QString>(AuthController::expiredSessionNotice()));
        QCOMPARE(keys(f.stored().sessions), QStringList{ana.key()});
        QVERIFY(!f.stored().activeKey);
    }

    void demoModeLeavesStoreAlone() {
        Fixture f;
        const PracticeSession ana = session(u"Acme"_s, u"ana"_s);
        f.store({{ana}, ana.key()});
        testing::run(f.auth->initialize());
        // The raw stored text is compared, so a changed active key would be noticed as well as a
        // lost session.
        const QString before = f.storage.entries.value(SecureSessionStore::entryKey());
        f.auth->enterDemo();
        QVERIFY(f.auth->isDemo());
        QVERIFY(!f.auth->session());
        QCOMPARE(f.storage.entries.value(SecureSessionStore::entryKey()), before);
        f.service.enqueue("POST", signInPath, tokenAnswer());
        QVERIFY(f.signIn(u"bo"_s, u"pw"_s, u"Acme"_s));
        // A real sign-in ends demo mode, so the two states do not overlap.
        QVERIFY(!f.auth->isDemo());
    }

    void disposeClosesClientAndSilences() {
        Fixture f;
        QSignalSpy changed(f.auth.get(), &AuthController::changed);
        f.auth->dispose();
        // After dispose() a call that would normally change the state must not emit anything,
        // since listeners may be going away too.
        f.auth->enterDemo();
        QCOMPARE(changed.count(), 0);
        QVERIFY(f.auth->apiClient().isClosed());
    }
};

QTEST_GUILESS_MAIN(AuthControllerTest)
#include "tst_auth_controller.moc"
