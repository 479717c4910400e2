/*
 * Drives PracticeController against a fake service and checks which requests go out, in what order
 * and with what body, and the state the controller is left in. Each test builds its own
 * SignedInPractice, whose standing answers cover the GET routes. Writes and special cases are
 * queued with enqueue() before the call, and a queued answer is used ahead of the standing one.
 * Calls return coroutine tasks, which run() completes, and log(), writes() and writeBody() then
 * give the recorded traffic. The JSON constants belong together through their ids, so a changed
 * amount or id affects several tests.
 */
#include <QCborArray>
#include <QTest>

#include "models/practice/payment_account.h"
#include "models/practice/receive_payment_draft.h"
#include "support/cbor_builders.h"
#include "support/payment_draft.h"
#include "support/practice_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::failureMessage;
using testing::FakeAnswer;
using testing::run;

namespace {

// Client 6 has no currency and serves as the wrong client when an existing payment is edited.
const QByteArray clientsJson =
    "[{\"Oid\":5,\"CompanyName\":\"Bloom\",\"Currency\":{\"CurrencyName\":\"CAD\"}},"
    "{\"Oid\":6,\"CompanyName\":\"Atlas\"}]";
// Client 5 has one invoice for each case the tests need: 1 is open in CAD, 2 is in USD, 3 has no
// currency, 4 is a draft and 7 has nothing due. Invoice 8 belongs to client 6 and must stay out of
// the sums for client 5.
const QByteArray invoicesJson =
    "[{\"Oid\":1,\"InvoiceNo\":1041,\"Status\":\"Sent\",\"DueAmount\":100.10,\"Client\":{\"Oid\":5},"
    "\"Currency\":{\"CurrencyName\":\"CAD\"}},"
    "{\"Oid\":2,\"InvoiceNo\":1042,\"Status\":\"Overdue\",\"DueAmount\":5,\"Client\":{\"Oid\":5},"
    "\"Currency\":{\"CurrencyName\":\"USD\"}},"
    "{\"Oid\":3,\"InvoiceNo\":1043,\"Status\":\"PartiallyPaid\",\"DueAmount\":0.20,\"Client\":{\"Oid\":5}},"
    "{\"Oid\":4,\"InvoiceNo\":1044,\"Status\":\"Draft\",\"DueAmount\":50,\"Client\":{\"Oid\":5}},"
    "{\"Oid\":7,\"InvoiceNo\":1047,\"Status\":\"Overdue\",\"DueAmount\":0,\"Client\":{\"Oid\":5}},"
    "{\"Oid\":8,\"InvoiceNo\":1048,\"Status\":\"Sent\",\"DueAmount\":9,\"Client\":{\"Oid\":6}}]";
const QByteArray accountsJson = "[{\"Oid\":9,\"AccountName\":\"Operating\",\"Status\":\"Active\","
                                "\"Currency\":{\"Oid\":1,\"CurrencyName\":\"CAD\"}}]";
const QByteArray paymentsJson =
    "[{\"Oid\":40,\"TotalAmount\":60,\"Status\":0,\"Client\":{\"Oid\":5,\"CompanyName\":\"Bloom\"},"
    "\"Bank\":{\"Oid\":9}}]";
// The two details add up to the 60 of payment 40: 50 on invoice 1 and 10 on invoice 3. An update
// has to refer to them by the ids 70 and 71.
const QByteArray detailsJson =
    "[{\"Oid\":70,\"AmountReceived\":50,\"Discount\":0,\"Invoice\":{\"Oid\":1,\"InvoiceNo\":1041}},"
    "{\"Oid\":71,\"AmountReceived\":10,\"Discount\":0,\"Invoice\":{\"Oid\":3,\"InvoiceNo\":1043}}]";

// A signed-in controller over the fake service, loaded once.
struct SignedInPractice : testing::PracticeFixture {
    // The answers have to be in place before initialize(), which makes the first load from them.
    // The tests count requests from zero afterwards, so that load does not appear in their logs.
    SignedInPractice() {
        fake.setRouteFallback("GET", u"/api/odata/Client"_s, FakeAnswer::json(200, clientsJson));
        fake.setRouteFallback("GET", u"/api/odata/Invoice"_s, FakeAnswer::json(200, invoicesJson));
        fake.setRouteFallback("GET", u"/api/odata/Accounts"_s, FakeAnswer::json(200, accountsJson));
        fake.setRouteFallback("GET", u"/api/odata/ReceivePayments"_s, FakeAnswer::json(200, paymentsJson));
        fake.setRouteFallback("GET", u"/api/odata/ReceivePaymentsDetail"_s,
                              FakeAnswer::json(200, detailsJson));
        initialize();
    }
};

// The total is always 60, so an allocation of 50 leaves 10 unmatched and an empty list leaves all
// of it.
ReceivePaymentDraft draftFor(std::initializer_list<PaymentAllocation> allocations) {
    return testing::chequeDraft(u"5"_s, u"9"_s, 60.0, allocations);
}

} // namespace

class PaymentOperationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Invoices and accounts are read before the POST, so the save works with current data, and
    // invoices and payments are read again after it. A reload made any earlier could not show the
    // new payment or the reduced balance.
    void receiveSendsInDocumentedOrder() {
        SignedInPractice practice;
        // The answer sets a status and nothing else, so the list of payments checked at the end
        // has to come from the reload.
        practice.fake.enqueue("POST", u"/api/odata/ReceivePayments"_s, FakeAnswer{.status = 201});
        run(practice.controller->receivePayment(
            draftFor({PaymentAllocation{u"1"_s, 50.0, 0.0, std::nullopt}})));
        QCOMPARE(practice.log(),
                 (QStringList{u"GET /api/odata/Invoice"_s, u"GET /api/odata/Accounts"_s,
                              u"POST /api/odata/ReceivePayments"_s, u"GET /api/odata/Invoice"_s,
                              u"GET /api/odata/ReceivePayments"_s}));
        const QCborMap body = practice.writeBody(0);
        // OData links an existing entity through an @odata.bind key holding its URL. The link
        // takes the place of the draft's Bank object and keeps its position at the front.
        QCOMPARE(body.keys().first(), QCborValue(u"Bank@odata.bind"_s));
        QCOMPARE(body.value(u"Bank@odata.bind"_s),
                 QCborValue(practice.origin() + u"/api/odata/Accounts(9)"_s));
        QCOMPARE(body.value(u"UnmatchedAmount"_s), QCborValue(10.0));
        const QCborMap detail = body.value(u"Details"_s).toArray().at(0).toMap();
        QCOMPARE(detail.value(u"Invoice@odata.bind"_s),
                 QCborValue(practice.origin() + u"/api/odata/Invoice(1)"_s));
        // An allocation carries no client of its own, so the link in each detail is filled in from
        // the draft.
        QCOMPARE(detail.value(u"Client@odata.bind"_s),
                 QCborValue(practice.origin() + u"/api/odata/Client(5)"_s));
        QVERIFY(practice.controller->paymentsLoaded());
        QCOMPARE(practice.controller->payments().size(), 1);
        // The pending mark has to be gone after a success, or the next new payment would be
        // refused as already being saved.
        QVERIFY(practice.controller->pending().isEmpty());
        QVERIFY(practice.controller->lastSynced());
    }

    // An update first reads the payment and its stored details, because the draft alone does not
    // say which details exist. The allocation here has no detail id and is matched to detail 70
    // through invoice 1. Detail 71 has no counterpart in the draft and is set to zero in the PATCH
    // instead of being left out.
    void updateKeepsStoredDetailsAndZeroesRemovedOnes() {
        SignedInPractice practice;
        practice.fake.enqueue("PATCH", u"/api/odata/ReceivePayments/40"_s, FakeAnswer{.status = 204});
        run(practice.controller->updatePayment(
            u"40"_s, draftFor({PaymentAllocation{u"1"_s, 60.0, 0.0, std::nullopt}})));
        QCOMPARE(practice.log(),
                 (QStringList{u"GET /api/odata/Invoice"_s, u"GET /api/odata/ReceivePayments"_s,
                              u"GET /api/odata/ReceivePaymentsDetail"_s, u"GET /api/odata/Accounts"_s,
                              u"PATCH /api/odata/ReceivePayments/40"_s, u"GET /api/odata/Invoice"_s,
                              u"GET /api/odata/ReceivePayments"_s}));
        // The third request is the one for the details, and its filter must name this payment. In
        // the encoded query %2F is a slash and + is a blank.
        QVERIFY(practice.fake.requests().at(2).query.contains("ReceivePayments%2FOid+eq+40"));
        const QCborArray details = practice.writeBody(0).value(u"Details"_s).toArray();
        QCOMPARE(details.size(), 2);
        QCOMPARE(details.at(0).toMap().keys().first(), QCborValue(u"Oid"_s));
        QCOMPARE(details.at(0).toMap().value(u"Oid"_s), QCborValue(70));
        QCOMPARE(details.at(0).toMap().value(u"AmountReceived"_s), QCborValue(60.0));
        // A removed detail consists of exactly these three keys, with integer zeros and no invoice
        // link. A further key would make the comparison fail.
        QCborMap zeroed;
        zeroed.insert(u"Oid"_s, 71);
        zeroed.insert(u"AmountReceived"_s, 0);
        zeroed.insert(u"Discount"_s, 0);
        QCOMPARE(details.at(1).toMap(), zeroed);
    }

    // Payment 40 belongs to client 5, so a draft for client 6 is refused. Payment 41 is not in the
    // service's list and is reported as gone.
    void editedPaymentMustKeepItsClient() {
        SignedInPractice practice;
        ReceivePaymentDraft draft = draftFor({});
        draft.clientId = u"6"_s;
        QCOMPARE(failureMessage(practice.controller->updatePayment(u"40"_s, draft)),
                 u"Keep the original client for this payment."_s);
        QCOMPARE(failureMessage(practice.controller->updatePayment(u"41"_s, draftFor({}))),
                 u"This payment is no longer available."_s);
        // Both refusals must release their pending mark, since a leftover one would block later
        // saves of that payment.
        QVERIFY(practice.controller->pending().isEmpty());
    }

    void secondSaveWhileOneRunsIsRefused() {
        SignedInPractice practice;
        FakeAnswer slow = FakeAnswer::json(200, invoicesJson);
        // The delay holds the first save at its opening read of the invoices, so it is still
        // running when the second one starts.
        slow.delay = std::chrono::milliseconds(100);
        practice.fake.enqueue("GET", u"/api/odata/Invoice"_s, slow);
        practice.fake.enqueue("POST", u"/api/odata/ReceivePayments"_s, FakeAnswer{.status = 201});
        int notifications = 0;
        connect(practice.controller.get(), &PracticeController::changed, [&] { ++notifications; });

        // A QCoro task starts running when it is called and returns at its first suspension. The
        // pending mark and its notification are therefore already there before run() is used.
        QCoro::Task<> first = practice.controller->receivePayment(draftFor({}));
        QCOMPARE(notifications, 1);
        QVERIFY(practice.controller->isPending(u"payment:new"_s));
        // The refused call must neither notify nor clear the mark, which still belongs to the
        // first save. That is why the count stays at 1.
        QCOMPARE(failureMessage(practice.controller->receivePayment(draftFor({}))),
                 u"A payment is already being saved."_s);
        QCOMPARE(notifications, 1);
        run(std::move(first));
        QVERIFY(!practice.controller->isPending(u"payment:new"_s));
    }

    // A second load that starts while one is running joins its request. Both callers must still
    // get the error, so a failure may not be reported to the first one alone.
    void concurrentLoadsShareOneRequestAndItsFailure() {
        SignedInPractice practice;
        FakeAnswer refused = FakeAnswer::json(503, "{\"error\":\"Down for maintenance.\"}");
        // Without the delay the first load might be finished before the second begins, and nothing
        // would be shared.
        refused.delay = std::chrono::milliseconds(50);
        practice.fake.enqueue("GET", u"/api/odata/ReceivePayments"_s, refused);
        QCoro::Task<QList<ReceivedPayment>> first = practice.controller->loadPayments();
        QCoro::Task<QList<ReceivedPayment>> second = practice.controller->loadPayments();
        QVERIFY(practice.controller->paymentsLoading());
        QStringList messages;
        // The tasks are completed one by one, each with its own handler. If either ended without
        // an error, the list would hold fewer than two messages.
        for (auto* task : {&first, &second}) {
            try {
                run(std::move(*task));
            } catch (const ApiException& error) {
                messages.append(error.message());
            }
        }
        QCOMPARE(messages, (QStringList{u"Down for maintenance."_s, u"Down for maintenance."_s}));
        QCOMPARE(practice.fake.requests().size(), 1);
        QCOMPARE(practice.controller->paymentsError(), std::optional<QString>(u"Down for maintenance."_s));
        QVERIFY(!practice.controller->paymentsLoading());

        // A failed load is not kept: the next call sends a new request, gets the standing answer
        // and clears the stored error.
        run(practice.controller->loadPayments());
        QCOMPARE(practice.fake.requests().size(), 2);
        QCOMPARE(practice.controller->paymentsError(), std::nullopt);
    }

    // The id becomes part of the OData filter text, as the query in the update test shows.
    // Anything other than the plain digits of a positive number is therefore refused before a
    // request is built.
    void paymentDetailsNeedASavedPaymentId_data() {
        QTest::addColumn<QString>("paymentId");
        QTest::addColumn<bool>("sent");
        QTest::newRow("digits") << u"12"_s << true;
        QTest::newRow("filter injection") << u"1 or Oid gt 0"_s << false;
        QTest::newRow("zero") << u"0"_s << false;
        QTest::newRow("negative") << u"-3"_s << false;
        // A sign makes the id invalid even though +3 denotes a positive number.
        QTest::newRow("sign") << u"+3"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("text") << u"abc"_s << false;
    }

    void paymentDetailsNeedASavedPaymentId() {
        QFETCH(QString, paymentId);
        QFETCH(bool, sent);
        SignedInPractice practice;
        QString message;
        try {
            run(practice.controller->receivePaymentDetails(paymentId));
        } catch (const ApiException& error) {
            message = error.message();
        }
        // The message stays empty when the call succeeds, so this one comparison covers both
        // outcomes. The request count then shows that a refused id never reached the service.
        QCOMPARE(message, sent ? QString() : u"Choose a saved payment to view its details."_s);
        QCOMPARE(practice.fake.requests().size(), sent ? 1 : 0);
    }

    void balancesAndReceivability() {
        SignedInPractice practice;
        PracticeController& c = *practice.controller;
        // CAD adds 100.10 from invoice 1 and 0.20 from invoice 3, which counts as CAD for lack of
        // a currency. The draft invoice 4 with its 50 is left out, and USD is summed separately.
        QCOMPARE(c.clientOutstandingBalances(u"5"_s),
                 (QList<std::pair<QString, double>>{{u"CAD"_s, 100.3}, {u"USD"_s, 5.0}}));
        QVERIFY(c.clientOutstandingBalances(u"99"_s).isEmpty());
        // Invoice 1 is sent and has a balance. The three refusals below are a draft, an invoice
        // with nothing due and a record that is not an invoice.
        QVERIFY(c.canReceivePayment(*c.find(RecordKind::invoice, u"1"_s)));
        QVERIFY(!c.canReceivePayment(*c.find(RecordKind::invoice, u"4"_s)));
        QVERIFY(!c.canReceivePayment(*c.find(RecordKind::invoice, u"7"_s)));
        QVERIFY(!c.canReceivePayment(*c.find(RecordKind::client, u"5"_s)));

        // The refresh is already under way when this call returns. Until it ends the balances may
        // be outdated, so even invoice 1 cannot take a payment.
        QCoro::Task<> refresh = c.refresh();
        QVERIFY(!c.canReceivePayment(*c.find(RecordKind::invoice, u"1"_s)));
        // Lets the refresh finish while the controller still exists.
        run(std::move(refresh));
    }

    // A name made of blanks counts as missing, and type and currency are absent as well. One
    // message covers all three, and nothing may be sent.
    void accountValuesAreCheckedBeforeSending() {
        SignedInPractice practice;
        QCborMap values;
        values.insert(u"AccountName"_s, u"  "_s);
        QCOMPARE(failureMessage(practice.controller->savePaymentAccount(values)),
                 u"Enter an account name, type and currency."_s);
        QVERIFY(practice.fake.requests().isEmpty());
    }

    void accountLookupsQueryTheirCollections_data() {
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");
        // Oid comes last in the sort order so that accounts with equal names keep a stable
        // sequence. Without it, rows could be repeated or skipped between two pages.
        QTest::newRow("accounts")
            << u"accounts"_s << u"/api/odata/Accounts"_s
            << "%24select=Oid%2CAccountName%2CStatus&%24expand=AccountType%28%24select%3DOid%2CName%29%2C"
               "Currency%28%24select%3DOid%2CCurrencyName%29&%24orderby=AccountName%2COid"_ba;
        QTest::newRow("currencies") << u"currencies"_s << u"/api/odata/Currency"_s
                                    << "%24select=Oid%2CCurrencyName&%24orderby=Oid"_ba;
        QTest::newRow("account types")
            << u"types"_s << u"/api/odata/AccountType"_s << "%24select=Oid%2CName&%24orderby=Name%2COid"_ba;
    }

    void accountLookupsQueryTheirCollections() {
        QFETCH(QString, lookup);
        QFETCH(QString, path);
        SignedInPractice practice;
        // The same single record answers all three lookups. Currencies and account types have no
        // standing answer, so they depend on this one.
        practice.fake.enqueue("GET", path, FakeAnswer::json(200, "[{\"Oid\":3,\"Name\":\"Bank\"}]"));
        PracticeController& c = *practice.controller;
        const qsizetype count = lookup == u"accounts"_s     ? run(c.paymentAccounts()).size()
                                : lookup == u"currencies"_s ? run(c.paymentCurrencies()).size()
                                                            : run(c.paymentAccountTypes()).size();
        QCOMPARE(count, 1);
        // One record is enough to end the paging, so a request for a second page would show up
        // here as an extra entry.
        QCOMPARE(practice.log(), QStringList{u"GET "_s + path});
        QFETCH(QByteArray, query);
        // Collections are paged: the query sits between the paging parameters.
        const QByteArray sent = practice.fake.requests().first().query;
        QVERIFY2(sent.contains(QByteArray("&" + query + "&")), sent.constData());
    }

    // The same values are sent as a POST without an id and as a PATCH with one. In both bodies the
    // nested type and currency shrink to links built from their Oid, and their names are dropped.
    void savedAccountBindsItsTypeAndCurrency() {
        SignedInPractice practice;
        practice.fake.enqueue("POST", u"/api/odata/Accounts"_s, FakeAnswer{.status = 201});
        practice.fake.enqueue("PATCH", u"/api/odata/Accounts/9"_s, FakeAnswer{.status = 204});
        int notifications = 0;
        connect(practice.controller.get(), &PracticeController::changed, [&] { ++notifications; });
        const QCborMap values =
            testing::map({{u"AccountName"_s, u"Operating"_s},
                          {u"AccountType"_s, testing::map({{u"Oid"_s, 2}, {u"Name"_s, u"Bank"_s}})},
                          {u"Currency"_s, testing::map({{u"Oid"_s, 1}, {u"CurrencyName"_s, u"CAD"_s}})},
                          {u"Status"_s, u"Active"_s}});
        run(practice.controller->savePaymentAccount(values));
        run(practice.controller->savePaymentAccount(values, u"9"_s));
        QCOMPARE(practice.writes(),
                 (QStringList{u"POST /api/odata/Accounts"_s, u"PATCH /api/odata/Accounts/9"_s}));
        const QCborMap expected = testing::map(
            {{u"AccountName"_s, u"Operating"_s},
             {u"AccountType@odata.bind"_s, QString(practice.origin() + u"/api/odata/AccountType(2)"_s)},
             {u"Currency@odata.bind"_s, QString(practice.origin() + u"/api/odata/Currency(1)"_s)},
             {u"Status"_s, u"Active"_s}});
        // Comparing the keys on their own first makes a wrong name or order easy to read in the
        // failure output, before the full comparison.
        QCOMPARE(testing::keysOf(practice.writeBody(0)), testing::keysOf(expected));
        QCOMPARE(practice.writeBody(0), expected);
        QCOMPARE(practice.writeBody(1), expected);
        // One notification per save: a further one, or a silent save, changes the count.
        QCOMPARE(notifications, 2);
    }
};

QTEST_GUILESS_MAIN(PaymentOperationsTest)
#include "tst_payment_operations.moc"
