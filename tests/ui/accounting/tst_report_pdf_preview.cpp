/*
 * Drives the report PDF preview in a real window and checks its page stepping, its failure states,
 * the lifetime of its document and the pixels it paints. Each test builds a PreviewWindow, hands
 * it bytes through open or opened, then reads the outcome from the controls, the preview's state
 * or the counters of the engine's renderer. A document opens some time after the preview is made,
 * so a test either waits for the outcome or acts on purpose before it.
 */
#include <memory>

#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "engine/engine.h"
#include "plugins/pdf_renderer.h"
#include "support/accessibility.h"
#include "support/fake_accounting_service.h"
#include "support/test_windows.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/accounting/accounting_failure.h"
#include "ui/workspace/accounting/report_pdf_preview.h"

using namespace Qt::StringLiterals;
using app::ReportPdfPreview;
using testing::FakeAccountingService;

namespace {

// A preview in a window of its own engine, whose PDF renderer it uses.
struct PreviewWindow {
    std::unique_ptr<engine::Engine> engine = testing::makeTestEngine();
    QWidget* holder = new QWidget;
    // Reads as null once the preview is deleted, so waiting code can hold it without owning it.
    QPointer<ReportPdfPreview> preview;
    // Counts calls of the retry callback. The callback captures this struct's address, so the
    // struct must stay in place while the preview lives.
    int retries = 0;

    PreviewWindow() {
        new QVBoxLayout(holder);
        engine->setContent(holder);
        QWidget* root = engine->rootView();
        app::applyPracticeTheme(root);
        root->resize(700, 900);
        root->show();
        if (!QTest::qWaitForWindowExposed(root))
            qFatal("window not exposed");
    }
    // Resetting in the body tears the engine down while preview and retries still exist. Left to
    // member order, the engine would go last, since it is declared first.
    ~PreviewWindow() { engine.reset(); }

    plugins::PdfRenderer& renderer() const { return *engine->plugin<plugins::PdfRenderer>(); }

    // Returns without waiting, so the caller can still look at the preview before its document is
    // there.
    void open(const QByteArray& bytes) {
        preview = new ReportPdfPreview(
            bytes, [this] { ++retries; }, holder);
        holder->layout()->addWidget(preview);
    }
    // True means the load has ended, in pages or in failure; false means the wait timed out. Tests
    // that expect a failure must check for it themselves.
    [[nodiscard]] bool opened(const QByteArray& bytes) {
        open(bytes);
        return QTest::qWaitFor([this] { return preview->state().pageCount > 0 || preview->state().failed; });
    }

    template <class T = QWidget> T* named(const QString& name) const {
        return testing::findAccessible<T>(holder, name);
    }
    QToolButton* previous() const { return named<QToolButton>(u"Previous PDF page"_s); }
    QToolButton* next() const { return named<QToolButton>(u"Next PDF page"_s); }
    QString position() const { return holder->findChild<QLabel*>(u"pdf-page-position"_s)->text(); }
};

// The view as the user sees it, composed over white.
QImage shown(QWidget* view) {
    const QImage grab = view->grab().toImage();
    QImage image(grab.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // The temporary painter ends with this statement, so painting is finished before the image is
    // read or returned.
    QPainter(&image).drawImage(0, 0, grab);
    return image;
}

// Leaves room for slight rendering differences: a grey of 250 counts as white, 249 does not.
bool white(QRgb pixel) {
    return qRed(pixel) >= 250 && qGreen(pixel) >= 250 && qBlue(pixel) >= 250;
}

// The white page's extent along the middle row and column of the image.
QRect pageRect(const QImage& image) {
    // Stays -1 until a white pixel is met. The first and last hits are kept, so dark content
    // between them does not shrink the extent.
    int left = -1, right = -1, top = -1, bottom = -1;
    const int row = image.height() / 2;
    const int column = image.width() / 2;
    for (int x = 0; x < image.width(); ++x) {
        if (white(image.pixel(x, row))) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        if (white(image.pixel(column, y))) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    // Both corners belong to the rectangle: left 10 and right 109 give a width of 100. With no
    // white on either line the result is empty, with width 0.
    return left < 0 || top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

class ReportPdfPreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pagesStepAndStopAtTheEnds_data() {
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << 1;
        QTest::newRow("five pages") << 5;
    }
    void pagesStepAndStopAtTheEnds() {
        QFETCH(int, pages);
        PreviewWindow w;
        w.open(FakeAccountingService::pdfOfPages(pages));
        // Must come before any wait, because the opening text gives way to the position once
        // events are processed.
        QCOMPARE(w.position(), u"Opening PDF…"_s);
        QTRY_COMPARE(w.position(), u"1 / "_s + QString::number(pages));
        QVERIFY(w.previous() && w.next());
        QVERIFY(!w.previous()->isEnabled());
        QCOMPARE(w.next()->isEnabled(), pages > 1);

        for (int step = 1; step < pages; ++step)
            QTest::mouseClick(w.next(), Qt::LeftButton);
        QCOMPARE(w.position(), QString::number(pages) + u" / "_s + QString::number(pages));
        QVERIFY(!w.next()->isEnabled());
        // The navigator counts pages from 0 and the preview's state from 1: after four clicks in
        // five pages they read 4 and 5.
        QCOMPARE(w.preview->view()->pageNavigator()->currentPage(), pages - 1);
        // Past the end nothing moves.
        w.preview->nextPage();
        // The step was called on the preview itself, as a disabled button would swallow a click
        // and leave the preview's own limit untested.
        QCOMPARE(w.preview->state().currentPage, pages);

        for (int step = 1; step < pages; ++step)
            QTest::mouseClick(w.previous(), Qt::LeftButton);
        QCOMPARE(w.position(), u"1 / "_s + QString::number(pages));
        QVERIFY(!w.previous()->isEnabled());
        w.preview->previousPage();
        QCOMPARE(w.preview->state().currentPage, 1);
        QCOMPARE(w.next()->isEnabled(), pages > 1);
    }

    // Bytes that pass the PDF signature check and then hold junk.
    void unreadablePdfShowsTheFailureAndRetriesOnce() {
        PreviewWindow w;
        QVERIFY(w.opened(QByteArray("%PDF-1.7\n") + QByteArray(2000, 'x')));
        auto* failure = w.holder->findChild<app::AccountingFailure*>();
        QVERIFY(failure && failure->isVisibleTo(w.holder));
        QCOMPARE(failure->message(), u"Unable to preview this PDF. Please generate it again."_s);
        QVERIFY(!w.next()->isVisibleTo(w.holder));
        QTest::mouseClick(testing::findAccessible<QPushButton>(failure, u"Try again"_s), Qt::LeftButton);
        // The preview leaves the retry to its owner through the callback; one click must count
        // once.
        QCOMPARE(w.retries, 1);
    }

    // The PDF library loads on first use; when it cannot, the preview says so like any failure.
    void missingPdfLibraryShowsTheFailure() {
        PreviewWindow w;
        // The replacement has to be in place before the preview opens, since the library is loaded
        // at that point.
        w.engine->adoptPlugin<plugins::PdfRenderer>(
            std::make_unique<plugins::PdfRenderer>(u"no-such-folder/pdf_engine"_s));
        QVERIFY(w.opened(FakeAccountingService::pdfOfPages(2)));
        QVERIFY(w.preview->state().failed);
        QCOMPARE(w.renderer().documentsCreated(), 0);
        auto* failure = w.holder->findChild<app::AccountingFailure*>();
        QVERIFY(failure && failure->isVisibleTo(w.holder));
        QVERIFY(!w.preview->view());
    }

    void closingLeavesNoOpenDocument() {
        PreviewWindow w;
        // Closed before the document opened: none is made.
        w.open(FakeAccountingService::pdfOfPages(3));
        QVERIFY(!w.preview->state().document);
        delete w.preview;
        // Gives an opening that was still pending time to run; without the wait, the zero counts
        // below would prove nothing.
        QTest::qWait(50);
        QCOMPARE(w.renderer().documentsCreated(), 0);
        QCOMPARE(w.renderer().openDocuments(), 0);

        // Closed once open: its document is closed with it.
        QVERIFY(w.opened(FakeAccountingService::pdfOfPages(3)));
        QCOMPARE(w.renderer().openDocuments(), 1);
        // Becomes null when the document is destroyed, which shows more than the renderer's count
        // dropping.
        QPointer<QPdfDocument> document = w.preview->state().document;
        w.preview->release();
        QCOMPARE(w.renderer().openDocuments(), 0);
        QVERIFY(!document);
        QVERIFY(!w.preview->view());
        // A report after the release changes nothing.
        w.preview->nextPage();
        QCOMPARE(w.preview->state().currentPage, 1);
    }

    void firstPageShowsTheMarkWhereItWasDrawn() {
        PreviewWindow w;
        // A4 is 595 by 842 points; the square spans 60 to 160 from the top left.
        QVERIFY(w.opened(FakeAccountingService::pdfOfPages(1, QPointF(60, 60))));
        QPdfView* view = w.preview->view();
        QVERIFY(view && view->isVisible());
        // Maps points on the A4 page to pixels at whatever zoom the view chose: on a page 700
        // pixels wide, x = 110 lands 129 pixels from its left edge.
        const auto at = [](const QRect& page, qreal x, qreal y) {
            return QPoint(page.left() + int(page.width() * x / 595),
                          page.top() + int(page.height() * y / 842));
        };
        const auto markShown = [&] {
            const QImage image = shown(view->viewport());
            const QRect page = pageRect(image);
            // Too little white means the page is not painted yet; returning false makes the caller
            // try again.
            if (page.width() < 100)
                return false;
            // Samples the middle of the square, a spot far to its right, and one 20 points below
            // its lower edge, so a shifted, mirrored or enlarged mark fails.
            return qGray(image.pixel(at(page, 110, 110))) < 60 && white(image.pixel(at(page, 500, 110))) &&
                   white(image.pixel(at(page, 110, 180)));
        };
        // Painting finishes after the document has opened, so the grab is repeated until it
        // matches.
        QTRY_VERIFY_WITH_TIMEOUT(markShown(), 10000);
    }
};

QTEST_MAIN(ReportPdfPreviewTest)
#include "tst_report_pdf_preview.moc"
