/*
 * Times how long a new preview takes to show a document, for three document sizes. Each data row
 * gets its own engine and window, and within it seven previews are built and destroyed in turn
 * over the same bytes. The clock runs from the preview's construction until its viewport has been
 * grabbed, and the sorted times give the median and the fastest.
 */
#include <algorithm>
#include <memory>

#include <QElapsedTimer>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QTest>
#include <QVBoxLayout>

#include "bench/support/app_bench.h"
#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "support/fake_accounting_service.h"
#include "support/test_windows.h"
#include "ui/workspace/accounting/report_pdf_preview.h"

using namespace Qt::StringLiterals;
using namespace app;

// From the PDF's bytes to the first page painted in the preview: the preview's yield, opening the
// document, the viewer, the first page rendered and the frame that shows it. An invoice of one
// page and ledger-like reports of 50 and 500 pages of text and ruled lines.
class ReportPdfPreviewBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstPage_data() {
        QTest::addColumn<int>("pages");
        QTest::newRow("invoice, 1 page") << 1;
        QTest::newRow("report, 50 pages") << 50;
        QTest::newRow("report, 500 pages") << 500;
    }
    void firstPage() {
        QFETCH(int, pages);
        // Made before the timer starts, so generating the document is not counted.
        const QByteArray bytes = testing::FakeAccountingService::pdfOfPages(pages);
        auto engine = testing::makeTestEngine();
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        engine->setContent(holder);
        QWidget* root = engine->rootView();
        bench::showThemed(*root, {1000, 900});
        QVERIFY(QTest::qWaitForWindowExposed(root));

        QList<qint64> times;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer timer;
            timer.start();
            auto* preview = new ReportPdfPreview(bytes, {}, holder);
            layout->addWidget(preview);
            bool rendered = false;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // The view may not exist yet when this is polled, so each pass looks again.
                    // The "watched" property keeps later passes from connecting the same renderer
                    // twice.
                    if (QPdfView* view = preview->view()) {
                        if (auto* renderer = view->findChild<QPdfPageRenderer*>();
                            renderer && !renderer->property("watched").toBool()) {
                            renderer->setProperty("watched", true);
                            // With the preview as context the connection ends when it is deleted,
                            // before the captured flag goes out of scope.
                            connect(renderer, &QPdfPageRenderer::pageRendered, preview,
                                    [&rendered] { rendered = true; });
                        }
                    }
                    return rendered;
                },
                20000));
            // The frame that shows it.
            QCoreApplication::sendPostedEvents();
            // Grabbing paints the viewport at once, so the time includes the painting and not just
            // the rendered page.
            const QPixmap frame = preview->view()->viewport()->grab();
            Q_UNUSED(frame);
            times << timer.elapsed();
            delete preview;
            // Objects left to deleteLater go now, so they do not burden the next run.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Sorted, the seven times have the fastest at index 0 and the median at index 7 / 2 = 3.
        std::sort(times.begin(), times.end());
        qInfo("%d pages (%lld KB): first page painted in %lld ms (median of 7, fastest %lld ms); peak memory "
              "%s",
              pages, qint64(bytes.size() / 1024), times.at(times.size() / 2), times.constFirst(),
              qPrintable(bench::peakMemory()));
    }
};

QP_BENCH_MAIN(ReportPdfPreviewBench)
#include "bench_report_pdf_preview.moc"
