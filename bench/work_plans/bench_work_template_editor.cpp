#include <QApplication>
#include <QCborArray>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "bench/support/app_bench.h"
#include "bench/support/bench_support.h"
#include "models/practice/work_template.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "support/practice_fixture.h"
#include "ui/components/form_kit.h"
#include "ui/workspace/work_plans/work_task_card.h"
#include "ui/workspace/work_plans/work_task_list.h"
#include "ui/workspace/work_plans/work_template_editor.h"

using namespace Qt::StringLiterals;
using namespace app;
using bench::paintFrame;

namespace {

constexpr int taskCount = 200;

// A stored template of 200 named tasks, each depending on the one before.
WorkTemplate bigTemplate() {
    QCborArray tasks;
    for (int i = 0; i < taskCount; ++i) {
        QCborMap task;
        task.insert(u"Oid"_s, 1000 + i);
        task.insert(u"Position"_s, i);
        task.insert(u"Name"_s, u"Step %1 of the year-end file"_s.arg(i + 1));
        task.insert(u"Description"_s, u"Check the working papers for this step."_s);
        task.insert(u"Status"_s, u"Planned"_s);
        task.insert(u"AllocatedHours"_s, 1.5);
        task.insert(u"AllocatedBudget"_s, 120);
        if (i > 0) {
            QCborMap dependee;
            dependee.insert(u"Oid"_s, 1000 + i - 1);
            task.insert(u"DependeeTask"_s, dependee);
        }
        tasks.append(task);
    }
    QCborMap json;
    json.insert(u"Oid"_s, 7);
    json.insert(u"Name"_s, u"Year end"_s);
    json.insert(u"Title"_s, u"Year-end financial statements"_s);
    json.insert(u"Tasks"_s, tasks);
    return WorkTemplate(json);
}

// The editor with every card built, as it is once the turns after its first frame have run.
void showWhole(WorkTemplateEditor& editor) {
    editor.show();
    paintFrame(&editor);
    editor.taskList()->buildAllCards();
    paintFrame(&editor);
}

} // namespace

// The template editor over a plan of 200 tasks: its first paint, a keystroke in a task title
// (every "Depends on" follows the new name) and a move down.
class WorkTemplateEditorBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_practice = std::make_unique<testing::PracticeFixture>(testing::PracticeFixture::Mode::demo);
        m_practice->initialize();
        bench::showThemed(m_window, {1100, 860});
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void cleanupTestCase() { m_practice.reset(); }

    void openFirstPaint() {
        const WorkTemplate stored = bigTemplate();
        QBENCHMARK {
            auto* editor = new WorkTemplateEditor(&m_window, m_practice->controller.get(), stored);
            editor->show();
            paintFrame(editor);
            QVERIFY(editor->taskList()->cards().size() < taskCount);
            delete editor;
        }
    }

    void keystrokeInTaskTitle() {
        WorkTemplateEditor editor(&m_window, m_practice->controller.get(), bigTemplate());
        showWhole(editor);
        // A few cards open, each with its own "Depends on" over the shared list.
        const QList<WorkTaskCard*> cards = editor.taskList()->cards();
        for (int i : {0, 1, 2, 100, 101})
            cards.at(i)->setDetailsOpen(true);
        QLineEdit* title = cards.at(100)->titleField()->lineEdit();
        title->setFocus();
        paintFrame(&editor);
        int keys = 0;
        QBENCHMARK {
            QTest::keyClick(title, (keys++ % 2) ? Qt::Key_Backspace : Qt::Key_A);
            paintFrame(&editor);
        }
        QVERIFY(cards.at(101)->dependencyField()->box()->currentText().startsWith(u"Step 101"_s));
    }

    // The card at position 101 moves down each time, so the list never runs out of room.
    void moveDown() {
        WorkTemplateEditor editor(&m_window, m_practice->controller.get(), bigTemplate());
        showWhole(editor);
        editor.taskList()->cards().at(100)->setDetailsOpen(true);
        paintFrame(&editor);
        QBENCHMARK {
            QToolButton* down = editor.taskList()->cards().at(100)->downButton();
            QTest::mouseClick(down, Qt::LeftButton);
            paintFrame(&editor);
        }
    }

private:
    std::unique_ptr<testing::PracticeFixture> m_practice;
    QWidget m_window;
};

QP_BENCH_MAIN(WorkTemplateEditorBench)
#include "bench_work_template_editor.moc"
