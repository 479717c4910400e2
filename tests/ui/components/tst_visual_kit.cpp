/*
 * Checks the shared widgets through what a user or a screen reader meets: grabbed pixels,
 * geometry, synthetic mouse events and QAccessible interfaces. Qt Test calls the private slots of
 * one test object in turn, and a slot ending in _data fills the table that its partner reads with
 * QFETCH, once per row. Widgets are built afresh for each run, but the QApplication is shared, so
 * a style set on it by one test stays in force for the next. Checks that hang on layout, timers or
 * scrolling wait for exposure or retry, because those settle in the event loop.
 */
#include <QAccessible>
#include <QApplication>
#include <QDateTimeEdit>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "ui/components/circle_action.h"
#include "ui/components/empty_state.h"
#include "ui/components/filter_pills.h"
#include "ui/components/gradient_mesh.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/inline_notice.h"
#include "ui/components/line_edit_accessible.h"
#include "ui/components/page_heading.h"
#include "ui/components/practice_backdrop.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_track.h"
#include "ui/components/scroll_area_accessible.h"
#include "ui/components/status_badge.h"
#include "ui/components/tap_surface.h"
#include "ui/components/toast.h"
#include "ui/practice_scroll_behavior.h"

using namespace Qt::StringLiterals;
using app::StatusBadge;

namespace {

// Renders the widget off screen, so it need not be shown first. The grab is in device pixels while
// callers pass logical points, hence the scaling: at a ratio of 2, point (20, 4) reads image pixel
// (40, 8).
QColor pixel(QWidget& widget, QPoint at) {
    return widget.grab().toImage().pixelColor(at * widget.devicePixelRatioF());
}

// Counts the mouse events that really arrive. The overrides do not call the base class, which
// leaves each event accepted, so it stops here instead of passing on to the parent. Double clicks
// need their own override because QWidget's default forwards them to mousePressEvent and would
// inflate the press count.
class ClickTarget : public QWidget {
public:
    // A bare QWidget has no size hint, so without a fixed size a layout could squeeze the target
    // to nothing and the clicks aimed at its centre would miss.
    ClickTarget() { setFixedSize(120, 40); }
    int presses = 0;
    int releases = 0;
    int doubleClicks = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
};

} // namespace

// A line edit of the program's own class, as a search field is.
class SearchField : public QLineEdit {
    Q_OBJECT
};

// Qt Test pairs a test with its table by name alone, so the two need not be neighbours: the table
// for textEndsAnswerAnAssistiveTool stands above another test and its own table.
class VisualKitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The near misses matter most here. "PartiallyPaid" contains "Paid" yet is Caution, and
    // "Highlights" begins with "High" yet is Neutral, so matching on a part of the word would
    // fail. Spaced and unspaced spellings must agree, and so must "Paid" and "paid".
    void statusTones_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("tone");
        // The status doubles as the row name, which is what a failure report shows. The tone is
        // cast because a streamed value must have exactly the type its column was declared with.
        const auto row = [](const char* s, StatusBadge::Tone t) {
            QTest::newRow(s) << QString::fromLatin1(s) << int(t);
        };
        row("PartiallyPaid", StatusBadge::Tone::Caution);
        row("Partially Paid", StatusBadge::Tone::Caution);
        row("Paid", StatusBadge::Tone::Done);
        row("paid", StatusBadge::Tone::Done);
        row("Overdue", StatusBadge::Tone::Alert);
        row("High", StatusBadge::Tone::Alert);
        row("WaitingForClient", StatusBadge::Tone::Caution);
        row("Medium", StatusBadge::Tone::Caution);
        row("Completed", StatusBadge::Tone::Done);
        row("InProgress", StatusBadge::Tone::Moving);
        row("In Progress", StatusBadge::Tone::Moving);
        row("ReadyToStart", StatusBadge::Tone::Neutral);
        row("Unapplied", StatusBadge::Tone::Neutral);
        row("Highlights", StatusBadge::Tone::Neutral);
    }
    void statusTones() {
        QFETCH(QString, status);
        QFETCH(int, tone);
        QCOMPARE(int(StatusBadge::toneOf(status)), tone);
    }

    void avatarColourFollowsName() {
        // An empty name is valid input: with no characters the sum is 0, and 0 % 5 = 0 still picks
        // a colour.
        QCOMPARE(app::InitialsAvatar::colourFor(QString()), QColor::fromRgba(0xFFE7ECCC));
        // "AB": 65 + 66 = 131, 131 % 5 = 1.
        QCOMPARE(app::InitialsAvatar::colourFor(u"AB"_s), QColor::fromRgba(0xFFECD8CD));
        app::InitialsAvatar one(u"Birch & Co"_s, 40);
        app::InitialsAvatar two(u"Birch & Co"_s, 40);
        QCOMPARE(one.colour(), two.colour());
        // The point is centred across the 40-pixel avatar but only 4 pixels from its top, so it
        // meets the background above the initials and not a letter.
        QCOMPARE(pixel(one, {20, 4}), one.colour());
    }

    // Values outside 0 to 1 are pulled to the nearer end, both in the constructor (1.7 becomes
    // 1.0) and in setValue (-0.2 becomes 0.0). The pixels then show that the painting follows the
    // clamped value.
    void progressTrackClamps() {
        app::ProgressTrack track(1.7, 8, Qt::red);
        QCOMPARE(track.value(), 1.0);
        track.resize(100, 8);
        // Eight pixels short of the right end, on the middle row: only a full bar reaches this
        // far, and the sample keeps clear of the bar's outermost edge.
        QCOMPARE(pixel(track, {92, 4}), QColor(Qt::red));
        track.setValue(-0.2);
        QCOMPARE(track.value(), 0.0);
        // At zero even the left end shows the track's own colour, so no stub of the red fill may
        // remain.
        QCOMPARE(pixel(track, {8, 4}), QColor::fromRgba(0xFFEEF0E9));
    }

    // Two separate limits are bracketed. Between 650 and 550 the action drops below the title
    // while the title stays at 34 pixels; between 550 and 450 the title itself shrinks to 28.
    void pageHeadingFollowsWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("titleSize");
        QTest::addColumn<bool>("beside");
        QTest::newRow("650") << 650 << 34 << true;
        QTest::newRow("550") << 550 << 34 << false;
        QTest::newRow("450") << 450 << 28 << false;
    }
    void pageHeadingFollowsWidth() {
        QFETCH(int, width);
        QFETCH(int, titleSize);
        QFETCH(bool, beside);
        auto* action = new QPushButton(u"New"_s);
        app::PageHeading heading(u"Clients"_s, u"Everyone you work with."_s, action);
        heading.resize(width, 140);
        heading.show();
        QCOMPARE(heading.titleLabel()->font().pixelSize(), titleSize);
        QCOMPARE(heading.trailingBeside(), beside);
        // Font size and placement mode are read straight after show, but the button's visibility
        // and position are retried, since the layout may move it in a later event. The position is
        // measured against the box that holds the title, not the label alone, which may be
        // narrower.
        QTRY_VERIFY(action->isVisible());
        if (beside)
            QTRY_VERIFY(action->geometry().left() > heading.titleLabel()->parentWidget()->geometry().right());
        else
            QTRY_VERIFY(action->geometry().top() >=
                        heading.titleLabel()->parentWidget()->geometry().bottom());
    }

    // The row starts on index 1 and the first click lands on that same pill. It must be reported
    // even though nothing changes, so the list is {1, 2} and not just {2}.
    void filterPillsReportEveryPress() {
        QList<int> pressed;
        app::FilterPills pills({u"All"_s, u"Open"_s, u"Done"_s}, 1, [&](int i) { pressed.append(i); });
        pills.resize(400, 40);
        pills.show();
        QCOMPARE(pills.pills().size(), 3);
        QTest::mouseClick(pills.pills().at(1), Qt::LeftButton);
        QTest::mouseClick(pills.pills().at(2), Qt::LeftButton);
        QCOMPARE(pressed, (QList<int>{1, 2}));
    }

    // A row that overflows grows by its scroll bar, which sits below the pills rather than over
    // them, and a mouse drag scrolls it.
    void filterPillsMakeRoomForTheirScrollBar() {
        QStringList labels;
        for (int i = 0; i < 12; ++i)
            labels.append(u"Filter %1"_s.arg(i));
        // Twelve pills cannot fit in 220 pixels, which forces the scroll bar to appear.
        app::FilterPills pills(labels, 0, [](int) {});
        app::applyPracticeTheme(&pills);
        pills.resize(220, 40);
        pills.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pills));
        QScrollBar* bar = pills.horizontalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QWidget* first = pills.pills().first();
        // If the bar took its space out of the original 40 pixels, the viewport would become
        // shorter than a pill and cut it off. The message prints both heights.
        QVERIFY2(pills.viewport()->height() >= first->height(),
                 qPrintable(u"%1 < %2"_s.arg(pills.viewport()->height()).arg(first->height())));
        // A scroll area keeps its bar inside a container widget, so the bar's own y is relative to
        // that container. Mapping it to the pills gives the same coordinates as the viewport's
        // geometry, and only then can the two be compared.
        QVERIFY(bar->mapTo(&pills, QPoint(0, 0)).y() > pills.viewport()->geometry().bottom());

        QWidget* viewport = pills.viewport();
        const int y = viewport->height() / 2;
        // The drag runs leftwards from x = 200 through 190, 170 and so on to 30, and is released
        // at 20. The short waits give each move its own time and let events run, so it looks like
        // a real drag and not one jump. Pulling the row left raises the bar's value above 0.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, y));
        for (int x = 190; x >= 20; x -= 20) {
            QTest::qWait(10);
            QTest::mouseMove(viewport, QPoint(x, y));
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, y));
        QTRY_VERIFY(bar->value() > 0);

        // Wide enough again: no bar, and the row takes its own height only.
        pills.setLabels({u"All"_s, u"Open"_s});
        // This wait has to come before the height check, which does not retry: the row shrinks
        // only once the layout has dropped the bar. The result is 36 although the test asked for
        // 40, so the widget settles its own height.
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(pills.height(), 36);
    }

    // Leaving out the callback is a supported use and gives a disabled button, so a press can
    // never run into an empty function. The label still serves as the tool tip in that state.
    void circleActionWithoutActionIsDisabled() {
        int presses = 0;
        app::CircleAction idle(app::PracticeIcon::Close, u"Close"_s);
        QVERIFY(!idle.isEnabled());
        QCOMPARE(idle.toolTip(), u"Close"_s);
        app::CircleAction live(app::PracticeIcon::Close, u"Close"_s, [&] { ++presses; });
        live.show();
        QTest::mouseClick(&live, Qt::LeftButton);
        QCOMPARE(presses, 1);
    }

    // Both toasts are requested at once, yet the first text must stay up for its full time before
    // the second replaces it. One widget carries both texts: the pointer found at the start is
    // still the one watched when the last toast goes.
    void toastsQueueAndGo() {
        QWidget window;
        window.resize(600, 400);
        window.show();
        app::showToast(&window, u"Client created. A little progress."_s);
        app::showToast(&window, u"Second"_s);
        auto* toast = window.findChild<QWidget*>(u"practice-toast"_s);
        QVERIFY(toast);
        QVERIFY(toast->isVisible());
        // Looks the label up on each call, so the retry below reads whatever label the toast holds
        // at that moment.
        const auto shown = [toast] {
            return toast->findChild<QLabel*>()->text();
        };
        QCOMPARE(shown(), u"Client created. A little progress."_s);
        // Floating: above the bottom edge, inside the window.
        QVERIFY(toast->geometry().bottom() < window.height() - 8);
        // Each wait is the display time plus two seconds of slack for slow machines. The second
        // wait starts anew, because the queued toast gets a display time of its own.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), u"Second"_s, app::toastDurationMs + 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), app::toastDurationMs + 2000);
    }

    // Service and user text in the kit is never read as markup: an image tag naming a local file
    // shows as its text and loads nothing.
    void kitTextIsNeverMarkup_data() {
        QTest::addColumn<int>("component");
        QTest::newRow("inline notice") << 0;
        QTest::newRow("empty state title") << 1;
        QTest::newRow("empty state message") << 2;
        QTest::newRow("page heading") << 3;
        QTest::newRow("toast") << 4;
    }
    void kitTextIsNeverMarkup() {
        QFETCH(int, component);
        QTemporaryDir dir;
        QImage red(60, 60, QImage::Format_RGB32);
        // Pure red acts as the tell-tale: if the tag were read as markup, the 60 by 60 picture
        // would put this colour into the grab. The check therefore needs every widget in the
        // window to avoid this exact red.
        red.fill(Qt::red);
        const QString file = dir.filePath(u"red.png"_s);
        // Without a saved file there would be nothing to load, and the search for red pixels would
        // pass for the wrong reason.
        QVERIFY(red.save(file));
        const QString markup = u"<img src=\""_s + QUrl::fromLocalFile(file).toString() + u"\">"_s;

        QWidget window;
        window.resize(640, 400);
        auto* layout = new QVBoxLayout(&window);
        // The numbers are those of the table above, so a new component needs both a row and a
        // case. A number without a case leaves the window empty and fails at the shownAsText
        // check.
        switch (component) {
        case 0:
            layout->addWidget(new app::InlineNotice(markup, true));
            break;
        case 1:
            layout->addWidget(new app::EmptyState(markup, u"m"_s, app::PracticeIcon::Info));
            break;
        case 2:
            layout->addWidget(new app::EmptyState(u"t"_s, markup, app::PracticeIcon::Info));
            break;
        case 3:
            layout->addWidget(new app::PageHeading(markup, markup));
            break;
        case 4:
            app::showToast(&window, markup);
            break;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The format is compared only on labels that hold the whole markup string. The flag makes
        // sure at least one was found; otherwise a component that altered or dropped the text
        // would pass with nothing compared.
        bool shownAsText = false;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (label->text() == markup) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                shownAsText = true;
            }
        }
        QVERIFY(shownAsText);
        const QImage shot = window.grab().toImage();
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                QVERIFY(shot.pixelColor(x, y) != QColor(Qt::red));
        }
    }

    // Icons draw through the SVG image plug-in: a missing plug-in or a broken document would give
    // blank icons without any error.
    void iconsDrawTheirLinesInTheirColour_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void iconsDrawTheirLinesInTheirColour() {
        QFETCH(qreal, ratio);
        const QColor colour(0x2a, 0x6f, 0x3c);
        const QImage image = app::practicePixmap(app::PracticeIcon::Search, colour, 20, ratio).toImage();
        // The size argument is in logical pixels: 20 at a ratio of 2 must give a 40 by 40 image,
        // not a 20 by 20 one scaled up later.
        QCOMPARE(image.size(), QSize(qRound(20 * ratio), qRound(20 * ratio)));
        int inked = 0;
        int solid = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                inked += pixel.alpha() > 0;
                // Only opaque pixels must match the colour exactly. Edge pixels are partly
                // transparent from smoothing, and their colour may be slightly off through
                // rounding, so those count as ink only.
                if (pixel.alpha() == 255) {
                    ++solid;
                    QCOMPARE(pixel.rgb(), colour.rgb());
                }
            }
        }
        // The ink must exceed two full rows of pixels: more than 40 of 400 at 1x, more than 80 of
        // 1600 at 2x. At least one solid pixel is required too, or the colour comparison in the
        // loop would never have run.
        QVERIFY2(inked > 2 * image.width() && solid > 0, qPrintable(u"%1 %2"_s.arg(inked).arg(solid)));
        // The corners lie outside the magnifier.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    // The mesh is painted once per size and radius: a resized or re-rounded one paints as a new one.
    void gradientMeshFollowsItsSizeAndRadius() {
        // Gives the reference picture: a new mesh that has never been painted at another size or
        // radius, so nothing can be left over from an earlier drawing.
        const auto painted = [](QSize size, qreal radius) {
            app::GradientMesh mesh(nullptr, radius);
            mesh.resize(size);
            return mesh.grab().toImage();
        };
        // This one mesh lives through all the changes and is grabbed before each of them, so a
        // drawing kept from the last state would show up as a mismatch.
        app::GradientMesh mesh(nullptr, 10);
        mesh.resize(200, 120);
        const QImage first = mesh.grab().toImage();
        QCOMPARE(first, painted({200, 120}, 10));
        mesh.resize(300, 160);
        QCOMPARE(mesh.grab().toImage(), painted({300, 160}, 10));
        mesh.setRadius(40);
        const QImage rounder = mesh.grab().toImage();
        QCOMPARE(rounder, painted({300, 160}, 40));
        // Shows that the radius matters at all. If 10 and 40 painted alike, the comparison before
        // this would hold even for a mesh that ignored setRadius.
        QVERIFY(rounder != painted({300, 160}, 10));
    }

    // The backdrop is drawn small (first in bands) and stretched: at any size, first drawn or
    // resized, it must equal the same drawing made in one go, with no seam or missing row.
    void backdropIsOneDrawingAtEverySize_data() {
        // The heights are chosen around the quarter-size drawing: 252 gives (252 + 3) / 4 = 63.75,
        // rounded to 64 rows, and 256 gives 64.75, rounded to 65. So one more row is needed just
        // past a full band. The odd sizes do not divide evenly by 4.
        QTest::addColumn<QSize>("size");
        QTest::newRow("one pixel") << QSize(1, 1);
        QTest::newRow("one band exactly") << QSize(400, 252);
        QTest::newRow("one row into a second band") << QSize(400, 256);
        QTest::newRow("main window") << QSize(1440, 900);
        QTest::newRow("tall and odd") << QSize(333, 1001);
    }
    void backdropIsOneDrawingAtEverySize() {
        QFETCH(QSize, size);
        const auto expectedAt = [](QSize at) {
            // QSize division rounds to the nearest whole number, and adding 3 first makes a
            // partial block of four count as a full one. It also keeps a one-pixel widget at 4 / 4
            // = 1 instead of an empty image.
            QImage small((at + QSize(3, 3)) / 4, QImage::Format_RGB32);
            {
                // The inner scope ends the painter before the small image is read, so all drawing
                // has been finished by then.
                QPainter painter(&small);
                app::PracticeBackdrop::paintBackdrop(painter, QRectF(QPointF(0, 0), QSizeF(small.size())));
            }
            QImage expected(at, QImage::Format_RGB32);
            {
                QPainter painter(&expected);
                // No smoothing hint is set, so the stretch uses plain scaling. The widget must
                // stretch in the same way for the pixels to match.
                painter.drawImage(expected.rect(), small);
            }
            return expected;
        };
        app::PracticeBackdrop backdrop;
        backdrop.resize(size);
        // Images of different formats compare as unequal even when they look the same, so the grab
        // is brought to the format of the expected image first.
        QCOMPARE(backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32), expectedAt(size));
        // Swapping width and height changes both at once, for example 333 by 1001 to 1001 by 333,
        // on a backdrop that has already been drawn.
        backdrop.resize(size.transposed());
        QCOMPARE(backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32),
                 expectedAt(size.transposed()));
    }

    void themeDefaults() {
        QWidget root;
        app::applyPracticeTheme(&root);
        // The theme is applied to one widget, but these hints are read from the application's
        // style, so applying it has an effect on the whole program. The first is the tool tip
        // delay in milliseconds; a 0 for the second means scroll bars take up space instead of
        // floating over the content.
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 450);
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ScrollBar_Transient), 0);
        // Two separate builds must give the same style sheet, so nothing in it may depend on when
        // or how often it is built.
        const app::PracticeTheme a = app::buildPracticeTheme();
        const app::PracticeTheme b = app::buildPracticeTheme();
        QCOMPARE(a.styleSheet, b.styleSheet);
        QCOMPARE(a.palette.color(QPalette::Window), QColor::fromRgba(0xFFF3F4F0));
        QCOMPARE(a.palette.color(QPalette::Text), QColor::fromRgba(0xFF242820));
        QCOMPARE(a.palette.color(QPalette::Highlight), QColor::fromRgba(0xFF526534));
        // The family comes from the system: Manrope where it is installed.
        const bool installed = QFontDatabase::families().contains(u"Manrope"_s);
        // QFontInfo reports the font that was really matched, not the one asked for. Comparing two
        // yes-or-no answers lets the test hold on machines with and without the font.
        QCOMPARE(QFontInfo(a.font).family() == u"Manrope"_s, installed);
        QCOMPARE(root.font().families(), a.font.families());
    }

    // An assistive tool counts a scroll area's children, a scroll bar hides, and it asks for the last
    // one it counted: that must answer nothing, not read past the list.
    void scrollAreaRefusesAChildOutOfRange() {
        // Must run before the first query: QAccessible keeps the interface it made for an object,
        // and a factory installed later would not replace it.
        app::installScrollAreaAccessible();
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* area = new QScrollArea;
        auto* content = new QWidget;
        // Far taller than the 400-pixel window but narrow enough to fit across it, so only the
        // vertical bar shows and the area has two children: viewport and bar.
        content->setMinimumSize(200, 2000);
        area->setWidget(content);
        column->addWidget(area);
        auto* edit = new QTextEdit;
        column->addWidget(edit);
        window.resize(300, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(area);
        QVERIFY(face);
        QTRY_COMPARE(face->childCount(), 2);
        QCOMPARE(face->child(0)->object(), area->viewport());
        // The child is the container around the bar, not the bar itself, which is why asking for
        // the bar's own index at the end gives -1.
        QCOMPARE(face->child(1)->object(), area->verticalScrollBar()->parentWidget());
        QCOMPARE(face->indexOfChild(face->child(1)), 1);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QTRY_COMPARE(face->childCount(), 1);
        // Index 1 was valid until the bar went away, which is the case a tool runs into. The
        // others lie just past that, far past it, and below zero.
        for (const int index : {1, 2, 64, -1})
            QVERIFY2(!face->child(index), qPrintable(QString::number(index)));
        QCOMPARE(face->indexOfChild(QAccessible::queryAccessibleInterface(area->verticalScrollBar())), -1);
        // A text edit keeps its own text interface.
        QVERIFY(QAccessible::queryAccessibleInterface(edit)->textInterface());
    }

    // A screen reader asks for the word at the caret, and once a user has typed the caret stands at
    // the end of the text: the answer is nothing there, and the program must not freeze.
    void textEndsAnswerAnAssistiveTool_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("boundary");
        // Four kinds of field with two boundaries each make eight rows.
        for (const char* kind : {"line edit", "line edit subclass", "spin box", "time edit"}) {
            QTest::addRow("%s, word", kind) << QString::fromLatin1(kind) << int(QAccessible::WordBoundary);
            QTest::addRow("%s, sentence", kind)
                << QString::fromLatin1(kind) << int(QAccessible::SentenceBoundary);
        }
    }
    // An assistive tool's press taps a surface at once (Qt's button interface clicks 100 ms later):
    // a row rebuilt right after the press, as a list lays itself out again, was still tapped.
    void aPressTapsASurfaceAtOnce_data() {
        QTest::addColumn<bool>("doubleTaps");
        QTest::newRow("a row") << false;
        QTest::newRow("a row that also double-taps") << true;
    }
    void aPressTapsASurfaceAtOnce() {
        QFETCH(bool, doubleTaps);
        QWidget window;
        auto* surface = new app::TapSurface(&window);
        surface->setAccessibleName(u"INV-1001"_s);
        surface->setDoubleTapEnabled(doubleTaps);
        int taps = 0;
        // The window is the context object, not the surface, so the counter stays connected for as
        // long as either of them allows and does not rely on the surface handling its own signal.
        connect(surface, &app::TapSurface::tapped, &window, [&taps] { ++taps; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(surface);
        QVERIFY(face && face->actionInterface());
        QCOMPARE(face->role(), QAccessible::Button);
        QCOMPARE(face->text(QAccessible::Name), u"INV-1001"_s);
        const QString press = QAccessibleActionInterface::pressAction();
        QVERIFY(face->actionInterface()->actionNames().contains(press));
        // The count is read with no event processing in between, so a tap put off to a timer would
        // still read 0. This holds with double taps on as well: the press does not wait to see
        // whether a second one follows.
        face->actionInterface()->doAction(press);
        QCOMPARE(taps, 1);
        // Stands for the list rebuild. The interface belongs to the surface, so it must not be
        // used after this. The 150 ms wait outlasts Qt's 100 ms delay, and a late second tap would
        // make the count 2.
        delete surface;
        QTest::qWait(150);
        QCOMPARE(taps, 1);

        // A disabled surface offers no press and ignores one.
        auto* disabled = new app::TapSurface(&window);
        disabled->setAccessibleName(u"INV-1002"_s);
        disabled->setEnabled(false);
        connect(disabled, &app::TapSurface::tapped, &window, [&taps] { ++taps; });
        QAccessibleInterface* disabledFace = QAccessible::queryAccessibleInterface(disabled);
        QVERIFY(!disabledFace->actionInterface()->actionNames().contains(press));
        disabledFace->actionInterface()->doAction(press);
        QTest::qWait(150);
        QCOMPARE(taps, 1);
    }

    void textEndsAnswerAnAssistiveTool() {
        QFETCH(QString, kind);
        QFETCH(int, boundary);
        app::installLineEditAccessible();
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QWidget* field = nullptr;
        if (kind == "line edit"_L1) {
            field = new QLineEdit(u"Atlas"_s);
        } else if (kind == "line edit subclass"_L1) {
            // QAccessible offers factories the class name and then those of the base classes.
            // Q_OBJECT gives this class a name of its own, so the first name offered is not
            // "QLineEdit".
            field = new SearchField;
            static_cast<QLineEdit*>(field)->setText(u"Atlas Architecture"_s);
        } else if (kind == "spin box"_L1) {
            auto* box = new QSpinBox;
            box->setValue(42);
            field = box;
        } else {
            field = new QTimeEdit(QTime(9, 30));
        }
        field->setAccessibleName(u"Field"_s);
        column->addWidget(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
        QVERIFY(face && face->textInterface());
        // A spin box and a time edit hold a line edit inside, yet the interface must stand for the
        // outer field, which carries the accessible name.
        QCOMPARE(face->object(), field);
        QCOMPARE(face->text(QAccessible::Name), u"Field"_s);
        QAccessibleTextInterface* text = face->textInterface();
        const int count = text->characterCount();
        QVERIFY(count > 0);
        const auto type = QAccessible::TextBoundaryType(boundary);
        // A value no valid answer can have, so an offset that was never written cannot pass for a
        // real one.
        int start = -5;
        int end = -5;
        // The text "Atlas" has characters at offsets 0 to 4 and a count of 5, so the count is the
        // position after the last character. There the answer is an empty range, with start and
        // end both at the count.
        QCOMPARE(text->textAtOffset(count, type, &start, &end), QString());
        QCOMPARE(start, count);
        QCOMPARE(end, count);
        // The end asked for as -1, and the caret (-2) at the end, as the widget leaves it after typing.
        QCOMPARE(text->textAtOffset(-1, type, &start, &end), QString());
        QCOMPARE(end, count);
        text->setCursorPosition(count);
        QCOMPARE(text->textAtOffset(-2, type, &start, &end), QString());
        QCOMPARE(end, count);
        // Elsewhere Qt's own answer.
        QVERIFY(!text->textAtOffset(0, type, &start, &end).isEmpty());
        QCOMPARE(start, 0);
        QCOMPARE(face, QAccessible::queryAccessibleInterface(field));
        QCOMPARE(face->parent()->object(), &window);
        // The field goes while its interface is known to QAccessible. Afterwards the window must
        // have no child widgets, so answering the queries has not added any helper widget to it.
        delete field;
        QVERIFY(!window.findChild<QWidget*>());
    }

    void dragScrollingKeepsClicks() {
        QScrollArea area;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* target = new ClickTarget;
        column->addWidget(target);
        // The empty stretch makes the page far taller than the 300-pixel area, and it leaves free
        // ground below the target on which the drag can start.
        column->addSpacing(2000);
        // The content is filled before it is handed over, because setWidget sizes it from its size
        // hint at that moment.
        area.setWidget(content);
        area.resize(300, 300);
        app::PracticeScrollBehavior::apply(&area);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTest::mouseClick(target, Qt::LeftButton);
        // The release is awaited because drag scrolling may hold a click back until it knows that
        // no drag follows. The press count must then be exactly 1, so a click handed on later must
        // not arrive twice.
        QTRY_COMPARE(target->releases, 1);
        QCOMPARE(target->presses, 1);
        QTest::mouseDClick(target, Qt::LeftButton);
        QTRY_COMPARE(target->doubleClicks, 1);

        // A mouse drag on the viewport scrolls the page.
        QWidget* viewport = area.viewport();
        // Starts at y = 250, below the target, and moves up to 60 in steps of 20, far enough to
        // count as a drag and not a click.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(150, 250));
        for (int y = 240; y >= 60; y -= 20) {
            QTest::qWait(10);
            QTest::mouseMove(viewport, QPoint(150, y));
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(150, 60));
        QTRY_VERIFY(area.verticalScrollBar()->value() > 0);
    }
};

// Creates the QApplication that widgets need. The moc file is included after it because the
// Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(VisualKitTest)
#include "tst_visual_kit.moc"
