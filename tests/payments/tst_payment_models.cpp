/*
 * Checks the payment models without any service: rounding to cents, reading a received payment,
 * writing a draft to JSON and back, validating a draft, restoring balances for an edit, and
 * invoice tax rates. Small builders make the records, and goodDraft() is the valid draft that the
 * validation rows alter. That table is tied to its runner by ids: a row names an account or
 * invoice, and the lists in the runner decide what is wrong with it. Change the ids, amounts and
 * expected messages together.
 */
#include <cmath>
#include <limits>

#include <QCborArray>
#include <QTest>

#include "core/api_exception.h"
#include "models/practice/invoice_tax.h"
#include "models/practice/payment_account.h"
#include "models/practice/payment_cents.h"
#include "models/practice/practice_record.h"
#include "models/practice/receive_payment_draft.h"
#include "models/practice/received_payment.h"
#include "support/cbor_builders.h"
#include "support/payment_draft.h"

using namespace Qt::StringLiterals;
using testing::map;
using namespace app;

namespace {

QCborMap currency(const QString& name) {
    return map({{u"CurrencyName"_s, name}});
}

// QCborValue() as the currency leaves the key out altogether, because a default-built value is
// undefined. An explicit null is a different value and would be stored.
PracticeRecord client(const QString& oid, const QCborValue& currencyValue = currency(u"CAD"_s)) {
    QCborMap json = map({{u"Oid"_s, oid}, {u"CompanyName"_s, QString(u"Client "_s + oid)}});
    if (!currencyValue.isUndefined())
        json.insert(u"Currency"_s, currencyValue);
    return PracticeRecord(RecordKind::client, json);
}

// The number is 1040 plus the id, so invoice 1 shows up in messages as INV-1041.
PracticeRecord invoice(int oid, const QString& clientId, double due, const QString& status = u"Sent"_s,
                       const QString& currencyName = u"CAD"_s) {
    return PracticeRecord(RecordKind::invoice, map({{u"Oid"_s, oid},
                                                    {u"InvoiceNo"_s, 1040 + oid},
                                                    {u"Client"_s, map({{u"Oid"_s, clientId}})},
                                                    {u"Currency"_s, currency(currencyName)},
                                                    {u"Status"_s, status},
                                                    {u"DueAmount"_s, due}}));
}

// The status may be text or a number, and the validation lists use both "Active" and 0. An empty
// currency name leaves the Currency key out instead of storing an empty name.
PaymentAccount account(const QString& oid, const QCborValue& status = u"Active"_s,
                       const QString& currencyName = u"CAD"_s) {
    QCborMap json =
        map({{u"Oid"_s, oid}, {u"AccountName"_s, QString(u"Account "_s + oid)}, {u"Status"_s, status}});
    if (!currencyName.isEmpty())
        json.insert(u"Currency"_s, map({{u"Oid"_s, 1}, {u"CurrencyName"_s, currencyName}}));
    return PaymentAccount(json);
}

// Invoice 1 is due 100 in the validation lists, so 90 plus the discount of 10 settles it to the
// cent, and 10 of the payment stays unallocated. One cent more on the allocation, or a total below
// 90, makes the draft invalid.
ReceivePaymentDraft goodDraft() {
    return testing::chequeDraft(u"c1"_s, u"a1"_s, 100.0,
                                {PaymentAllocation{u"1"_s, 90.0, 10.0, std::nullopt}});
}

} // namespace

class PaymentModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cents_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<qint64>("cents");
        // 0.125 has an exact binary form, so this is a true tie at 12.5 cents. It goes to 13, and
        // the negative one to -13.
        QTest::newRow("half up") << 0.125 << qint64(13);
        QTest::newRow("half away from zero") << -0.125 << qint64(-13);
        // The double nearest to 2.675 lies slightly below it, yet multiplied by 100 it comes out
        // as exactly 267.5 and rounds to 268. The product for 1.005 stays at 100.49999999999999
        // and gives 100. Both rows together pin multiplying first and rounding afterwards.
        QTest::newRow("2.675") << 2.675 << qint64(268);
        QTest::newRow("1.005 is below the half") << 1.005 << qint64(100);
        QTest::newRow("0.004") << 0.004 << qint64(0);
        QTest::newRow("100.10") << 100.10 << qint64(10010);
        // C++ leaves the conversion of NaN or infinity to an integer undefined, so both have to be
        // turned into 0 before it takes place.
        QTest::newRow("not a number") << std::nan("") << qint64(0);
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(0);
    }

    void cents() {
        QFETCH(double, amount);
        QFETCH(qint64, cents);
        QCOMPARE(paymentCents(amount), cents);
    }

    void receivedPaymentReaders_data() {
        QTest::addColumn<QCborValue>("status");
        QTest::addColumn<QString>("expected");
        // Numeric codes are translated to names, whereas a status that is already text passes
        // through.
        QTest::newRow("0") << QCborValue(0) << u"Applied"_s;
        QTest::newRow("3") << QCborValue(3) << u"Unapplied"_s;
        QTest::newRow("text") << QCborValue(u"Applied"_s) << u"Applied"_s;
        // An undefined value makes the runner leave Status out, and the reader then falls back to
        // Unapplied.
        QTest::newRow("missing") << QCborValue() << u"Unapplied"_s;
    }

    void receivedPaymentReaders() {
        QFETCH(QCborValue, status);
        QFETCH(QString, expected);
        // The ids are integers and the amount is text on purpose: the readers must return ids as
        // strings and parse "12.50" to 12.5.
        QCborMap json = map({{u"Oid"_s, 8},
                             {u"TotalAmount"_s, u"12.50"_s},
                             {u"Client"_s, map({{u"Oid"_s, 3}, {u"CompanyName"_s, u"Bloom"_s}})},
                             {u"EventDate"_s, u"2026-12-31T23:30:00-05:00"_s},
                             {u"ReferenceNo"_s, u"PMT-9"_s}});
        if (!status.isUndefined())
            json.insert(u"Status"_s, status);
        const ReceivedPayment payment(json);
        QCOMPARE(payment.status(), expected);
        QCOMPARE(payment.id(), u"8"_s);
        QCOMPARE(payment.amount(), 12.5);
        QCOMPARE(payment.clientId(), u"3"_s);
        // No "CAD" default for a client without currency.
        QCOMPARE(payment.currency(), QString());
        // An offset counts in UTC: the last evening of the year is New Year's Day there.
        QCOMPARE(payment.date()->date(), QDate(2027, 1, 1));
        // The search text is lower case, and an empty part keeps its separating space. Three
        // spaces between the client name and the status therefore stand for two empty parts.
        QCOMPARE(payment.searchText(), (u"pmt-9 bloom  "_s + u" "_s + expected.toLower()));
    }

    // Takes a draft to JSON, back to a draft and to JSON again. QCborMap keeps its entries in
    // insertion order, so keys() also shows the order in which toJson() wrote them.
    void draftJsonKeyOrderAndValues() {
        ReceivePaymentDraft draft = goodDraft();
        draft.referenceNo = u"  R-1 "_s;
        // The amounts exercise the rounding: a discount of 0.004 is written as 0 and an amount of
        // 1.005 as 1.00, which leaves 25 - 10 - 1 = 14.00 unmatched.
        draft.totalAmount = 25.0;
        // The last value is the id of an already stored detail. The first allocation has one and
        // the second is new.
        draft.allocations = {PaymentAllocation{u"17"_s, 10.0, 0.004, u"17"_s},
                             PaymentAllocation{u"18"_s, 1.005, 0, std::nullopt}};
        const QCborMap json = draft.toJson();
        QStringList keys;
        for (const QCborValue& key : json.keys())
            keys.append(key.toString());
        QCOMPARE(keys,
                 (QStringList{u"Bank"_s, u"Client"_s, u"EventDate"_s, u"ReferenceNo"_s, u"PaymentType"_s,
                              u"TotalAmount"_s, u"Cleared"_s, u"Status"_s, u"ExchangeRate"_s,
                              u"TotalAfterExchange"_s, u"UnmatchedAmount"_s, u"Details"_s}));
        QCOMPARE(json.value(u"EventDate"_s), QCborValue(u"2026-12-20T00:00:00.000Z"_s));
        QCOMPARE(json.value(u"ReferenceNo"_s), QCborValue(u"R-1"_s));
        QCOMPARE(json.value(u"Status"_s), QCborValue(u"Applied"_s));
        // QCborValue counts an integer and a double as different even when they are numerically
        // equal, so the rate has to be the integer 1, while the amounts have to be doubles.
        QCOMPARE(json.value(u"ExchangeRate"_s), QCborValue(1));
        QCOMPARE(json.value(u"UnmatchedAmount"_s), QCborValue(14.0));
        const QCborMap first = json.value(u"Details"_s).toArray().at(0).toMap();
        // A stored detail starts with its Oid, and the text id "17" is written as the integer 17.
        QCOMPARE(first.keys().first(), QCborValue(u"Oid"_s));
        QCOMPARE(first.value(u"Oid"_s), QCborValue(17));
        QCOMPARE(first.value(u"Invoice"_s).toMap().value(u"Oid"_s), QCborValue(17));
        QCOMPARE(first.value(u"Discount"_s), QCborValue(0.0));
        // A new detail has no Oid key at all, not one holding null.
        QVERIFY(!json.value(u"Details"_s).toArray().at(1).toMap().contains(u"Oid"_s));

        const ReceivePaymentDraft back = ReceivePaymentDraft::fromJson(json);
        QCOMPARE(back.eventDate, draft.eventDate);
        QCOMPARE(back.referenceNo, u"R-1"_s);
        QCOMPARE(back.allocations.size(), 2);
        // The rounding is not undone: 1.005 went out as 1.00 and is read as 1.0. The second JSON
        // can equal the first because rounding a rounded amount changes nothing.
        QCOMPARE(back.allocations.at(1).amount, 1.0);
        QCOMPARE(back.toJson(), json);

        // Status follows from the allocations. Without any, the draft turns Unapplied and the
        // whole 25 is unmatched.
        draft.allocations.clear();
        QCOMPARE(draft.toJson().value(u"Status"_s), QCborValue(u"Unapplied"_s));
        QCOMPARE(draft.unmatched(), 25.0);

        // A draft insists on a real number for the total and throws on the text "25", unlike
        // ReceivedPayment, which reads an amount given as text.
        QCborMap broken = json;
        broken.insert(u"TotalAmount"_s, u"25"_s);
        QVERIFY_THROWS_EXCEPTION(FormatError, ReceivePaymentDraft::fromJson(broken));
    }

    void validateMessagesInOrder_data() {
        QTest::addColumn<ReceivePaymentDraft>("draft");
        QTest::addColumn<QString>("message");
        // Builds a new valid draft on each call and hands it to the change by reference, so no row
        // can affect another.
        const auto changed = [](auto change) {
            ReceivePaymentDraft draft = goodDraft();
            change(draft);
            return draft;
        };
        QTest::newRow("valid") << goodDraft() << QString();
        // An amount of 0 is accepted as long as the discount is at least one cent.
        QTest::newRow("discount alone passes") << changed([](auto& d) {
            d.allocations = {PaymentAllocation{u"1"_s, 0, 0.01, {}}};
        }) << QString();
        QTest::newRow("unknown client")
            << changed([](auto& d) { d.clientId = u"zz"_s; }) << u"Choose a client."_s;
        QTest::newRow("inactive account")
            << changed([](auto& d) { d.accountId = u"a2"_s; }) << u"Choose an active account."_s;
        QTest::newRow("account in another currency") << changed([](auto& d) { d.accountId = u"usd"_s; })
                                                     << u"Choose an account in CAD for this payment."_s;
        QTest::newRow("account without currency") << changed([](auto& d) { d.accountId = u"none"_s; })
                                                  << u"Choose an account in CAD for this payment."_s;
        // A client without a currency is treated as paying in CAD here, while
        // ReceivedPayment::currency() stays empty in that case. The allocations are cleared
        // because invoice 1 belongs to c1 and would fail for c2.
        QTest::newRow("client without currency takes CAD accounts") << changed([](auto& d) {
            d.clientId = u"c2"_s;
            d.allocations.clear();
        }) << QString();
        // The amount is positive but comes to 0 cents, so it counts as nothing. The infinite
        // amount below gets the same message, in line with paymentCents() turning it into 0.
        QTest::newRow("amount below a cent") << changed([](auto& d) { d.totalAmount = 0.004; })
                                             << u"Enter a payment amount greater than zero."_s;
        QTest::newRow("amount infinite") << changed([](auto& d) { d.totalAmount = INFINITY; })
                                         << u"Enter a payment amount greater than zero."_s;
        QTest::newRow("no method") << changed([](auto& d) { d.paymentType = u"  "_s; })
                                   << u"Enter a payment method."_s;
        QTest::newRow("negative discount")
            << changed([](auto& d) { d.allocations[0].discount = -1; })
            << u"Enter a valid amount or discount for each selected invoice."_s;
        // 0.004 rounds to 0 cents and there is no discount, so the allocation would settle
        // nothing.
        QTest::newRow("nothing applied") << changed([](auto& d) {
            d.allocations = {PaymentAllocation{u"1"_s, 0.004, 0, {}}};
        }) << u"Enter a valid amount or discount for each selected invoice."_s;
        // Twice 10 is well within the 100 due and the 100 paid, which leaves the repeated id as
        // the sole reason to refuse.
        QTest::newRow("same invoice twice") << changed([](auto& d) {
            d.allocations = {PaymentAllocation{u"1"_s, 10, 0, {}}, PaymentAllocation{u"1"_s, 10, 0, {}}};
        }) << u"Select each invoice only once."_s;
        // Each label names what is wrong with that id in the runner's invoice list, and 99 is not
        // in the list. The message is the same for all of them, so a row does not tell which
        // condition refused it.
        for (const auto& [label, invoiceId] :
             QList<std::pair<const char*, QString>>{{"unknown invoice", u"99"_s},
                                                    {"draft invoice", u"2"_s},
                                                    {"paid invoice", u"3"_s},
                                                    {"invoice of another client", u"4"_s},
                                                    {"nothing due", u"5"_s},
                                                    {"USD invoice", u"6"_s}})
            QTest::newRow(label) << changed([&](auto& d) {
                // Capturing the loop variable by reference works because changed() calls the
                // lambda at once, before the loop moves on.
                d.allocations[0].invoiceId = invoiceId;
            }) << u"An invoice is no longer available. Refresh and review the allocation."_s;
        // 90.01 plus the discount of 10 makes 100.01 against a balance of 100. The total is raised
        // to 200 so that the check on the amount received cannot be the one that fails.
        QTest::newRow("over the balance") << changed([](auto& d) {
            d.allocations[0].amount = 90.01;
            d.totalAmount = 200;
        }) << u"INV-1041: payment and discount exceed the current balance."_s;
        // The discount is not money received, so the 90 allocated is compared with the total by
        // itself, and 89.99 falls one cent short.
        QTest::newRow("allocated above the payment")
            << changed([](auto& d) { d.totalAmount = 89.99; })
            << u"The allocated amount exceeds the payment received."_s;
    }

    void validateMessagesInOrder() {
        QFETCH(ReceivePaymentDraft, draft);
        QFETCH(QString, message);
        // The table depends on these ids. a2 differs from a1 in its status, usd and none differ in
        // their currency, and each invoice after the first has one property that rules it out.
        const QList<PaymentAccount> accounts{account(u"a1"_s), account(u"a2"_s, u"Inactive"_s),
                                             account(u"usd"_s, 0, u"USD"_s),
                                             account(u"none"_s, 0, QString())};
        const QList<PracticeRecord> clients{client(u"c1"_s), client(u"c2"_s, QCborValue())};
        const QList<PracticeRecord> invoices{invoice(1, u"c1"_s, 100.0),
                                             invoice(2, u"c1"_s, 50, u"Draft"_s),
                                             invoice(3, u"c1"_s, 50, u"Paid"_s),
                                             invoice(4, u"c9"_s, 50),
                                             invoice(5, u"c1"_s, 0),
                                             invoice(6, u"c1"_s, 50, u"Sent"_s, u"USD"_s)};
        // validate() returns no value for a valid draft, which is mapped to an empty string to
        // match the rows without a message.
        QCOMPARE(draft.validate(accounts, clients, invoices).value_or(QString()), message);
    }

    // While a payment is edited, its own allocations must not count against the invoices. Amount
    // and discount are therefore added back to the balance: 0 + 50 + 5 = 55 for the first invoice.
    void editInvoicesShowTheBalanceBeforeThePayment() {
        const QList<PracticeRecord> invoices{invoice(1, u"c1"_s, 0, u"Paid"_s),
                                             invoice(2, u"c1"_s, 10, u"Overdue"_s), invoice(3, u"c1"_s, 5)};
        const QList<PaymentAllocation> allocations{PaymentAllocation{u"1"_s, 50.0, 5.0, u"70"_s},
                                                   PaymentAllocation{u"2"_s, 0.1, 0.2, u"71"_s}};
        const QList<PracticeRecord> before = paymentEditInvoices(invoices, allocations);
        QCOMPARE(before.at(0).json().value(u"DueAmount"_s), QCborValue(55.0));
        // A Paid invoice that is owed again becomes PartiallyPaid, while the Overdue one below
        // keeps its status.
        QCOMPARE(before.at(0).status(), u"PartiallyPaid"_s);
        // Values wrapped in QCborValue are compared without the tolerance QCOMPARE grants plain
        // doubles, so the sum has to be the very double written as 10.3. Adding in cents gives
        // that: 1000 + 10 + 20 = 1030. Adding the doubles one after another may miss it by the
        // last digit.
        QCOMPARE(before.at(1).json().value(u"DueAmount"_s), QCborValue(10.3));
        QCOMPARE(before.at(1).status(), u"Overdue"_s);
        // An invoice without an allocation comes back unchanged.
        QCOMPARE(before.at(2).json(), invoices.at(2).json());
    }

    void invoiceTaxes_data() {
        QTest::addColumn<QCborMap>("json");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("tax2Percent");
        QTest::addColumn<QString>("error");
        QTest::newRow("numbers") << map({{u"Oid"_s, 1}, {u"Percent"_s, 5}, {u"Tax2Percent"_s, 7.0}}) << 5.0
                                 << 7.0 << QString();
        QTest::newRow("percent as text, tax 2 missing")
            << map({{u"Oid"_s, u"hst"_s}, {u"Percent"_s, u" 13 "_s}}) << 13.0 << 0.0 << QString();
        // The key has to be present, but its content is not checked: blanks pass, and the missing
        // key in the next row does not.
        QTest::newRow("blank key accepted") << map({{u"Oid"_s, u"  "_s}}) << 0.0 << 0.0 << QString();
        QTest::newRow("missing key") << map({{u"Percent"_s, 5}}) << 0.0 << 0.0
                                     << u"Invalid invoice tax key."_s;
        QTest::newRow("percent no number") << map({{u"Oid"_s, 1}, {u"Percent"_s, u"five"_s}}) << 0.0 << 0.0
                                           << u"Invalid invoice tax rate: Percent."_s;
        // Missing and null are different cases. A missing rate reads as 0, whereas a null one is a
        // format error naming the field.
        QTest::newRow("tax 2 null") << map({{u"Oid"_s, 1}, {u"Tax2Percent"_s, QCborValue(QCborValue::Null)}})
                                    << 0.0 << 0.0 << u"Invalid invoice tax rate: Tax2Percent."_s;
    }

    void invoiceTaxes() {
        QFETCH(QCborMap, json);
        QFETCH(double, percent);
        QFETCH(double, tax2Percent);
        QFETCH(QString, error);
        try {
            const InvoiceTax tax = InvoiceTax::fromJson(json);
            // This point is reached when nothing was thrown, so a row that expects an error fails
            // here. An unexpected error fails in the handler below, where its message is compared
            // with an empty string.
            QVERIFY2(error.isEmpty(), "expected a format error");
            QCOMPARE(tax.percent, percent);
            QCOMPARE(tax.tax2Percent, tax2Percent);
            // The written form is compared with its own second pass, not with the input, since the
            // input may give a rate as text or leave keys out.
            QCOMPARE(InvoiceTax::fromJson(tax.toJson()).toJson(), tax.toJson());
        } catch (const FormatError& failure) {
            QCOMPARE(failure.message(), error);
        }
    }

    // Both rates apply to the same base when the last field is false: 5 + 7 = 12 on 100. Charging
    // the second on top of the first would give 12.35.
    void invoiceTaxTotal() {
        QCOMPARE((InvoiceTax{u"h"_s, u"HST"_s, 13, 0, false}).total(100), 13.0);
        QCOMPARE((InvoiceTax{u"x"_s, u"X"_s, 5, 7, false}).total(100), 12.0);
    }
};

QTEST_GUILESS_MAIN(PaymentModelsTest)
#include "tst_payment_models.moc"
