/*
 * Checks that one set of services never leaks into another when a process holds several
 * controllers or engines. The tests give two sets different gate checks, gateways and pinned
 * clocks, send both sides the same kinds of request, and tell the sides apart by answer, refusal
 * or sync time. The engine test repeats this with the services that the entry point makes at
 * start. The last test varies the two time limits and looks at which one ends a request. Services
 * built here are filled before the fixture that uses them.
 */
#include <chrono>
#include <stdexcept>

#include <QTest>

#include "core/api_client.h"
#include "engine/engine.h"
#include "models/accounting/accounting_api_exception.h"
#include "state/app_services.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "support/stub_accounting_gateway.h"
#include "support/test_windows.h"
#include "ui/shell/practice_shell.h"
#include "ui/tessaline.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::FakeAnswer;
using testing::PracticeFixture;
using Mode = PracticeFixture::Mode;

namespace {

// Allows e-mail requests under one folder only.
std::shared_ptr<AppServices> servicesAllowingEmailUnder(const QString& folder) {
    auto services = std::make_shared<AppServices>();
    // A check refuses by throwing and allows by returning. The folder is captured by value because
    // the check outlives this call. The closing slash matters: with "First",
    // /api/Email/First/Inbox passes but /api/Email/FirstOther/Inbox does not.
    services->gateChecks.setEmailCheck([folder](const QString&, const QString& path) {
        if (!path.startsWith(u"/api/Email/"_s + folder + u'/'))
            throw ApiException(u"This email operation is not available."_s);
    });
    return services;
}

} // namespace

// The app's entry point, compiled into this test.
extern "C" bool qp_app_main(engine::Engine* engine, QString* failure);

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. The class has no fields, so nothing is carried from one slot to the next.
class AppServicesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two controllers side by side, each over its own services: neither sees the other's gate list,
    // gateway factory or clock.
    void twoControllersKeepTheirOwnServices() {
        auto firstServices = servicesAllowingEmailUnder(u"First"_s);
        auto secondServices = servicesAllowingEmailUnder(u"Second"_s);
        // Each gateway answers with its own side's name, so the text that comes back shows which
        // factory built it. The empty tax slips check lets every path through.
        for (const auto& [services, name] :
             {std::pair{firstServices, u"first"_s}, std::pair{secondServices, u"second"_s}}) {
            services->gateChecks.setTaxSlipsCheck([](const QString&, const QString&, bool) {});
            auto gateway = std::make_shared<testing::GatewayScript>();
            gateway->taxSlipsAnswer = QCborValue(name);
            services->accountingGatewayFactory = testing::StubAccountingGateway::factory(gateway);
        }
        // The two moments differ, so a clock shared by both sides would show the second pin on the
        // first side too.
        firstServices->clock.pin(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        secondServices->clock.pin(QDateTime(QDate(2031, 7, 9), QTime(18, 30)));

        PracticeFixture first(Mode::signedIn, firstServices);
        PracticeFixture second(Mode::signedIn, secondServices);
        // Addresses are compared, not contents: a controller working on a copy would miss later
        // changes to these services.
        QCOMPARE(&first.controller->services(), firstServices.get());
        QCOMPARE(&first.auth->services(), firstServices.get());
        QCOMPARE(&second.controller->services(), secondServices.get());
        // Each fake server gets a route for its own folder only, and the bodies 1 and 2 show which
        // server answered.
        first.fake.setRouteFallback("GET", u"/api/Email/First/Inbox"_s, FakeAnswer::json(200, "1"));
        second.fake.setRouteFallback("GET", u"/api/Email/Second/Inbox"_s, FakeAnswer::json(200, "2"));

        // Started together, so both wait at once.
        auto firstAllowed = first.controller->emailRequest(u"GET"_s, u"/api/Email/First/Inbox"_s);
        auto secondAllowed = second.controller->emailRequest(u"GET"_s, u"/api/Email/Second/Inbox"_s);
        QCOMPARE(testing::run(std::move(firstAllowed)), QCborValue(1));
        QCOMPARE(testing::run(std::move(secondAllowed)), QCborValue(2));
        for (auto* workspace : {&first, &second}) {
            // Each side asks for the folder that the other one allows. With a single shared check
            // the later one, "Second", would win and the first workspace would not be refused.
            const QString other = workspace == &first ? u"Second"_s : u"First"_s;
            const auto refused = testing::failureOf(
                workspace->controller->emailRequest(u"GET"_s, u"/api/Email/"_s + other + u"/Inbox"_s));
            QVERIFY(refused);
            QCOMPARE(refused->message(), u"This email operation is not available."_s);
        }

        // Client, method and path are the same on both sides, so only the gateway can make the
        // answers differ.
        QCOMPARE(testing::run(first.controller->taxSlipsRequest(u"c1"_s, u"GET"_s, u"/api/TaxSlips/x"_s)),
                 QCborValue(u"first"_s));
        QCOMPARE(testing::run(second.controller->taxSlipsRequest(u"c1"_s, u"GET"_s, u"/api/TaxSlips/x"_s)),
                 QCborValue(u"second"_s));

        // The demo fixtures reuse the same two services objects, so the pins set above are still
        // in force. Initializing comes before the comparison because it sets the sync time.
        PracticeFixture firstDemo(Mode::demo, firstServices);
        PracticeFixture secondDemo(Mode::demo, secondServices);
        testing::run(firstDemo.controller->initialize());
        testing::run(secondDemo.controller->initialize());
        QCOMPARE(firstDemo.controller->lastSynced(),
                 std::optional(QDateTime(QDate(2026, 1, 5), QTime(9, 0))));
        QCOMPARE(secondDemo.controller->lastSynced(),
                 std::optional(QDateTime(QDate(2031, 7, 9), QTime(18, 30))));
        // A window without a gateway factory of its own does not borrow another's.
        auto bareServices = std::make_shared<AppServices>();
        // The check is opened here so that the gate does not stop the request first, and the
        // logic_error comes from the absent factory.
        bareServices->gateChecks.setTaxSlipsCheck([](const QString&, const QString&, bool) {});
        PracticeFixture bare(Mode::signedIn, bareServices);
        const auto missing = testing::failure<std::logic_error>(
            bare.controller->taxSlipsRequest(u"c1"_s, u"GET"_s, u"/api/TaxSlips/x"_s));
        QVERIFY(missing);
    }

    // Two windows of one process, each started by the app's entry point on its own engine: each
    // engine holds the services its start made, and a gate list or clock set on one is not the
    // other's.
    void twoEnginesKeepTheirOwnServices() {
        // The entry point takes pointers while the windows helper passes references, so the lambda
        // converts between them.
        testing::TestWindows windows(
            [](engine::Engine& engine, QString& failure) { return qp_app_main(&engine, &failure); });
        engine::Engine& first = windows.open();
        engine::Engine& second = windows.open();
        AppServices* firstServices = first.plugin<AppServices>();
        AppServices* secondServices = second.plugin<AppServices>();
        // A failed check returns from the test, so the pointers are not dereferenced below when an
        // engine has no services.
        QVERIFY(firstServices && secondServices);
        QVERIFY(firstServices != secondServices);

        // The first window's e-mail list becomes a test list; the second keeps the app's own.
        firstServices->gateChecks.setEmailCheck([](const QString&, const QString& path) {
            if (path != u"/api/Email/Custom"_s)
                throw ApiException(u"This email operation is not available."_s);
        });
        // Both clocks are pinned before demo mode starts, because the sync time is taken from them
        // then. As named locals the pins last until the test ends.
        testing::ClockPin firstPin(firstServices->clock, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        testing::ClockPin secondPin(secondServices->clock, QDateTime(QDate(2031, 7, 9), QTime(18, 30)));

        // Each window's shell in demo mode builds its own controller, over its engine's services.
        QList<PracticeController*> controllers;
        for (engine::Engine* engine : {&first, &second}) {
            auto* auth = engine->findChild<AuthController*>();
            QVERIFY(auth);
            QCOMPARE(&auth->services(), engine->plugin<AppServices>());
            // Saved sessions are read once the window has shown its first frame.
            windows.manager().topLevelWidget(engine->windowId())->show();
            QTRY_VERIFY(!auth->initializing());
            // Demo mode is entered only after the wait, so that reading the saved sessions cannot
            // still be under way.
            auth->enterDemo();
            auto* root = qobject_cast<Tessaline*>(engine->content());
            QVERIFY(root && root->shell());
            PracticeController* controller = root->shell()->controller();
            QCOMPARE(&controller->services(), engine->plugin<AppServices>());
            // The sync time stays empty until the demo data has loaded, which happens in the event
            // loop, so this waits instead of checking once.
            QTRY_VERIFY(controller->lastSynced());
            controllers.append(controller);
        }
        // The list follows the loop order: index 0 is the first window, index 1 the second.
        QCOMPARE(controllers[0]->lastSynced(), std::optional(QDateTime(QDate(2026, 1, 5), QTime(9, 0))));
        QCOMPARE(controllers[1]->lastSynced(), std::optional(QDateTime(QDate(2031, 7, 9), QTime(18, 30))));

        // A listed path gets as far as the demo refusal; another is refused by the list.
        const QString listed = u"Sign in to use your email manager."_s;
        const QString refused = u"This email operation is not available."_s;
        // In demo mode both outcomes are failures, so only the message tells a path that passed
        // the list from one that did not. The four checks below expect opposite results from the
        // two windows for the same path.
        const auto emailAnswer = [](PracticeController* controller, const QString& path) {
            return testing::failureMessage(controller->emailRequest(u"GET"_s, path));
        };
        QCOMPARE(emailAnswer(controllers[0], u"/api/Email/Custom"_s), listed);
        QCOMPARE(emailAnswer(controllers[0], u"/api/Email/Mailbox"_s), refused);
        QCOMPARE(emailAnswer(controllers[1], u"/api/Email/Custom"_s), refused);
        QCOMPARE(emailAnswer(controllers[1], u"/api/Email/Mailbox"_s), listed);
    }

    // The e-mail gate waits out its own limit, the other requests the request limit. A limit that
    // is not the one in force is longer than the test's own time-out.
    void timeLimits_data() {
        QTest::addColumn<bool>("email");
        QTest::addColumn<int>("requestLimitMs");
        QTest::addColumn<int>("emailLimitMs");
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<bool>("timesOut");
        // A negative delay stands for an answer that never comes; the test turns it into the
        // fake's own flag.
        const int never = -1;
        const int beyondTheTest = 3600 * 1000;
        // The answer comes at 600 ms, past the request limit of 300 but well inside the e-mail
        // limit of 5000. If the request limit applied to e-mail, this row would fail.
        QTest::newRow("e-mail answered past the request limit") << true << 300 << 5000 << 600 << false;
        // Nothing answers here, so only the 300 ms e-mail limit can end the call in time; the
        // request limit is an hour.
        QTest::newRow("e-mail past its own limit") << true << beyondTheTest << 300 << never << true;
        QTest::newRow("working papers past the request limit")
            << false << 300 << beyondTheTest << never << true;
    }
    void timeLimits() {
        QFETCH(bool, email);
        QFETCH(int, requestLimitMs);
        QFETCH(int, emailLimitMs);
        QFETCH(int, answerAfterMs);
        QFETCH(bool, timesOut);
        auto services = std::make_shared<AppServices>();
        services->timeLimits.request = std::chrono::milliseconds(requestLimitMs);
        services->timeLimits.email = std::chrono::milliseconds(emailLimitMs);
        // Both gates are left open, so a failure can be put down to the time limit.
        services->gateChecks.setEmailCheck([](const QString&, const QString&) {});
        services->gateChecks.setWorkingPapersCheck([](const QString&, const QString&) {});
        PracticeFixture workspace(Mode::signedIn, services);
        const QString path = email ? u"/api/Email/Inbox"_s : u"/api/odata/WorkingPaper"_s;
        FakeAnswer answer = FakeAnswer::json(200, "true");
        if (answerAfterMs < 0)
            answer.never = true;
        else
            answer.delay = std::chrono::milliseconds(answerAfterMs);
        workspace.fake.enqueue("GET", path, answer);

        const auto failure =
            testing::failureOf(email ? workspace.controller->emailRequest(u"GET"_s, path)
                                     : workspace.controller->workingPapersRequest(u"GET"_s, path));
        // The failure is empty when the request succeeded, so its presence is compared directly
        // with the expected time-out. The message check after it rules out a failure of another
        // kind.
        QCOMPARE(failure.has_value(), timesOut);
        if (failure)
            QCOMPARE(failure->message(), ApiClient::timeoutMessage());
    }
};

// The engine test shows real widgets, so this main sets up a GUI application. The moc include
// follows because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(AppServicesTest)
#include "tst_app_services.moc"
