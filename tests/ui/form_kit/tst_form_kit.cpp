/*
 * Drives the form components through simulated keys, clicks and accessibility calls, then checks
 * geometry, messages, values and signals. Dialog tests first build a Window, open a dialog over it
 * from a coroutine that runs in the background, act on the dialog, and poll with the QTRY macros
 * until the coroutine has stored its outcome. That outcome is a doubled optional: the outer one is
 * empty while the dialog is still awaited, the inner one is empty when it ended without an answer.
 * Declaration order matters in these tests, because windows, models and frames on the stack are
 * torn down in reverse.
 */
#include <QAbstractItemView>
#include <QAccessible>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "support/accessibility.h"
#include "support/run_task.h"
#include "ui/components/circle_action.h"
#include "ui/components/date_pickers.h"
#include "ui/components/dialog_frame.h"
#include "ui/components/form_kit.h"
#include "ui/components/practice_theme.h"
#include "ui/components/toggle_switch.h"

using namespace Qt::StringLiterals;
using app::DialogFrame;

namespace {

// Lets waiting tasks end once their dialogs are gone.
struct Drain {
    // One pass over the event queue is enough for a coroutine whose resumption was posted to run
    // on before the test function returns.
    ~Drain() { QCoreApplication::processEvents(); }
};

// A themed top-level widget for dialogs to open over. Declare it before an OpenFrame in the same
// scope: the frame is then destroyed first and deletes its dialog while the window still stands.
struct Window {
    // Declared before the window so that it is destroyed after it. With the two swapped, events
    // would be processed while the window and its child dialogs still exist, and tasks ended by
    // their destruction would get no pass.
    Drain drain;
    QWidget window;
    // At the default 900 the card, at most 650 wide, leaves (900 - 650) / 2 = 125 free on either
    // side, so a click at (5, 5) lands outside it.
    explicit Window(QSize size = {900, 700}) {
        app::applyPracticeTheme(&window);
        window.resize(size);
        window.show();
    }
};

// A dialog over the window with a body of this height, opened and awaited in the background.
struct OpenFrame {
    // Guarded because a test or the window may destroy the dialog first; the pointer then reads
    // null.
    QPointer<DialogFrame> dialog;
    // Empty while the dialog is awaited. Once set, the inner optional holds the dialog's code, or
    // nothing if the dialog was destroyed unanswered.
    std::optional<std::optional<int>> result;

    // The fixed-height block makes the content's height depend on bodyHeight, apart from the title
    // and footer around it. wait() comes last so that the dialog is complete when it opens. A
    // QCoro task starts at once and keeps running when its Task object is dropped, so the
    // constructor returns while the coroutine waits.
    OpenFrame(QWidget* context, int bodyHeight, DialogFrame::Options options = {}) {
        dialog = new DialogFrame(context, options);
        dialog->setTitle(u"A new client."_s);
        dialog->setSubtitle(u"Bring the details together."_s);
        auto* block = new QWidget;
        block->setFixedHeight(bodyHeight);
        dialog->body()->addWidget(block);
        dialog->footer()->addStretch(1);
        dialog->footer()->addWidget(new QPushButton(u"Save"_s));
        wait();
    }
    // Deletes nothing if the dialog is already gone, since the QPointer is null by then.
    ~OpenFrame() { delete dialog; }
    QCoro::Task<> wait() {
        QPointer<QDialog> watched = dialog.data();
        const std::optional<int> code = co_await app::openDialog(watched);
        // Sets the outer optional even when code is empty, which is how the tests tell "ended
        // without a code" from "still open".
        result = code;
    }
};

// Finds a visible dialog below the window by its object name. Visibility is part of the match
// because the pickers test opens dialogs of the same name several times over one window, and a
// closed one may still be among the children.
QDialog* activeDialog(QWidget& window, const char* name) {
    for (QDialog* dialog : window.findChildren<QDialog*>()) {
        if (dialog->objectName() == QLatin1String(name) && dialog->isVisible())
            return dialog;
    }
    // Null while the dialog has yet to appear, so a QTRY_VERIFY around the call goes on polling.
    return nullptr;
}

} // namespace

// Qt Test runs the private slots as tests and feeds a test the rows of the slot with the same name
// plus "_data". The plain private method at the end is a helper and is not run.
class FormKitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A card height of -1 stands for "as tall as the content needs"; the test then checks a range
    // instead of one number.
    void frameFitsWindow_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("bodyHeight");
        QTest::addColumn<QSize>("card");
        QTest::addColumn<bool>("scrolls");
        // 28 from the window's edge at 600 wide and more, 12 below; at most 650 x 860.
        QTest::newRow("wide, short content") << QSize(1200, 1000) << 200 << QSize(650, -1) << false;
        // The margins alone would allow 1000 - 2 x 28 = 944, so here the cap of 860 decides and
        // the body has to scroll.
        QTest::newRow("wide, tall content") << QSize(1200, 1000) << 2000 << QSize(650, 860) << true;
        // The wider margin already holds at exactly 600: 600 - 2 x 28 = 544 and 500 - 2 x 28 =
        // 444.
        QTest::newRow("600 wide") << QSize(600, 500) << 2000 << QSize(544, 444) << true;
        // Below 600 the margin is 12: 420 - 2 x 12 = 396 and 500 - 2 x 12 = 476.
        QTest::newRow("narrow") << QSize(420, 500) << 2000 << QSize(396, 476) << true;
    }
    void frameFitsWindow() {
        QFETCH(QSize, window);
        QFETCH(int, bodyHeight);
        QFETCH(QSize, card);
        QFETCH(bool, scrolls);
        Window w(window);
        OpenFrame open(&w.window, bodyHeight);
        QTRY_VERIFY(open.dialog->isVisible());
        // Handles layout work posted while showing, so the geometry read below is settled.
        QCoreApplication::processEvents();
        // The dialog itself covers the whole window and the card is placed inside it. That is why
        // a click beside the card still reaches the dialog.
        QCOMPARE(open.dialog->size(), window);
        const QRect placed = open.dialog->card()->geometry();
        QCOMPARE(placed.width(), card.width());
        // For the short row, with a body of 200, the card must be taller than 200 and shorter than
        // 460, the rest being title, footer and spacing.
        if (card.height() > 0)
            QCOMPARE(placed.height(), card.height());
        else
            QVERIFY(placed.height() > bodyHeight && placed.height() < bodyHeight + 260);
        QCOMPARE(placed.center(), open.dialog->rect().center());
        // A scroll bar maximum above zero means that the content is taller than the viewport.
        QCOMPARE(open.dialog->scrollArea()->verticalScrollBar()->maximum() > 0, scrolls);
        QVERIFY(open.dialog->windowModality() == Qt::WindowModal);
    }

    // While busy neither Escape, the close button, closing the window nor a click outside ends the
    // dialog; afterwards each does what it says, a click outside only where asked for.
    void busyFrameRefusesToClose() {
        Window w;
        DialogFrame::Options options;
        options.closeOnOutsideClick = true;
        OpenFrame open(&w.window, 100, options);
        QTRY_VERIFY(open.dialog->isVisible());
        open.dialog->setBusy(true);
        QTest::keyClick(open.dialog, Qt::Key_Escape);
        QVERIFY(!open.dialog->closeButton()->isEnabled());
        // close() returns false when the close event was refused.
        QVERIFY(!open.dialog->close());
        QTest::mouseClick(open.dialog, Qt::LeftButton, {}, QPoint(5, 5));
        // Gives a close that was merely queued the chance to happen before the dialog is checked.
        QCoreApplication::processEvents();
        QVERIFY(open.dialog->isVisible());
        // The awaiting coroutine must not have been resumed either.
        QVERIFY(!open.result);

        open.dialog->setBusy(false);
        // A click on the card is not an outside click, even with closeOnOutsideClick set.
        QTest::mouseClick(open.dialog, Qt::LeftButton, {}, open.dialog->card()->geometry().center());
        QVERIFY(open.dialog->isVisible());
        QTest::mouseClick(open.dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(open.result.has_value());
        QCOMPARE(*open.result, std::optional<int>(QDialog::Rejected));

        // Default options this time: the same click at (5, 5) leaves the dialog open, and the
        // close button ends it.
        OpenFrame kept(&w.window, 100);
        QTRY_VERIFY(kept.dialog->isVisible());
        QTest::mouseClick(kept.dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(kept.dialog->isVisible());
        QTest::mouseClick(kept.dialog->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(kept.result, std::optional<std::optional<int>>(QDialog::Rejected));
    }

    void awaitedDialogEndsWithItsWindow() {
        // Lives outside the block because the OpenFrame that receives the outcome is gone at its
        // end.
        std::optional<std::optional<int>> result;
        {
            Window w;
            OpenFrame open(&w.window, 100);
            QTRY_VERIFY(open.dialog->isVisible());
            // The window goes first, taking its dialog along.
            w.window.hide();
            // Deleting through the QPointer nulls it, so the destructor of OpenFrame does not
            // delete a second time.
            delete open.dialog;
            QTRY_VERIFY(open.result.has_value());
            result = open.result;
        }
        // Outer set, inner empty: the wait ended, yet not with Rejected, which a user's dismissal
        // gives.
        QCOMPARE(result, std::optional<std::optional<int>>(std::optional<int>()));
    }

    // At 400 the two fields share the row: (400 - 16) / 2 = 192 each, the second starting at 192 +
    // 16 = 208. One pixel less stacks them at full width.
    void pairSitsSideBySideFrom400() {
        auto* first = new app::TextField(u"Email"_s);
        auto* second = new app::TextField(u"Phone"_s);
        app::FormPair pair(first, second);
        pair.resize(400, pair.heightForWidth(400));
        pair.show();
        // heightForWidth() is not positive for a widget whose height does not depend on its width;
        // the size hint gives the expected height then.
        QTRY_COMPARE(first->geometry(), QRect(0, 0, 192,
                                              first->heightForWidth(192) > 0 ? first->heightForWidth(192)
                                                                             : first->sizeHint().height()));
        QCOMPARE(second->x(), 208);
        QCOMPARE(second->width(), 192);
        pair.resize(399, pair.heightForWidth(399));
        QTRY_COMPARE(second->x(), 0);
        QCOMPARE(first->width(), 399);
        QCOMPARE(second->y(), first->height() + app::FormPair::gap);
        // One hidden: the other takes the row.
        second->hide();
        pair.resize(500, pair.heightForWidth(500));
        QTRY_COMPARE(first->width(), 500);
    }

    // Messages change only in validateForm(): typing neither raises nor clears one. Hidden fields
    // are passed over.
    void checksRunOnlyOnValidate() {
        QWidget form;
        auto* column = new QVBoxLayout(&form);
        auto* name =
            new app::TextField(u"Company name"_s, {.hint = u"e.g. Northstar Studio"_s, .required = true});
        auto* email = new app::TextField(u"Email"_s, {.keyboard = app::TextField::Keyboard::email});
        // A check returns the message to show, or nullopt when the value is acceptable.
        email->setCheck([email]() -> std::optional<QString> {
            if (email->text() == u"bad"_s)
                return u"Enter a valid email."_s;
            return std::nullopt;
        });
        // Required and left empty throughout, so the second validateForm() can succeed only
        // because a hidden field is skipped.
        auto* hidden = new app::TextField(u"Days"_s, {.required = true});
        auto* notes = new app::TextField(u"Description"_s, {.lines = 3});
        for (QWidget* field : std::initializer_list<QWidget*>{name, email, hidden, notes})
            column->addWidget(field);
        // An explicit hide() lasts when the parent is shown afterwards.
        hidden->hide();
        form.show();

        // Three spaces must count as empty for a required field.
        QTest::keyClicks(name->lineEdit(), u"   "_s);
        QTest::keyClicks(email->lineEdit(), u"bad"_s);
        QVERIFY(!name->message() && !email->message());
        QVERIFY(!app::validateForm(&form));
        // The message is built from the caption with its first letter lowered: "Company name"
        // gives "Enter company name."
        QCOMPARE(name->message(), std::optional<QString>(u"Enter company name."_s));
        QCOMPARE(email->message(), std::optional<QString>(u"Enter a valid email."_s));
        QVERIFY(!hidden->message());
        QVERIFY(name->messageLabel()->isVisible());
        QCOMPARE(testing::accessibleName(name->lineEdit()), u"Company name"_s);
        QCOMPARE(testing::accessibleName(notes->textEdit()), u"Description"_s);
        QVERIFY(notes->textEdit()->height() >= 3 * notes->textEdit()->fontMetrics().lineSpacing());

        // Typing does not clear or re-check; the next save does.
        QTest::keyClicks(name->lineEdit(), u"Birch"_s);
        QVERIFY(name->message());
        // Email is not required, and an empty text passes its check, so clearing it is enough.
        email->lineEdit()->clear();
        QVERIFY(app::validateForm(&form));
        QVERIFY(!name->messageLabel()->isVisible());
        QVERIFY(!name->message());
        QCOMPARE(TextFieldCaptionMessage(), u"Enter amount."_s);
    }

    // chosen is for picks made in the list. Setting a value, refilling the entries and losing a
    // value must stay silent, or code that reacts to the user would react to its own updates.
    void choiceReportsOnlyTheUsersPick() {
        app::ChoiceField field(u"Client"_s, u"Choose a client"_s);
        QStringList chosen;
        connect(&field, &app::ChoiceField::chosen, [&](const QString& value) { chosen << value; });
        field.setChoices({{u"1"_s, u"Birch & Co"_s}, {u"2"_s, u"Quill Ltd"_s}});
        QCOMPARE(field.value(), std::nullopt);
        field.setValue(u"2"_s);
        QCOMPARE(field.box()->currentText(), u"Quill Ltd"_s);
        // A refill with the same entries keeps the model; another keeps the value where it stays.
        const QAbstractItemModel* model = field.box()->model();
        QSignalSpy resets(field.box()->model(), &QAbstractItemModel::modelReset);
        field.setChoices({{u"1"_s, u"Birch & Co"_s}, {u"2"_s, u"Quill Ltd"_s}});
        QCOMPARE(resets.count(), 0);
        // "2" moves from the second row to the first. The value follows the entry's id, not its
        // row.
        field.setChoices({{u"2"_s, u"Quill Ltd"_s}, {u"3"_s, u"Aster"_s}});
        QCOMPARE(resets.count(), 1);
        QCOMPARE(field.box()->model(), model);
        QCOMPARE(field.value(), std::optional<QString>(u"2"_s));
        // An id outside the list leaves no value instead of keeping the previous one.
        field.setValue(u"9"_s);
        QCOMPARE(field.value(), std::nullopt);
        QVERIFY(chosen.isEmpty());
        QCOMPARE(testing::accessibleName(field.box()), u"Client"_s);

        field.show();
        field.box()->showPopup();
        QTRY_VERIFY(field.box()->view()->isVisible());
        // Row 1 of the refilled list is "3", Aster. Return in the view commits it as a user would.
        field.box()->view()->setCurrentIndex(field.box()->model()->index(1, 0));
        QTest::keyClick(field.box()->view(), Qt::Key_Return);
        QCOMPARE(chosen, QStringList{u"3"_s});
    }

    // Assistive tools read a dropdown, box or button alike: its caption as name, its shown entry or
    // else its hint as value; its menu action opens the list.
    void dropdownsReadAsCaptionAndEntry_data() {
        QTest::addColumn<bool>("button");
        // An empty optional means that nothing is chosen, so the placeholder is shown.
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("read");
        QTest::newRow("box showing an entry") << false << std::optional<QString>(u"2"_s) << u"Quill Ltd"_s;
        QTest::newRow("box showing its hint") << false << std::optional<QString>() << u"Choose a client"_s;
        QTest::newRow("button showing an entry") << true << std::optional<QString>(u"2"_s) << u"Quill Ltd"_s;
        QTest::newRow("button showing its hint") << true << std::optional<QString>() << u"Choose a client"_s;
    }
    void dropdownsReadAsCaptionAndEntry() {
        QFETCH(bool, button);
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, read);
        Window w;
        // Declared before both dropdowns so that the model outlives them.
        app::ChoiceListModel model;
        model.setChoices({{u"1"_s, u"Birch & Co"_s}, {u"2"_s, u"Quill Ltd"_s}});
        // Box and button are children of the window but live on the stack. Declared after it, they
        // are destroyed first and detach themselves; otherwise the window would try to delete
        // them.
        app::ChoiceBox box(&w.window);
        app::ChoiceButton choiceButton(&w.window);
        QWidget* dropdown = button ? static_cast<QWidget*>(&choiceButton) : &box;
        box.setChoiceModel(&model);
        box.setPlaceholderText(u"Choose a client"_s);
        box.setValue(value);
        choiceButton.setChoiceModel(&model);
        choiceButton.setPlaceholderText(u"Choose a client"_s);
        choiceButton.setValue(value);
        dropdown->setAccessibleName(u"Client"_s);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dropdown);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::ComboBox);
        QCOMPARE(accessible->text(QAccessible::Name), u"Client"_s);
        QCOMPARE(accessible->text(QAccessible::Value), read);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        if (button)
            QTRY_VERIFY(choiceButton.popupList() && choiceButton.popupList()->isVisible());
        else
            QTRY_VERIFY(box.view()->isVisible());
    }

    void switchToggles() {
        app::ToggleSwitch toggle(u"Enable reminder"_s, u"Save a reminder with this task."_s);
        toggle.resize(320, toggle.heightForWidth(320));
        toggle.show();
        QCOMPARE(testing::accessibleName(&toggle), u"Enable reminder"_s);
        QSignalSpy clicked(&toggle, &QAbstractButton::clicked);
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        // setOn() changes the state without a clicked signal, so the count stays at the one mouse
        // click.
        toggle.setOn(false);
        QVERIFY(!toggle.isChecked());
        QCOMPARE(clicked.count(), 1);
        // An assistive tool's Toggle is a click too, so whatever follows the clicks hears of it.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&toggle);
        QCOMPARE(node->role(), QAccessible::CheckBox);
        QVERIFY(!node->state().checked);
        node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(toggle.isChecked());
        QVERIFY(node->state().checked);
        QCOMPARE(clicked.count(), 2);
        // The signal's argument is the new checked state.
        QCOMPARE(clicked.last().first().toBool(), true);
    }

    // A date-only field keeps the old hour and minute; with a time the time picker follows, and
    // dismissing it abandons the whole change.
    void pickersAwaitedAsTasks() {
        Window w;
        const QDateTime due(QDate(2025, 3, 12), QTime(17, 0));
        // Empty while the picker is awaited; an inner empty value means that the user dismissed
        // it.
        std::optional<std::optional<QDateTime>> picked;
        // The captures belong to the lambda object, not to the coroutine's frame, so pick must
        // stay alive until its tasks end. The parameters are taken by value and live in the frame.
        const auto pick = [&](QDateTime value, bool withTime) -> QCoro::Task<> {
            picked = co_await app::pickDateTime(&w.window, value, withTime);
        };

        pick(due, false);
        QDialog* dates = nullptr;
        QTRY_VERIFY((dates = activeDialog(w.window, "date-picker")));
        auto* calendar = dates->findChild<QCalendarWidget*>(u"date-picker-calendar"_s);
        QCOMPARE(calendar->selectedDate(), QDate(2025, 3, 12));
        QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
        calendar->setSelectedDate(QDate(2025, 3, 20));
        QTest::mouseClick(dates->findChild<QPushButton*>(u"date-picker-ok"_s), Qt::LeftButton);
        QTRY_VERIFY(picked.has_value());
        // The day changes from 12 to 20 while 17:00 is carried over from the given value.
        QCOMPARE(*picked, std::optional<QDateTime>(QDateTime(QDate(2025, 3, 20), QTime(17, 0))));

        // Without the reset the next wait for a value would be satisfied by the previous pick.
        picked.reset();
        pick(due, true);
        QTRY_VERIFY((dates = activeDialog(w.window, "date-picker")));
        dates->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2025, 3, 21));
        QTest::mouseClick(dates->findChild<QPushButton*>(u"date-picker-ok"_s), Qt::LeftButton);
        QDialog* times = nullptr;
        QTRY_VERIFY((times = activeDialog(w.window, "time-picker")));
        auto* time = times->findChild<QTimeEdit*>(u"time-picker-time"_s);
        QCOMPARE(time->displayFormat(), u"h:mm AP"_s);
        QCOMPARE(time->time(), QTime(17, 0));
        QCOMPARE(time->text(), u"5:00 PM"_s);
        QTest::keyClick(times, Qt::Key_Escape);
        QTRY_VERIFY(picked.has_value());
        // The date confirmed in the first step is dropped together with the time.
        QCOMPARE(*picked, std::optional<QDateTime>());

        picked.reset();
        // A date before the calendar's minimum opens on the minimum, so 1990 becomes January 1,
        // 2000, and accepting it returns that day.
        pick(QDateTime(QDate(1990, 6, 1), QTime(9, 0)), true);
        QTRY_VERIFY((dates = activeDialog(w.window, "date-picker")));
        QCOMPARE(dates->findChild<QCalendarWidget*>()->selectedDate(), QDate(2000, 1, 1));
        QTest::mouseClick(dates->findChild<QPushButton*>(u"date-picker-ok"_s), Qt::LeftButton);
        QTRY_VERIFY((times = activeDialog(w.window, "time-picker")));
        times->findChild<QTimeEdit*>()->setTime(QTime(14, 30));
        QTest::mouseClick(times->findChild<QPushButton*>(u"time-picker-ok"_s), Qt::LeftButton);
        QTRY_VERIFY(picked.has_value());
        QCOMPARE(*picked, std::optional<QDateTime>(QDateTime(QDate(2000, 1, 1), QTime(14, 30))));
        QCOMPARE(testing::unnamedControls(&w.window), QStringList());
    }

private:
    static QString TextFieldCaptionMessage() { return app::TextField::requiredMessage(u"Amount"_s); }
};

QTEST_MAIN(FormKitTest)
#include "tst_form_kit.moc"
