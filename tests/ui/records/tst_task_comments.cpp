/*
 * Runs the comments panel of one task in a window against a fake service, through loading,
 * reloading, posting and refusal. The Panel helper signs in, gives the controller task 17 and, on
 * open, creates the widget, which starts loading at once. Each case therefore sets its GET answer
 * before open, and any answer for a post before the click. The parts of the widget are found by
 * object name, so renaming one there breaks the lookups here.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "core/formatting.h"
#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "support/practice_fixture.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/shell/held_records.h"
#include "ui/workspace/records/task_comments.h"

using namespace Qt::StringLiterals;
using app::PracticeRecord;
using app::RecordKind;
using app::TaskComments;
using testing::FakeAnswer;
using testing::PracticeFixture;

namespace {

const QString commentsPath = u"/api/odata/Comment"_s;

// A signed-in practice holding task 17, and its comments panel in a window.
struct Panel {
    // The session can be replaced so that a case can sign in as another user or with no user id.
    // The task is held here because open looks it up in the controller.
    explicit Panel(const app::PracticeSession& session = PracticeFixture::session())
        : practice(PracticeFixture::Mode::signedIn, nullptr, session) {
        testing::hold(*practice.controller, held());
        app::applyPracticeTheme(&window);
        window.resize(480, 800);
    }

    // Builds a full snapshot of the held records. A test can hand the controller a second one with
    // the same task but other pending keys, to play the start or end of a post made elsewhere.
    static testing::Held held(const QStringList& pending = {}) {
        testing::Held records;
        records.tasks = {testing::taskJson(u"17"_s, u"File the return"_s)};
        records.pending = pending;
        return records;
    }

    // Has to run before the helpers below, which read the panel pointer and would find it null.
    // The window is the parent and deletes the panel.
    TaskComments* open() {
        const auto task = practice.controller->find(RecordKind::task, u"17"_s);
        panel = new TaskComments(practice.controller.get(), *task, &window);
        panel->resize(460, 700);
        window.show();
        return panel;
    }
    bool loaded() const {
        // Runs the event loop until loading ends and gives false on a timeout. A failed load also
        // ends loading, so true does not mean that comments arrived.
        return QTest::qWaitFor([this] { return !panel->state().loading; });
    }

    QPlainTextEdit* input() const { return panel->findChild<QPlainTextEdit*>(u"comment-input"_s); }
    QPushButton* post() const { return panel->findChild<QPushButton*>(u"post-comment"_s); }
    QWidget* empty() const { return panel->findChild<QWidget*>(u"comments-empty"_s); }
    app::InlineNotice* notice(const QString& name) const {
        return panel->findChild<app::InlineNotice*>(name);
    }
    // Reads the labels with this name in the order of the widget tree, hidden ones included. The
    // expected lists rely on comments being added from first to last.
    QStringList texts(const QString& name) const {
        QStringList shown;
        for (QLabel* label : panel->findChildren<QLabel*>(name))
            shown << label->text();
        return shown;
    }
    void type(const QString& text) const {
        input()->setFocus();
        // Selecting everything first makes the typed keys replace the old text. The keys arrive as
        // real key events, unlike text put in with setPlainText.
        input()->selectAll();
        QTest::keyClicks(input(), text);
    }

    // Declared before the window so that it is destroyed after it: the panel in the window uses
    // this fixture's controller.
    PracticeFixture practice;
    QWidget window;
    TaskComments* panel = nullptr;
};

} // namespace

class TaskCommentsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Times are shown in local time, so the zone is fixed before any case runs. Otherwise the
    // expected text would depend on the machine.
    void initTestCase() { qputenv("TZ", "America/Toronto"); }

    void theEmptyLineWaitsForALoadWithoutError() {
        Panel view;
        // The 150 ms delay keeps the load open long enough to check the panel while it waits.
        view.practice.fake.enqueue("GET", commentsPath,
                                   FakeAnswer{.status = 200,
                                              .headers = {{"Content-Type", "application/json"}},
                                              .body = "[]",
                                              .delay = std::chrono::milliseconds(150)});
        view.open();
        QCOMPARE(view.panel->objectName(), u"task-comments-17"_s);
        QVERIFY(view.panel->state().loading);
        QVERIFY(!view.empty()->isVisible());
        // Posting is locked here for two reasons, the running load and the empty box.
        QVERIFY(!view.post()->isEnabled());
        QVERIFY(view.loaded());
        QVERIFY(view.empty()->isVisible());
        QCOMPARE(qobject_cast<QLabel*>(view.empty())->text(), u"No comments yet. Start the conversation."_s);

        // A failed reload shows its message with "Retry" and never the empty line.
        view.practice.fake.enqueue("GET", commentsPath,
                                   FakeAnswer::json(500, R"({"error":{"message":"Comments are down."}})"));
        testing::findAccessible<QAbstractButton>(view.panel, u"Refresh comments"_s)->click();
        // The click must have set the loading state before it returns, or this wait would end at
        // once on the old state.
        QVERIFY(view.loaded());
        QVERIFY(view.notice(u"comments-load-error"_s)->isVisible());
        QCOMPARE(view.notice(u"comments-load-error"_s)->message(), u"Comments are down."_s);
        // The list is still empty from the first load, but after a failure that does not prove
        // there are no comments, so the line stays hidden.
        QVERIFY(!view.empty()->isVisible());
        QVERIFY(testing::findAccessible<QPushButton>(view.panel, u"Retry"_s)->isVisible());
        QVERIFY(testing::unnamedControls(view.panel).isEmpty());
    }

    void commentsShowAuthorsAndReadableTimes() {
        Panel view;
        // The first comment is complete. The second has an author with just an Oid and a time that
        // cannot be read, and the third has a null author and no time.
        view.practice.fake.enqueue("GET", commentsPath, FakeAnswer::json(200, R"([
              {"Oid":1,"Comments":"Sent the engagement letter.","CommentedOn":"2026-03-05T20:04:00Z",
               "CommentedBy":{"Oid":"u-1","FirstName":"Ana","LastName":"Lee"}},
              {"Oid":2,"Comments":"<b>no markup</b>","CommentedOn":"not a time","CommentedBy":{"Oid":"u-9"}},
              {"Oid":3,"Comments":"Last","CommentedBy":null}])"));
        view.open();
        QVERIFY(view.loaded());
        // An author without a name and a null author end up with the same general label.
        QCOMPARE(view.texts(u"comment-author"_s),
                 (QStringList{u"Ana Lee"_s, u"Practice member"_s, u"Practice member"_s}));
        QCOMPARE(view.texts(u"comment-text"_s),
                 (QStringList{u"Sent the engagement letter."_s, u"<b>no markup</b>"_s, u"Last"_s}));
        // Only the first has a readable time; the others have no time line at all.
        QCOMPARE(view.texts(u"comment-time"_s), QStringList{u"Mar 5, 2026 · 3:04 PM"_s});
        const QList<app::InitialsAvatar*> avatars = view.panel->findChildren<app::InitialsAvatar*>();
        QCOMPARE(avatars.size(), 3);
        // The avatar gets the general label too, so "Practice member" gives "PM".
        QCOMPARE(app::initials(avatars.at(1)->name()), u"PM"_s);
        // Plain text format is what makes "<b>" show as typed instead of turning the words bold.
        for (QLabel* text : view.panel->findChildren<QLabel*>(u"comment-text"_s))
            QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(!view.empty()->isVisible());
    }

    void blankInputKeepsPostDisabled_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("spaces") << u"   "_s;
        QTest::newRow("line breaks") << u"\n\n"_s;
        QTest::newRow("mixed") << u" \n \t "_s;
    }
    void blankInputKeepsPostDisabled() {
        QFETCH(QString, text);
        Panel view;
        // A standing answer for the route, in place of a single queued one, so the number of loads
        // does not matter here.
        view.practice.fake.setRouteFallback("GET", commentsPath, FakeAnswer::json(200, "[]"));
        view.open();
        QVERIFY(view.loaded());
        view.input()->setPlainText(text);
        QVERIFY(!view.post()->isEnabled());
        // The same blanks with one letter after them enable the button, so it is the content that
        // counts and not the length.
        view.input()->setPlainText(text + u"x"_s);
        QVERIFY(view.post()->isEnabled());
    }

    void aPostHeldByTheControllerLocksTheBox() {
        Panel view;
        view.practice.fake.setRouteFallback("GET", commentsPath, FakeAnswer::json(200, "[]"));
        view.open();
        QVERIFY(view.loaded());
        // Typed first so that Post is enabled, which leaves the pending key as the reason for the
        // lock that follows.
        view.type(u"Ready"_s);
        QVERIFY(view.post()->isEnabled());
        // Another window is posting on this task: its key arrives with a snapshot.
        testing::hold(*view.practice.controller, Panel::held({u"task-comment:17"_s}));
        // Checked without waiting: the panel must follow the controller's change before hold
        // returns.
        QVERIFY(view.panel->busy());
        QVERIFY(!view.input()->isEnabled());
        QVERIFY(!view.post()->isEnabled());
        QCOMPARE(view.post()->text(), u"Posting…"_s);
        QVERIFY(!testing::findAccessible<QAbstractButton>(view.panel, u"Refresh comments"_s)->isEnabled());
        // A snapshot without the key ends the lock. Post is enabled again at once, so the typed
        // text was kept meanwhile.
        testing::hold(*view.practice.controller, Panel::held());
        QVERIFY(view.input()->isEnabled());
        QVERIFY(view.post()->isEnabled());
        QCOMPARE(view.post()->text(), u"Post comment"_s);
    }

    void aPostGoesOutTrimmedAsTheSignedInUser() {
        Panel view;
        view.practice.acceptCommentsAsTokenUser();
        view.practice.fake.setRouteFallback("GET", commentsPath, FakeAnswer::json(200, "[]"));
        view.open();
        QVERIFY(view.loaded());
        // Blank lines and spaces at both ends are cut, while the spaces between the words stay.
        view.input()->setPlainText(u"\n  Called the client.  \n\n"_s);
        view.post()->click();
        QTRY_COMPARE(view.texts(u"comment-text"_s), QStringList{u"Called the client."_s});
        QCOMPARE(view.texts(u"comment-author"_s), QStringList{u"Ana Lee"_s});
        // The box is emptied after a post that succeeded; the refused posts in the next case keep
        // their text.
        QCOMPARE(view.input()->toPlainText(), QString());
        QVERIFY(!view.notice(u"comment-post-error"_s)->isVisible());
        const QCborMap body = view.practice.writeBody(0);
        QCOMPARE(body.value(u"Comments"_s).toString(), u"Called the client."_s);
    }

    void aRefusedPostKeepsTheText_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        // The session names a user the token does not belong to: the service refuses it.
        QTest::newRow("another user") << u"bo"_s << u"Comments can only be posted as yourself."_s;
        // No user id: refused before anything is sent.
        QTest::newRow("no user id") << QString() << u"Sign in again to post a comment."_s;
    }
    void aRefusedPostKeepsTheText() {
        QFETCH(QString, user);
        QFETCH(QString, expected);
        // "bo" becomes the id "u-bo", while an empty user stays empty instead of turning into a
        // bare "u-", which would count as an id.
        const app::PracticeSession session(u"tok"_s, user.isEmpty() ? QString() : u"u-"_s + user,
                                           u"someone"_s, u"Bo"_s, u"Reyes"_s, u"Co"_s, u"Admin"_s,
                                           std::nullopt);
        Panel view(session);
        view.practice.acceptCommentsAsTokenUser();
        view.practice.fake.setRouteFallback("GET", commentsPath, FakeAnswer::json(200, "[]"));
        view.open();
        QVERIFY(view.loaded());
        view.type(u"Hello"_s);
        view.post()->click();
        QTRY_VERIFY(view.notice(u"comment-post-error"_s)->isVisible());
        QCOMPARE(view.notice(u"comment-post-error"_s)->message(), expected);
        // The text stays and Post is enabled, so the user can try again without typing it anew.
        QCOMPARE(view.input()->toPlainText(), u"Hello"_s);
        QVERIFY(view.post()->isEnabled());
        // A refused comment leaves no entry behind in the list.
        QVERIFY(view.texts(u"comment-text"_s).isEmpty());
        // A keystroke clears the error.
        QTest::keyClick(view.input(), Qt::Key_Exclam);
        QVERIFY(!view.notice(u"comment-post-error"_s)->isVisible());
    }
};

QTEST_MAIN(TaskCommentsTest)
#include "tst_task_comments.moc"
