/*
 * Drives the reports section through real widgets against a fake accounting service, and checks
 * what is requested, what the page displays and what is saved. Each test builds a ReportsWindow
 * and opens it on the pinned date. Later steps act through clicks, keys and menus, and idle()
 * separates most actions from their checks, because loads, PDF previews and exports finish in the
 * event loop. Anything the first load must meet, such as taxes, a PDF or a delay, has to be set on
 * the fake before the window opens.
 */
#include <chrono>
#include <memory>

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/engine.h"
#include "support/accessibility.h"
#include "support/accounting_fixture.h"
#include "support/clock_pin.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_windows.h"
#include "ui/components/date_pickers.h"
#include "ui/components/empty_state.h"
#include "ui/components/form_kit.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/accounting/accounting_date_button.h"
#include "ui/workspace/accounting/accounting_export_button.h"
#include "ui/workspace/accounting/accounting_failure.h"
#include "ui/workspace/accounting/accounting_report_page.h"
#include "ui/workspace/accounting/accounting_reports_page.h"
#include "ui/workspace/accounting/report_pdf_preview.h"

using namespace Qt::StringLiterals;
using app::AccountingExportFormat;
using app::AccountingReport;
using app::AccountingReportPage;
using app::AccountingReportsPage;

namespace {

// Ends at the opening bracket because the report's title follows it, so one prefix matches the
// download of any report.
const QString reportsPath = u"/api/Reports/DownloadByName("_s;

// An entry for the fake's salesTaxes list. The tax is active unless the third argument says
// otherwise.
QCborMap tax(qint64 oid, const QString& name, bool inactive = false) {
    return QCborMap{{u"Oid"_s, oid}, {u"SalesTaxName"_s, name}, {u"Inactive"_s, inactive}};
}

// The reports section in a window of its own engine over a real controller and gateway against
// the fake accounting service, on 20 June 2024, for the linked client "c1".
struct ReportsWindow {
    // Declared before pin, whose initializer takes the clock from it.
    testing::AccountingFixture f;
    // The expected dates below rest on this day: a year to date runs from 2024-01-01 to
    // 2024-06-20, a month to date from 2024-06-01.
    testing::ClockPin pin{f.clock(), QDateTime(QDate(2024, 6, 20), QTime(9, 30))};
    std::unique_ptr<engine::Engine> engine;
    // Becomes null if the section is destroyed, which idle() checks before it asks for a page.
    QPointer<AccountingReportsPage> section;
    QTemporaryDir folder;

    // Links the client but opens nothing yet, so a test can still change the fake before the first
    // load.
    ReportsWindow() {
        f.accounting.apiKeys.insert(u"key-1"_s, QString());
        f.link(u"c1"_s, u"key-1"_s);
    }
    // The section was given a pointer to the controller in f. Resetting here takes the window down
    // while every member, the temporary folder included, still exists.
    ~ReportsWindow() { engine.reset(); }

    // Returns once the window is exposed, perhaps with the first load still running. Tests that
    // need to watch that load call this instead of opened().
    void open(int width = 1100) {
        engine = testing::makeTestEngine();
        section = new AccountingReportsPage(&f.controller(), u"c1"_s);
        engine->setContent(section);
        QWidget* root = engine->rootView();
        app::applyPracticeTheme(root);
        root->resize(width, 900);
        root->show();
        // A QVERIFY here would only leave this helper and let the test go on without a usable
        // window, so qFatal ends the run.
        if (!QTest::qWaitForWindowExposed(root))
            qFatal("window not exposed");
    }
    QWidget* root() const { return engine->rootView(); }
    AccountingReportPage* page() const { return section->currentPage(); }
    const app::AccountingReportPageState& state() const { return page()->state(); }

    // Nothing loads or exports any more, and a PDF shown is open.
    [[nodiscard]] bool idle() const {
        // Returns true at once if nothing is running, so it only waits for work that has already
        // raised its flag. After 10 seconds it gives up with false.
        return QTest::qWaitFor(
            [this] {
                // Read again at each poll, because choosing a report can put another page in
                // front.
                const AccountingReportPage* p = section ? section->currentPage() : nullptr;
                if (!p)
                    return false;
                const auto& s = p->state();
                const app::ReportPdfPreview* preview = p->preview();
                // A preview that failed to open also counts as finished. True therefore means
                // settled, not successful, and callers check the preview or the failure
                // themselves.
                return !s.loadingTaxes && !s.generating && !s.exporting &&
                       (!preview || preview->state().pageCount > 0 || preview->state().failed);
            },
            10000);
    }
    [[nodiscard]] bool opened(int width = 1100) {
        open(width);
        return idle();
    }

    // Report requests as request lines.
    QStringList reportRequests() const {
        // Only report downloads are counted, so other calls in the log do not disturb the expected
        // numbers.
        QStringList lines;
        for (const auto& request : f.accounting.http.requests()) {
            if (request.path.startsWith(reportsPath))
                lines << QString::fromLatin1(request.requestLine());
        }
        return lines;
    }
    QHash<QString, QString> lastReportQuery() const {
        // Walks back from the newest request. With no report request the result is empty, and a
        // lookup in it yields an empty string.
        for (qsizetype i = f.accounting.http.requests().size() - 1; i >= 0; --i) {
            const auto& request = f.accounting.http.requests().at(i);
            if (request.path.startsWith(reportsPath))
                return testing::queryParameters(request);
        }
        return {};
    }
    // The scripted dialogs belong to this window's engine, so open() must have run first.
    testing::ScriptedFileDialogs& dialogs() const { return testing::TestWindows::fileDialogs(*engine); }

    // Searches the current page only: visited pages are kept, and a control on one of them must
    // not be taken for the current one. A date button's name contains its date, so finding "To:
    // May 31, 2024" also proves the date was taken.
    template <class T = QWidget> T* named(const QString& name) const {
        return testing::findAccessible<T>(page(), name);
    }
    // The key is the widget's Qt object name. The result is null when the page has no such child
    // of type T.
    template <class T = QWidget> T* keyed(const QString& key) const { return page()->findChild<T*>(key); }
    // False for a widget that does not exist as well as for a hidden one.
    bool shows(const QString& key) const {
        QWidget* widget = keyed(key);
        return widget && widget->isVisibleTo(page());
    }
    app::ChoiceBox* selector() const { return keyed<app::ChoiceBox>(u"accounting-report-selector"_s); }
    app::AccountingExportButton* exportButton() const {
        return page()->findChild<app::AccountingExportButton*>();
    }
    QPushButton* generate() const { return keyed<QPushButton>(u"generate-report"_s); }
    app::AccountingFailure* failure() const { return keyed<app::AccountingFailure>(u"report-failure"_s); }
    // A hidden label reads as no message, whatever text it still holds.
    QString exportMessage() const {
        auto* label = keyed<QLabel>(u"report-export-message"_s);
        return label->isVisibleTo(page()) ? label->text() : QString();
    }

    // Chooses a report in the shown page's selector as the user does.
    void choose(const QString& title) {
        // The verifications in this helper only return from it, so a test notices a failed choice
        // by its own later checks.
        app::ChoiceBox* box = selector();
        const int row = box->findText(title);
        QVERIFY2(row >= 0, qPrintable(title));
        box->showPopup();
        QAbstractItemView* view = box->view();
        QTRY_VERIFY(view->isVisible());
        // Moving the current row chooses nothing yet; the Return key below commits it.
        view->setCurrentIndex(box->model()->index(row, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        // The page is fetched anew at each try, since the choice switches pages. The chosen report
        // may still be loading afterwards, so callers follow with idle().
        QTRY_COMPARE(app::title(page()->state().report), title);
    }
    // When a save dialog is expected, its answer has to be scripted with answerPath() before this
    // call.
    void exportAs(AccountingExportFormat format) {
        QTest::mouseClick(exportButton(), Qt::LeftButton);
        QMenu* menu = exportButton()->formatMenu();
        QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }));
        // The format's numeric value is used as the menu position, so the menu must list formats
        // in the order of the enum.
        menu->actions().at(int(format))->trigger();
    }
    // Picks a date through the button's picker.
    void pick(const QString& buttonName, QDate date) {
        // The name includes the date now on the button. After picking 1 July for "From: Jan 1,
        // 2024", the next pick has to ask for "From: Jul 1, 2024".
        QTest::mouseClick(named<QPushButton>(buttonName), Qt::LeftButton);
        // A guarded pointer, because the dialog may be deleted while the wait for its closing
        // still looks at it.
        QPointer<app::DatePickerDialog> picker;
        QVERIFY(QTest::qWaitFor([&] {
            for (auto* dialog : root()->findChildren<app::DatePickerDialog*>()) {
                // Only a visible picker counts, so one left over from an earlier pick is passed
                // over.
                if (dialog->isVisible())
                    picker = dialog;
            }
            return picker != nullptr;
        }));
        picker->calendar()->setSelectedDate(date);
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !picker || !picker->isVisible(); }));
        // A hidden dialog does not prove that its button has finished, so this waits until no date
        // button is picking before the caller reads the new date.
        QVERIFY(QTest::qWaitFor([&] {
            for (auto* button : page()->findChildren<app::AccountingDateButton*>()) {
                if (button->picking())
                    return false;
            }
            return true;
        }));
    }
};

// A file that cannot be opened reads as empty, so comparing with expected content fails when
// nothing was saved.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class AccountingReportsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensOnProfitAndLossForTheYearToDate() {
        ReportsWindow w;
        QVERIFY(w.opened());
        // The single request shows that opening generates the report without a click. Spaces
        // become %20 in the title but + in the parameter names.
        QCOMPARE(
            w.reportRequests(),
            QStringList{
                u"GET /api/Reports/DownloadByName(Profit%20and%20Loss)?fileType=Pdf&Start+Date=2024-01-01&End+Date=2024-06-20"_s});
        QCOMPARE(w.selector()->currentText(), u"Profit and Loss"_s);
        QCOMPARE(w.selector()->count(), 12);
        QCOMPARE(w.selector()->itemText(11), u"Purchases By Vendor Detail"_s);
        // Its open menu is at most 400 high, its entries cut rather than wrapped.
        w.selector()->showPopup();
        QTRY_VERIFY(w.selector()->view()->isVisible());
        // Measures the popup's own window, frame included, rather than the list inside it.
        QVERIFY2(w.selector()->view()->window()->height() <= 400,
                 qPrintable(QString::number(w.selector()->view()->window()->height())));
        QCOMPARE(w.selector()->view()->textElideMode(), Qt::ElideRight);
        w.selector()->hidePopup();
        QVERIFY(w.named<QPushButton>(u"From: Jan 1, 2024"_s));
        QVERIFY(w.named<QPushButton>(u"To: Jun 20, 2024"_s));
        QVERIFY(w.page()->preview());
        QCOMPARE(w.page()->preview()->state().pageCount, 1);
        // The hint stays away while the preview matches the chosen dates.
        QVERIFY(!w.shows(u"report-hint"_s));
        QVERIFY(w.generate()->isEnabled());
        QVERIFY(w.exportButton()->isEnabled());
        QVERIFY2(testing::unnamedControls(w.page()).isEmpty(),
                 qPrintable(testing::unnamedControls(w.page()).join(u", "_s)));
        // Only the shown report was built.
        QCOMPARE(w.section->state().visited, QList<AccountingReport>{AccountingReport::profitAndLoss});
        // Asking for a report that was not visited gives null and does not build its page.
        QVERIFY(!w.section->page(AccountingReport::balanceSheet));

        // Sizes follow the page: the selector 40 narrower up to 320, the preview the height less 170.
        QCOMPARE(w.selector()->parentWidget()->width(), 320);
        // The preview's height follows the visible part of the scroll area, not the window's 900.
        const int available = w.page()->findChild<QScrollArea*>()->viewport()->height();
        QCOMPARE(w.page()->preview()->height(), AccountingReportPage::previewHeight(available));
        // 300 less 170 is 130, which is raised to the minimum of 420. 1000 gives 830 unchanged,
        // and 2000 gives 1830, which is cut to 1200.
        QCOMPARE(AccountingReportPage::previewHeight(300), 420);
        QCOMPARE(AccountingReportPage::previewHeight(1000), 830);
        QCOMPARE(AccountingReportPage::previewHeight(2000), 1200);
    }

    // Each row gives a report's title, the text of its date buttons, its complete PDF query and
    // the file name suggested for a CSV. Reports "as of" a day have one date in the name, those
    // over a period have two.
    void datesAndNamesFollowTheReport_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("query");
        QTest::addColumn<QString>("name");
        QTest::newRow("Balance Sheet") << u"Balance Sheet"_s << QStringList{u"As of: Jun 20, 2024"_s}
                                       << QStringList{u"fileType=Pdf"_s, u"As Of Date=2024-06-20"_s}
                                       << u"c1_Balance Sheet_2024-06-20.csv"_s;
        // Has the same button as the balance sheet, but its parameter is "Date" instead of "As Of
        // Date".
        QTest::newRow("Trial Balance")
            << u"Trial Balance"_s << QStringList{u"As of: Jun 20, 2024"_s}
            << QStringList{u"fileType=Pdf"_s, u"Date=2024-06-20"_s} << u"c1_Trial Balance_2024-06-20.csv"_s;
        // This period starts on the first of the month, 1 June, where the cash flow below starts
        // on 1 January. Its parameter names are plural.
        QTest::newRow("PD7A") << u"PD7A Report"_s
                              << QStringList{u"From: Jun 1, 2024"_s, u"To: Jun 20, 2024"_s}
                              << QStringList{u"fileType=Pdf"_s, u"StartDates=2024-06-01"_s,
                                             u"EndDates=2024-06-20"_s}
                              << u"c1_PD7A Report_2024-06-01_2024-06-20.csv"_s;
        QTest::newRow("Cash Flow") << u"Cash Flow Report"_s
                                   << QStringList{u"From: Jan 1, 2024"_s, u"To: Jun 20, 2024"_s}
                                   << QStringList{u"fileType=Pdf"_s, u"Start Date=2024-01-01"_s,
                                                  u"End Date=2024-06-20"_s}
                                   << u"c1_Cash Flow Report_2024-01-01_2024-06-20.csv"_s;
    }
    void datesAndNamesFollowTheReport() {
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, query);
        QFETCH(QString, name);
        ReportsWindow w;
        QVERIFY(w.opened());
        w.choose(title);
        QVERIFY(w.idle());
        QCOMPARE(w.selector()->currentText(), title);
        QStringList faces;
        for (auto* button : w.page()->findChildren<app::AccountingDateButton*>())
            faces << button->text();
        QCOMPARE(faces, buttons);
        // One request for Profit and Loss on opening, one for the chosen report.
        QCOMPARE(w.reportRequests().size(), 2);
        QStringList asked;
        // Rebuilds each expected pair with the value really sent, so a missing parameter appears
        // as "Date=" in the failure. The size comparison below catches parameters nobody expected.
        const QHash<QString, QString> parameters = w.lastReportQuery();
        for (const QString& pair : query)
            asked << pair.section(u'=', 0, 0) + u'=' + parameters.value(pair.section(u'=', 0, 0));
        QCOMPARE(asked, query);
        QCOMPARE(parameters.size(), query.size());
        QVERIFY(w.page()->preview());

        // A CSV export asks the service for the CSV, under the report's dated name.
        const QString path = w.folder.filePath(u"report.csv"_s);
        w.dialogs().answerPath(path);
        w.exportAs(AccountingExportFormat::csv);
        QVERIFY(w.idle());
        // The third request is the export's own download; the PDF already loaded does not serve
        // for a CSV.
        QCOMPARE(w.reportRequests().size(), 3);
        QCOMPARE(w.lastReportQuery().value(u"fileType"_s), u"Csv"_s);
        QCOMPARE(w.dialogs().requests.constFirst().options.suggestedName, name);
        QCOMPARE(readFile(path), testing::FakeAccountingService::csv());
    }

    void salesTaxWaitsForAnActiveTax() {
        ReportsWindow w;
        // Set before opening, with the only tax inactive, so the report has nothing to choose
        // from.
        w.f.accounting.salesTaxes = {tax(5, u"HST"_s, true)};
        QVERIFY(w.opened());
        w.choose(u"Sales Tax"_s);
        QVERIFY(w.idle());
        QVERIFY(w.shows(u"report-no-sales-taxes"_s));
        auto* empty = w.keyed<app::EmptyState>(u"report-no-sales-taxes"_s);
        QCOMPARE(empty->title(), u"No active sales taxes"_s);
        QCOMPARE(empty->message(), u"Set up an active sales tax in Quorvane to generate this report."_s);
        QVERIFY(!w.generate()->isEnabled());
        QVERIFY(!w.exportButton()->isEnabled());
        QVERIFY(!w.shows(u"report-sales-tax"_s));
        QVERIFY(!w.shows(u"report-hint"_s));
        // Still only the opening report's request: without an active tax nothing is asked for.
        QCOMPARE(w.reportRequests().size(), 1);

        // A tax comes back: the first is chosen and the report generates for it.
        w.f.accounting.salesTaxes = {tax(5, u"HST"_s, true), tax(9, u"QST"_s), tax(7, u"GST"_s)};
        QTest::mouseClick(w.named<QPushButton>(u"Reload taxes"_s), Qt::LeftButton);
        QVERIFY(w.idle());
        QVERIFY(!w.shows(u"report-no-sales-taxes"_s));
        QCOMPARE(w.reportRequests().size(), 2);
        QCOMPARE(w.lastReportQuery().value(u"Sales Tax"_s), u"7"_s);
        auto* taxBox = w.keyed<app::ChoiceBox>(u"report-sales-tax"_s);
        QVERIFY(taxBox->isVisibleTo(w.page()));
        QCOMPARE(taxBox->currentText(), u"GST"_s);
        QCOMPARE(taxBox->count(), 2);
        QCOMPARE(taxBox->parentWidget()->width(), 240);
        QVERIFY(w.page()->preview());
        QVERIFY(w.generate()->isEnabled());

        // Another tax is a change: nothing regenerates until "Generate".
        taxBox->showPopup();
        QTRY_VERIFY(taxBox->view()->isVisible());
        // Row 1 is QST, whose id is 9.
        taxBox->view()->setCurrentIndex(taxBox->model()->index(1, 0));
        QTest::keyClick(taxBox->view(), Qt::Key_Return);
        QTRY_COMPARE(w.state().chosenTax, std::optional<qint64>(9));
        QVERIFY(w.shows(u"report-hint"_s));
        QCOMPARE(w.reportRequests().size(), 2);
        QTest::mouseClick(w.generate(), Qt::LeftButton);
        QVERIFY(w.idle());
        QCOMPARE(w.lastReportQuery().value(u"Sales Tax"_s), u"9"_s);
    }

    void changedDateDropsTheDownloadUnderWay() {
        ReportsWindow w;
        // Holds the download open for half a second, within which the date must be picked for the
        // test to catch it under way.
        w.f.accounting.reportDelay = [](const testing::RecordedRequest&) {
            return std::chrono::milliseconds(500);
        };
        // Not opened(), which would wait until the download had finished.
        w.open();
        QTRY_COMPARE(w.reportRequests().size(), 1);
        QVERIFY(w.state().generating);
        w.pick(u"To: Jun 20, 2024"_s, QDate(2024, 5, 31));
        QVERIFY(w.named<QPushButton>(u"To: May 31, 2024"_s));
        QVERIFY(w.shows(u"report-hint"_s));
        QCOMPARE(w.keyed<QLabel>(u"report-hint"_s)->text(), u"Generate the report to view these dates."_s);
        // The changed date ends the generating state at once, without waiting for the service to
        // answer.
        QVERIFY(!w.state().generating);
        QVERIFY(w.generate()->isEnabled());
        // The answer arrives and is dropped.
        QTest::qWait(700);
        // The 700 ms wait outlasts the 500 ms delay, so an absent PDF means the answer was
        // dropped, not that it is late.
        QVERIFY(!w.state().pdf);
        QVERIFY(!w.page()->preview());
        QVERIFY(w.shows(u"report-hint"_s));
        QCOMPARE(w.reportRequests().size(), 1);
    }

    void startAfterEndIsRefusedBeforeAnyRequest() {
        ReportsWindow w;
        QVERIFY(w.opened());
        // 1 July lies after the end date of 20 June.
        w.pick(u"From: Jan 1, 2024"_s, QDate(2024, 7, 1));
        QTest::mouseClick(w.generate(), Qt::LeftButton);
        QVERIFY(w.idle());
        const QString message = u"Start date must be on or before end date."_s;
        QVERIFY(w.failure()->isVisibleTo(w.page()));
        QCOMPARE(w.failure()->message(), message);
        // The export refuses the same dates with a message of its own, and does so before any file
        // dialog opens.
        w.exportAs(AccountingExportFormat::csv);
        QVERIFY(w.idle());
        QCOMPARE(w.exportMessage(), message);
        QVERIFY(w.dialogs().requests.isEmpty());
        // Neither the refused generation nor the refused export reached the service.
        QCOMPARE(w.reportRequests().size(), 1);

        // Its retry generates again once the dates are sound.
        w.pick(u"From: Jul 1, 2024"_s, QDate(2024, 2, 1));
        // Changing a date also clears the export's message.
        QCOMPARE(w.exportMessage(), QString());
        QTest::mouseClick(w.generate(), Qt::LeftButton);
        QVERIFY(w.idle());
        QCOMPARE(w.lastReportQuery().value(u"Start Date"_s), u"2024-02-01"_s);
        QVERIFY(w.page()->preview());
    }

    void visitedReportsStayWithoutNewRequests() {
        ReportsWindow w;
        QVERIFY(w.opened());
        // Guarded pointers: had the page or its preview been destroyed and built anew, these would
        // be null and the comparisons below would fail.
        QPointer<AccountingReportPage> profit = w.page();
        QPointer<app::ReportPdfPreview> preview = profit->preview();
        w.choose(u"Cash Flow Report"_s);
        QVERIFY(w.idle());
        w.choose(u"Profit and Loss"_s);
        QVERIFY(w.idle());
        QCOMPARE(w.page(), profit.data());
        QCOMPARE(w.page()->preview(), preview.data());
        QCOMPARE(w.selector()->currentText(), u"Profit and Loss"_s);
        QStringList titles;
        // Takes the text between the brackets, so "DownloadByName(Profit%20and%20Loss)?..."
        // becomes "Profit and Loss".
        for (const QString& line : w.reportRequests())
            titles << QUrl::fromPercentEncoding(line.section(u'(', 1).section(u')', 0, 0).toLatin1());
        QCOMPARE(titles, (QStringList{u"Profit and Loss"_s, u"Cash Flow Report"_s}));
        // Returning to a report does not list it a second time; the order is that of the first
        // visits.
        QCOMPARE(w.section->state().visited,
                 (QList<AccountingReport>{AccountingReport::profitAndLoss, AccountingReport::cashFlow}));
    }

    void pdfExportSavesTheShownBytes() {
        ReportsWindow w;
        // Has to be in place before opening, because the export is expected to save what the first
        // load brought.
        w.f.accounting.reportPdf = testing::FakeAccountingService::pdfOfPages(2);
        QVERIFY(w.opened());
        const QString path = w.folder.filePath(u"report.pdf"_s);
        w.dialogs().answerPath(path);
        w.exportAs(AccountingExportFormat::pdf);
        QVERIFY(w.idle());
        // No second request: the PDF comes from the bytes already loaded.
        QCOMPARE(w.reportRequests().size(), 1);
        QCOMPARE(w.dialogs().requests.constFirst().options.suggestedName,
                 u"c1_Profit and Loss_2024-01-01_2024-06-20.pdf"_s);
        QCOMPARE(readFile(path), w.f.accounting.reportPdf);
    }

    // An export whose load was replaced while it ran saves nothing and says nothing.
    void exportOfAReplacedLoadSavesNothing() {
        ReportsWindow w;
        QVERIFY(w.opened());
        // Set after opening, so that only the export's download is slowed.
        w.f.accounting.reportDelay = [](const testing::RecordedRequest&) {
            return std::chrono::milliseconds(300);
        };
        w.exportAs(AccountingExportFormat::xls);
        QTRY_COMPARE(w.reportRequests().size(), 2);
        // Generating and picking dates are locked while an export runs, so the replacement below
        // goes through the page's change() instead of a click.
        QVERIFY(!w.generate()->isEnabled());
        QVERIFY(!w.named<QPushButton>(u"To: Jun 20, 2024"_s)->isEnabled());
        w.page()->change([](app::AccountingReportPageState& s) { s.endDate = QDate(2024, 6, 1); });
        QVERIFY(w.idle());
        // The export downloads before it asks for a path, so one that was replaced in between
        // never opens a dialog.
        QVERIFY(w.dialogs().requests.isEmpty());
        QCOMPARE(w.exportMessage(), QString());
    }
};

QTEST_MAIN(AccountingReportsTest)
#include "tst_accounting_reports.moc"
