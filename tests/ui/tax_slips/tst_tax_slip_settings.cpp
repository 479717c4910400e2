/*
 * Checks TaxSlipSettingsState on its own, with no window or widgets. Small JSON setups go through
 * parsed and load, and loaded picks one field from the resulting pairs, so a row can show which of
 * several sources supplies the text. Checking a typed text and composing the company details are
 * tested apart from loading.
 */
#include <QtTest>

#include "tax_slip_test_support.h"
#include "ui/workspace/tax_slips/tax_slip_settings.h"

using namespace Qt::StringLiterals;
using namespace tax_slip_tests;
using app::TaxSlipSettingsState;

class TaxSlipSettingsTest : public QObject {
    Q_OBJECT

    static QString loaded(const QCborMap& setup, const QString& key) {
        // The date stands in for today and is fixed so that the default year-end does not move: 10
        // March 2025 gives 31 December 2024.
        for (const auto& [field, text] : TaxSlipSettingsState::load(setup, QDate(2025, 3, 10))) {
            if (field == key)
                return text;
        }
        // Keeps a field that is absent from the result apart from one that is present but empty.
        return u"(no field)"_s;
    }

private Q_SLOTS:
    void loads_data() {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing: last year's 31 December")
            << QByteArray("{}") << u"yearEnd"_s << u"2024-12-31"_s;
        QTest::newRow("nothing: RP") << QByteArray("{}") << u"rpCode"_s << u"RP"_s;
        QTest::newRow("nothing: empty") << QByteArray("{}") << u"filerEmail"_s << QString();
        // Setup keys may start with a capital: BusinessId fills businessId.
        QTest::newRow("a capitalised key")
            << QByteArray(R"({"settings":{"BusinessId":"123456789"}})") << u"businessId"_s << u"123456789"_s;
        // Three places offer a business number, and the one under settings is taken before the top
        // level and the company.
        QTest::newRow("settings win") << QByteArray(R"({"businessId":"2","company":{"businessId":"3"},
                                                       "settings":{"businessId":"1"}})")
                                      << u"businessId"_s << u"1"_s;
        // A null under settings counts as absent, so the search goes on and finds the top-level
        // "2".
        QTest::newRow("a null does not hide")
            << QByteArray(R"({"businessId":"2","settings":{"businessId":null}})") << u"businessId"_s
            << u"2"_s;
        QTest::newRow("the company's settings")
            << QByteArray(R"({"company":{"settings":{"filerName":"Jo"}}})") << u"filerName"_s << u"Jo"_s;
        QTest::newRow("the company's own value")
            << QByteArray(R"({"company":{"filerName":"Al"}})") << u"filerName"_s << u"Al"_s;
        // The date before the T is kept and the rest is dropped.
        QTest::newRow("a time part is cut")
            << QByteArray(R"({"settings":{"yearEnd":"2024-06-30T00:00:00Z"}})") << u"yearEnd"_s
            << u"2024-06-30"_s;
        QTest::newRow("companyYearEnd")
            << QByteArray(R"({"companyYearEnd":"2024-03-31"})") << u"yearEnd"_s << u"2024-03-31"_s;
        // defaults comes before period, whose "x" would otherwise show up here.
        QTest::newRow("the defaults")
            << QByteArray(R"({"defaults":{"yearEnd":"2024-08-31"},"period":{"yearEnd":"x"}})") << u"yearEnd"_s
            << u"2024-08-31"_s;
        // Here defaults is a text and not a map; it has to be passed over so that period gets its
        // turn.
        QTest::newRow("the period") << QByteArray(R"({"defaults":"none","period":{"yearEnd":"2024-07-31"}})")
                                    << u"yearEnd"_s << u"2024-07-31"_s;
        // Loading neither pads nor rejects an odd date, so the user sees what is stored; judging
        // it is left to check.
        QTest::newRow("a short text shows whole")
            << QByteArray(R"({"yearEnd":"2024-6-3"})") << u"yearEnd"_s << u"2024-6-3"_s;
    }
    void loads() {
        QFETCH(QByteArray, setup);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(loaded(parsed(setup.constData()), key), text);
    }

    // An empty text passes for the business number and for the account reference but fails for the
    // year-end, which is the one required value here.
    void checks_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("failure");
        const QString business = u"Enter the 9-digit business number."_s;
        const QString account = u"Enter a 4-digit account reference, including leading zeros."_s;
        const QString date = u"Enter a valid date in YYYY-MM-DD format."_s;
        QTest::newRow("8 digits") << u"businessId"_s << u"12345678"_s << business;
        QTest::newRow("9 digits") << u"businessId"_s << u"123456789"_s << QString();
        QTest::newRow("10 digits") << u"businessId"_s << u"1234567890"_s << business;
        // Nine characters long, so it fails for the letter and not for the length.
        QTest::newRow("letters") << u"businessId"_s << u"12345678a"_s << business;
        QTest::newRow("no business number") << u"businessId"_s << QString() << QString();
        QTest::newRow("0001") << u"accountNumber"_s << u"0001"_s << QString();
        QTest::newRow("1") << u"accountNumber"_s << u"1"_s << account;
        // The second account key follows the same rule: "1" is not padded to "0001" but refused.
        QTest::newRow("RZ 1") << u"t5018AccountNumber"_s << u"1"_s << account;
        QTest::newRow("no account") << u"accountNumber"_s << QString() << QString();
        // The shape is right, but February has no 30th day.
        QTest::newRow("30 February") << u"yearEnd"_s << u"2024-02-30"_s << date;
        QTest::newRow("a one-digit month") << u"yearEnd"_s << u"2024-6-30"_s << date;
        QTest::newRow("no year-end") << u"yearEnd"_s << QString() << date;
        QTest::newRow("a year-end") << u"yearEnd"_s << u"2024-06-30"_s << QString();
    }
    void checks() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, failure);
        QCOMPARE(TaxSlipSettingsState::check(key, text),
                 failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
    }

    void companyDetails() {
        // The name keeps its spaces while the city is trimmed, and the blank line1 leaves no stray
        // comma: " Ottawa " and "CA" become "Ottawa, CA".
        QCOMPARE(TaxSlipSettingsState::companyDetails(parsed(R"({"company":{"name":" Acme ","address":{
                     "city":" Ottawa ","country":"CA","line1":""},"homeCurrency":"CAD"}})")),
                 u" Acme \nOttawa, CA\nHome currency: CAD"_s);
        // With nothing known about the company the result is empty, without a bare "Home
        // currency:" label.
        QCOMPARE(TaxSlipSettingsState::companyDetails(parsed(R"({"company":{}})")), QString());
    }
};

QTEST_MAIN(TaxSlipSettingsTest)
#include "tst_tax_slip_settings.moc"
