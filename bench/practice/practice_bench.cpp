/*
 * Times how 10,000 records of each kind get from service pages into a controller, and from there
 * into a second controller as a window snapshot. The refresh benchmark loads the shared controller
 * from prepared JSON, and the two snapshot benchmarks read what it left there. It therefore has to
 * run first, which Qt Test's declaration order provides. One snapshot benchmark goes through the
 * window manager and the other applies the snapshot directly, so the gap between them is the cost
 * of crossing windows.
 */
#include <QApplication>
#include <QCborArray>
#include <QTest>

#include "bench/support/bench_support.h"
#include "core/api_client.h"
#include "data/secure_session_store.h"
#include "engine/engine.h"
#include "models/practice/practice_session.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"
#include "support/test_windows.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::FakeAnswer;

namespace {

// 200 pages of 50 make the 10,000 records per kind that the checks below expect.
constexpr int pagesPerKind = 200;
constexpr int pageSize = 50;

// One page of records shaped like the service's, with nested references.
QByteArray pageOf(RecordKind kind, int page) {
    // The count is the total over all pages, 10,000, not the 50 records in this one.
    QByteArray text = "{\"@odata.count\":" + QByteArray::number(pagesPerKind * pageSize) + ",\"value\":[";
    for (int i = 0; i < pageSize; ++i) {
        // Ids run on from page to page without gaps or repeats: page 2 starts at 2 * 50 + 0 + 1 =
        // 101, and the last page ends at 10,000.
        const int oid = page * pageSize + i + 1;
        const QByteArray id = QByteArray::number(oid);
        if (i)
            text += ',';
        // A new record kind needs its own case. Without one its pages would hold nothing but
        // commas, which is not valid JSON.
        switch (kind) {
        case RecordKind::client:
            text += "{\"Oid\":" + id + ",\"CompanyName\":\"Client " + id + " Ltd.\",\"Email\":\"office" + id +
                    "@example.com\",\"PhoneNumber\":\"+1 555 0100\","
                    "\"Status\":\"Active\",\"Currency\":{\"CurrencyName\":\"CAD\"},\"Contacts\":[]}";
            break;
        case RecordKind::work:
            // The nested client and task carry the work's own number, so both name records that
            // the other kinds' pages contain.
            text += "{\"Oid\":" + id + ",\"Title\":\"Year end " + id +
                    "\",\"Status\":\"InProgress\",\"DueDate\":\"2026-06-30T00:00:00Z\",\"Client\":{\"Oid\":" +
                    id + ",\"CompanyName\":\"Client " + id + " Ltd.\"},\"Tasks\":[{\"Oid\":" + id +
                    ",\"Status\":2,\"IsCompleted\":false}]}";
            break;
        case RecordKind::task:
            text +=
                "{\"Oid\":" + id + ",\"Subject\":\"Reconcile bank " + id +
                "\",\"Status\":2,\"IsCompleted\":false,\"Priority\":1,\"DueDate\":\"2026-05-15T00:00:00Z\","
                "\"Work\":{\"Oid\":" +
                id + ",\"Title\":\"Year end\",\"Client\":{\"Oid\":" + id +
                ",\"CompanyName\":\"Client\"}},\"AssignedTo\":{\"Oid\":\"u1\",\"UserName\":\"ann\"},"
                "\"Comments\":[]}";
            break;
        case RecordKind::invoice:
            text += "{\"Oid\":" + id + ",\"InvoiceNo\":" + id +
                    ",\"Status\":\"Sent\",\"GrandTotal\":1250.75,\"DueAmount\":1250.75,\"Client\":{\"Oid\":" +
                    id + ",\"CompanyName\":\"Client\"},\"Details\":[{\"Oid\":" + id +
                    ",\"Amount\":1100.0,\"Task\":{\"Oid\":" + id + "}}]}";
            break;
        }
    }
    return text + "]}";
}

} // namespace

// The members are declared in order of dependence: the sign-in state is made from the service's
// address and the storage, and the controller from the sign-in state. Destruction in reverse order
// then never leaves one without what it was built on.
class PracticeBench : public QObject {
    Q_OBJECT

private:
    testing::FakeService m_fake;
    testing::MemorySecureStorage m_storage;
    std::unique_ptr<AuthController> m_auth;
    std::unique_ptr<PracticeController> m_controller;
    // Bodies are built once in initTestCase(), so putting the JSON text together is not part of
    // the refresh figure.
    std::map<RecordKind, QList<QByteArray>> m_pages;

private Q_SLOTS:
    void initTestCase() {
        for (RecordKind kind : allRecordKinds) {
            for (int page = 0; page < pagesPerKind; ++page)
                m_pages[kind].append(pageOf(kind, page));
        }
        m_auth = std::make_unique<AuthController>(std::make_unique<ApiClient>(m_fake.origin()),
                                                  std::make_unique<SecureSessionStore>(m_storage));
        // The session is set before the controller is made, so the controller starts out signed
        // in.
        testing::run(m_auth->switchSession(PracticeSession(u"token"_s, u"u1"_s, u"ann"_s, u"Ann"_s, u"Lee"_s,
                                                           u"Practice"_s, u"Admin"_s, std::nullopt)));
        m_controller = std::make_unique<PracticeController>(*m_auth);
    }

    // Each pass clears the recorded requests and queues a full set of answers for the refresh that
    // follows. That queuing is inside the timed block and counts in the figure.
    void refresh() {
        QBENCHMARK {
            m_fake.clearRequests();
            for (const auto& [kind, pages] : m_pages) {
                // All pages of a kind are queued under the same path, so their order in the list
                // is the order in which they are queued.
                for (const QByteArray& body : pages)
                    m_fake.enqueue("GET", u"/api/odata/"_s + label(kind), FakeAnswer::json(200, body));
            }
            testing::run(m_controller->refresh());
        }
        // Checked once after the timing, against the state left by the last pass. A lost page
        // would show as a count short by 50.
        for (RecordKind kind : allRecordKinds)
            QCOMPARE(m_controller->records(kind).size(), pagesPerKind * pageSize);
        QVERIFY(m_controller->errors().empty());
    }

    void snapshotToAnotherWindow() {
        // Fails at once if refresh() has not filled the controller, for instance when this
        // benchmark is run by itself, instead of timing empty lists.
        QVERIFY(m_controller->tasks().size() == pagesPerKind * pageSize);
        testing::TestWindows windows([](engine::Engine&, QString&) { return true; });
        engine::Engine& main = windows.open();
        engine::Engine& client = windows.open(u"{\"type\":\"client\"}"_s);

        // The client window's own app: a demo sign-in state and a controller fed by snapshots.
        testing::MemorySecureStorage clientStorage;
        AuthController clientAuth(std::make_unique<ApiClient>(m_fake.origin()),
                                  std::make_unique<SecureSessionStore>(clientStorage));
        clientAuth.enterDemo();
        PracticeController clientController(clientAuth);
        // The handler holds clientController by reference, so no message may reach it once that
        // controller is gone.
        windows.manager().setMessageHandler(
            client, [&clientController](QString, engine::MethodCall call) -> QCoro::Task<QCborValue> {
                clientController.applyWindowSnapshot(call.arguments.toMap());
                // The answer is a bare null, so the records cross between windows in one direction
                // only.
                co_return QCborValue(nullptr);
            });

        // Building the snapshot is timed on every pass, along with sending and applying it.
        QBENCHMARK {
            const QCborMap snapshot = m_controller->windowSnapshot();
            testing::run(
                windows.manager().sendMessage(main, client.windowId(), u"snapshot"_s, QCborValue(snapshot)));
        }
        QCOMPARE(clientController.invoices().size(), pagesPerKind * pageSize);
        // Only the records are compared; the two controllers have different sign-in states, and
        // the other entries are left out.
        QCOMPARE(clientController.windowSnapshot().value(u"records"_s),
                 m_controller->windowSnapshot().value(u"records"_s));
    }

    // The same building and applying as above with no window manager or codec between, as the
    // figure to set the other against.
    void snapshotAndApplyAlone() {
        testing::MemorySecureStorage clientStorage;
        AuthController clientAuth(std::make_unique<ApiClient>(m_fake.origin()),
                                  std::make_unique<SecureSessionStore>(clientStorage));
        clientAuth.enterDemo();
        PracticeController clientController(clientAuth);
        QBENCHMARK {
            clientController.applyWindowSnapshot(m_controller->windowSnapshot());
        }
        QCOMPARE(clientController.works().size(), pagesPerKind * pageSize);
    }

    void cleanupTestCase() {
        // VmHWM is the high-water mark of the whole process, so it covers everything run before
        // this point and not one benchmark alone.
        qInfo("peak memory (VmHWM): %lld KiB", bench::peakMemoryKiB());
        // The controller goes first because it was built on the sign-in state.
        m_controller.reset();
        m_auth.reset();
    }
};

QP_BENCH_MAIN(PracticeBench)
#include "practice_bench.moc"
