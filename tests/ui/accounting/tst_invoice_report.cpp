/*
 * Drives the invoice report page and its dialog through real widgets, against a fake practice
 * service that records each request. A fixture opens the page in a test window; the tests then
 * click its buttons, wait until the page is idle and compare the requests sent, the file written
 * and the messages shown. Save dialogs are scripted, so an answer is queued before the export that
 * will ask for it. The dialog tests use the fixture just for its service and controller and show
 * the report over a window of their own.
 */
#include <chrono>
#include <memory>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/engine.h"
#include "models/practice/practice_record.h"
#include "support/accessibility.h"
#include "support/fake_accounting_service.h"
#include "support/practice_fixture.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_windows.h"
#include "ui/components/dialog_frame.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/workspace/accounting/accounting_export_button.h"
#include "ui/workspace/accounting/accounting_failure.h"
#include "ui/workspace/accounting/invoice_report_dialog.h"
#include "ui/workspace/accounting/report_pdf_preview.h"

using namespace Qt::StringLiterals;
using app::AccountingExportFormat;
using app::InvoiceReportPage;
using testing::FakeAccountingService;
using Mode = testing::PracticeFixture::Mode;

namespace {

// Used both to register the fake's answer and to pick the report requests out of all those
// recorded, so the two agree.
const QString reportPath = u"/api/Report/DownloadByName(Invoice Report)"_s;

app::PracticeRecord invoice(const QCborMap& fields = {}) {
    // Oid 42 gives the title INV-0042 when the invoice has no number of its own. The given fields
    // are inserted afterwards, so they can add to the record or replace this value.
    QCborMap json{{u"Oid"_s, 42}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        json.insert(it.key(), it.value());
    return app::PracticeRecord(app::RecordKind::invoice, json);
}

// The invoice report page in a window of its own engine over a controller on the fake practice
// service, which answers the report by the Accept asked for.
struct InvoiceWindow {
    testing::PracticeFixture f;
    std::unique_ptr<engine::Engine> engine;
    // Cleared by Qt when the page is destroyed, so a wait that outlasts the page sees null and not
    // a stale pointer.
    QPointer<InvoiceReportPage> page;
    QTemporaryDir folder;
    // Three pages, the count the tests expect from a preview, and the bytes an exported PDF must
    // equal.
    QByteArray pdf = FakeAccountingService::pdfOfPages(3);
    // How long the fake holds back each report. It is read when a request comes in, so a test can
    // open the page at full speed and slow down just the next generation.
    std::chrono::milliseconds delay{0};
    int closes = 0;

    explicit InvoiceWindow(Mode mode = Mode::signedIn)
        : f(mode) {
        // The handler captures this fixture and reads the bytes and the delay at the time of each
        // request, not as they were at construction.
        f.fake.setRouteHandler("GET", reportPath, [this](const testing::RecordedRequest& request) {
            testing::FakeAnswer answer = FakeAccountingService::reportFile(request, pdf);
            answer.delay = delay;
            return answer;
        });
    }
    // Members are destroyed in reverse order, which would take away the page pointer, the folder
    // and the close counter before the engine. Resetting it first ends the window while what its
    // callbacks use still exists. Where no window was opened this does nothing.
    ~InvoiceWindow() { engine.reset(); }

    void open(const app::PracticeRecord& record = invoice()) {
        engine = testing::makeTestEngine();
        page = new InvoiceReportPage(f.controller.get(), record, [this] { ++closes; });
        engine->setContent(page);
        QWidget* root = engine->rootView();
        app::applyPracticeTheme(root);
        root->resize(1000, 800);
        root->show();
        // A QVERIFY here would return from this helper alone and let the test run on with a window
        // that cannot be clicked, so the failure ends the program.
        if (!QTest::qWaitForWindowExposed(root))
            qFatal("window not exposed");
    }
    // Waits up to ten seconds for the page to settle: no generation, no export, and a preview that
    // is absent, has its pages or has failed. The condition is tested at once, so after a click
    // the page must already have raised its flag, or the wait would end before the work began. A
    // destroyed page counts as not idle.
    [[nodiscard]] bool idle() const {
        return QTest::qWaitFor(
            [this] {
                return page && !page->state().generating && !page->state().exporting &&
                       (!page->preview() || page->preview()->state().pageCount > 0 ||
                        page->preview()->state().failed);
            },
            10000);
    }
    [[nodiscard]] bool opened(const app::PracticeRecord& record = invoice()) {
        open(record);
        return idle();
    }

    testing::ScriptedFileDialogs& dialogs() const { return testing::TestWindows::fileDialogs(*engine); }
    QList<testing::RecordedRequest> reportRequests() const {
        QList<testing::RecordedRequest> out;
        for (const auto& request : f.fake.requests()) {
            if (request.path == reportPath)
                out << request;
        }
        return out;
    }
    // Looks a control up by its accessible name, as a screen reader would present it, so a renamed
    // button fails the tests that use it.
    template <class T = QWidget> T* named(const QString& name) const {
        return testing::findAccessible<T>(page, name);
    }
    app::AccountingExportButton* exportButton() const {
        return page->findChild<app::AccountingExportButton*>();
    }
    // Chooses a format from the export menu as the user does.
    void exportAs(AccountingExportFormat format) {
        // The click opens the menu, and the entry is triggered once the menu is visible. Entries
        // are found by position, so the menu's order must follow the values of the format enum.
        QTest::mouseClick(exportButton(), Qt::LeftButton);
        QMenu* menu = exportButton()->formatMenu();
        QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }));
        menu->actions().at(int(format))->trigger();
    }
    QString exportMessage() const {
        auto* label = page->findChild<QLabel*>(u"invoice-report-export-message"_s);
        // A hidden label counts as no message, whatever text it still holds. Visibility is judged
        // relative to the page, so it does not depend on the window being shown.
        return label->isVisibleTo(page) ? label->text() : QString();
    }
};

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that is missing or cannot be opened gives the same empty result as an empty one; the
    // tests compare with bytes that are expected to be there.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class InvoiceReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWithOnePdfRequestAndExportsItWithoutAnother() {
        InvoiceWindow w;
        QVERIFY(w.opened());
        QCOMPARE(w.page->findChild<QLabel*>(u"invoice-report-title"_s)->text(),
                 u"Invoice Report · INV-0042"_s);
        QVERIFY(w.page->preview());
        QCOMPARE(w.page->preview()->state().pageCount, 3);
        // Opening alone generates the report. This one request is the baseline for the check after
        // the export.
        QCOMPARE(w.reportRequests().size(), 1);
        const testing::RecordedRequest first = w.reportRequests().constFirst();
        // The report is narrowed to one invoice by a criteria expression on its Oid, and the file
        // type goes in the query as well as in the Accept header.
        QCOMPARE(testing::queryParameters(first),
                 (QHash<QString, QString>{{u"fileType"_s, u"Pdf"_s}, {u"criteria"_s, u"[Oid] = 42"_s}}));
        QCOMPARE(first.header("Accept"), std::optional<QByteArray>("application/pdf"));
        QCOMPARE(first.header("Authorization"), std::optional<QByteArray>("Bearer tok"));
        QVERIFY(w.named<QPushButton>(u"Generate"_s)->isEnabled());
        QVERIFY(w.exportButton()->isEnabled());
        QVERIFY(testing::unnamedControls(w.page).isEmpty());

        const QString path = w.folder.filePath(u"invoice.pdf"_s);
        w.dialogs().answerPath(path);
        w.exportAs(AccountingExportFormat::pdf);
        QVERIFY(w.idle());
        // Still one: the PDF export writes the bytes the preview was made from. The comparison
        // with the served bytes below shows that they reach the file unaltered.
        QCOMPARE(w.reportRequests().size(), 1);
        QCOMPARE(w.dialogs().requests.size(), 1);
        QCOMPARE(w.dialogs().requests.constFirst().options.title, u"Export PDF"_s);
        QCOMPARE(readFile(path), w.pdf);
        QCOMPARE(w.exportMessage(), QString());
    }

    // The page holds a PDF and nothing else, so these formats need a second request, with their
    // own file type and Accept header.
    void otherFormatsAskTheService_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CSV") << int(AccountingExportFormat::csv) << u"Csv"_s << QByteArray("text/csv")
                             << FakeAccountingService::csv();
        QTest::newRow("XLS") << int(AccountingExportFormat::xls) << u"Xls"_s
                             << QByteArray("application/vnd.ms-excel") << FakeAccountingService::xls();
    }
    void otherFormatsAskTheService() {
        QFETCH(int, format);
        QFETCH(QString, fileType);
        QFETCH(QByteArray, accept);
        QFETCH(QByteArray, bytes);
        InvoiceWindow w;
        QVERIFY(w.opened());
        const QString path = w.folder.filePath(u"invoice.out"_s);
        w.dialogs().answerPath(path);
        w.exportAs(AccountingExportFormat(format));
        QVERIFY(w.idle());
        // The first request came from opening the page, the second from the export, so the last
        // one recorded is the one to examine.
        QCOMPARE(w.reportRequests().size(), 2);
        const testing::RecordedRequest asked = w.reportRequests().constLast();
        QCOMPARE(testing::queryParameters(asked).value(u"fileType"_s), fileType);
        QCOMPARE(asked.header("Accept"), std::optional<QByteArray>(accept));
        QCOMPARE(readFile(path), bytes);
        // The shown PDF stays.
        QCOMPARE(w.page->preview()->state().pageCount, 3);
    }

    // Bytes that are not a CSV fail the export; nothing is saved, and the preview stays.
    void failedExportShowsItsMessage() {
        InvoiceWindow w;
        QVERIFY(w.opened());
        // Queued for the next request, this takes the place of the route's usual answer. Its
        // status is 200, so the status cannot reveal the failure and the content has to be
        // checked.
        w.f.fake.enqueue("GET", reportPath, testing::FakeAnswer::text(200, "<!doctype html><p>Sign in</p>"));
        w.exportAs(AccountingExportFormat::csv);
        QVERIFY(w.idle());
        QCOMPARE(w.exportMessage(),
                 u"Unable to export CSV. The server did not return a valid CSV. Please try again."_s);
        // No save dialog was opened: the answer is checked before the user is asked for a place to
        // save it.
        QVERIFY(w.dialogs().requests.isEmpty());
        QVERIFY(w.page->preview());
        // The next generation clears it.
        QTest::mouseClick(w.named<QPushButton>(u"Generate"_s), Qt::LeftButton);
        QVERIFY(w.idle());
        QCOMPARE(w.exportMessage(), QString());
    }

    // The invoice's title comes from the service: it is cleaned before it is offered as a name.
    void suggestedName_data() {
        QTest::addColumn<QCborMap>("fields");
        QTest::addColumn<QString>("name");
        // Without an invoice number the name is made from the Oid, padded to four digits: 42
        // becomes INV-0042.
        QTest::newRow("by its Oid") << QCborMap() << u"INV-0042_Invoice Report.pdf"_s;
        // The slash, the colon and both backslashes each become a hyphen, so 2024/07:A\..\x turns
        // into 2024-07-A-..-x. The dots stay, but with no separator beside them they no longer
        // name a parent folder.
        QTest::newRow("a number with separators") << QCborMap{{u"InvoiceNo"_s, u"2024/07:A\\..\\x"_s}}
                                                  << u"INV-2024-07-A-..-x_Invoice Report.pdf"_s;
    }
    void suggestedName() {
        QFETCH(QCborMap, fields);
        QFETCH(QString, name);
        InvoiceWindow w;
        QVERIFY(w.opened(invoice(fields)));
        // The name is read from the recorded request, so the dialog can be cancelled and no file
        // is needed.
        w.dialogs().answerCancel();
        w.exportAs(AccountingExportFormat::pdf);
        QVERIFY(w.idle());
        QCOMPARE(w.dialogs().requests.size(), 1);
        QCOMPARE(w.dialogs().requests.constFirst().options.suggestedName, name);
        // A cancelled save is no failure.
        QCOMPARE(w.exportMessage(), QString());
    }

    void demoModeAsksToSignIn() {
        InvoiceWindow w(Mode::demo);
        QVERIFY(w.opened());
        // The same widget is read again after the retry, so a repeated failure is expected to
        // leave it in place and not build a new one.
        auto* failure = w.page->findChild<app::AccountingFailure*>(u"invoice-report-failure"_s);
        QVERIFY(failure && failure->isVisibleTo(w.page));
        QCOMPARE(failure->message(), u"Sign in to view the Invoice Report."_s);
        QVERIFY(!w.exportButton()->isEnabled());
        // Trying again while still in demo mode has to end in the same state, again without a
        // request to the service.
        QTest::mouseClick(testing::findAccessible<QPushButton>(failure, u"Try again"_s), Qt::LeftButton);
        QVERIFY(w.idle());
        QCOMPARE(failure->message(), u"Sign in to view the Invoice Report."_s);
        QVERIFY(!w.exportButton()->isEnabled());
        QVERIFY(!w.page->preview());
        QVERIFY(w.f.fake.requests().isEmpty());
    }

    void generateShowsTheSpinnerThenAFreshPreview() {
        InvoiceWindow w;
        QVERIFY(w.opened());
        QPointer<app::ReportPdfPreview> first = w.page->preview();
        // Leaves page 1 on purpose: if the old preview were kept, or its position carried over,
        // the check for page 1 at the end would fail.
        first->nextPage();
        QCOMPARE(first->state().currentPage, 2);

        // Long enough to look at the page while the report is on its way. The checks right after
        // the click need the spinner up and the old preview gone without the event loop having run
        // again.
        w.delay = std::chrono::milliseconds(300);
        QTest::mouseClick(w.named<QPushButton>(u"Generate"_s), Qt::LeftButton);
        QVERIFY(w.page->findChild<app::ProgressSpinner*>(u"invoice-report-spinner"_s)->isVisibleTo(w.page));
        QVERIFY(!w.page->preview());
        QVERIFY(!w.named<QPushButton>(u"Generate"_s)->isEnabled());
        QVERIFY(!w.exportButton()->isEnabled());
        QVERIFY(w.idle());

        QVERIFY(w.page->preview());
        QVERIFY(w.page->preview() != first.data());
        // Retried because a widget may be deleted later, from the event loop, after it has left
        // the page.
        QTRY_VERIFY(!first);
        QCOMPARE(w.page->preview()->state().currentPage, 1);
        QCOMPARE(w.page->findChild<QLabel*>(u"pdf-page-position"_s)->text(), u"1 / 3"_s);
        QCOMPARE(w.reportRequests().size(), 2);
    }

    // The dialog over a window as the program has it (the root view inside the window manager's
    // window): 20 in from the window's edges, at most 1000 wide and 90 % of its height; its
    // preview and its export reach the window's plug-ins; "Close report" ends it.
    void dialogFitsTheWindowAndReachesItsPlugins_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("card");
        // 1400 less 20 on each side is 1360, above the limit, so the width is 1000 and the left
        // edge (1400 - 1000) / 2 = 200. The height is 90 % of 1000, which leaves 50 above and
        // below.
        QTest::newRow("wide") << QSize(1400, 1000) << QRect(200, 50, 1000, 900);
        // 700 less 40 is 660, under the limit, so the side margins of 20 decide the width. The
        // height is 90 % of 600, or 540, with 30 above and below.
        QTest::newRow("narrow") << QSize(700, 600) << QRect(20, 30, 660, 540);
    }
    void dialogFitsTheWindowAndReachesItsPlugins() {
        QFETCH(QSize, window);
        QFETCH(QRect, card);
        InvoiceWindow w;
        // Declared after the fixture and so destroyed before it: the window and a dialog still on
        // it go while the controller they use is alive.
        testing::TestWindows windows;
        engine::Engine& engine = windows.open();
        QWidget* top = windows.manager().topLevelWidget(engine.windowId());
        auto* content = new QWidget;
        engine.setContent(content);
        app::applyPracticeTheme(top);
        top->resize(window);
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));
        // The call runs up to its first suspension, so the dialog can be looked up straight away.
        // The task is kept because it finishes when the dialog is closed.
        QCoro::Task<> shown = app::showInvoiceReport(content, w.f.controller.get(), invoice());
        auto* dialog = top->findChild<app::DialogFrame*>(u"invoice-report-dialog"_s);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // Retried because the card may be laid out after the window has been exposed.
        QTRY_COMPARE(dialog->card()->geometry(), card);
        QCOMPARE(dialog->accessibleName(), u"Invoice Report · INV-0042"_s);
        // The expression is evaluated again and again until it holds; its first half keeps the
        // second from using a null preview while the report is still loading.
        QTRY_VERIFY(dialog->findChild<app::ReportPdfPreview*>() &&
                    dialog->findChild<app::ReportPdfPreview*>()->state().pageCount == 3);
        QCOMPARE(dialog->findChild<QLabel*>(u"pdf-page-position"_s)->text(), u"1 / 3"_s);

        // These are the file dialogs of the engine behind the window. A request recorded here
        // shows that the export found that engine from inside the dialog.
        testing::ScriptedFileDialogs& files = testing::TestWindows::fileDialogs(engine);
        files.answerCancel();
        auto* exportButton = dialog->findChild<app::AccountingExportButton*>();
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QTRY_VERIFY(exportButton->formatMenu()->isVisible());
        exportButton->formatMenu()->actions().at(0)->trigger();
        QTRY_COMPARE(files.requests.size(), 1);
        QCOMPARE(files.requests.constFirst().options.suggestedName, u"INV-0042_Invoice Report.pdf"_s);

        QTest::mouseClick(testing::findAccessible<QWidget>(dialog, u"Close report"_s), Qt::LeftButton);
        // Runs the event loop until the task completes, which shows that the close button ends it.
        // Without the close this would have nothing to wait for but the user.
        testing::run(std::move(shown));
        QTRY_VERIFY(!top->findChild<app::DialogFrame*>());
        // The preview and the cancelled PDF export shared a single download.
        QCOMPARE(w.reportRequests().size(), 1);
    }

    // Closed while its report downloads: the answer that arrives afterwards changes nothing.
    void closedDialogDropsTheLateAnswer() {
        InvoiceWindow w;
        // The report must still be on its way when the dialog is closed, so the delay is set
        // before the dialog is shown.
        w.delay = std::chrono::milliseconds(300);
        QWidget host;
        host.resize(900, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCoro::Task<> shown = app::showInvoiceReport(&host, w.f.controller.get(), invoice());
        QPointer<app::DialogFrame> dialog = host.findChild<app::DialogFrame*>(u"invoice-report-dialog"_s);
        QVERIFY(dialog);
        // Closing before the request had been sent would test something else; waiting for it
        // ensures that there is an answer to come late.
        QTRY_COMPARE(w.reportRequests().size(), 1);
        dialog->reject();
        testing::run(std::move(shown));
        QTRY_VERIFY(!dialog);
        // The answer is due 300 ms after the request, so 500 ms lets it arrive with the dialog
        // already destroyed. The test then passes if nothing breaks and no further request is
        // made.
        QTest::qWait(500);
        QCOMPARE(w.reportRequests().size(), 1);
    }
};

// Widgets, menus and mouse clicks need a full application object, which this macro creates before
// the tests run.
QTEST_MAIN(InvoiceReportTest)
#include "tst_invoice_report.moc"
