#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "ui/components/form_kit.h"

// What a user does, one step at a time, in the planning screens' tests.
namespace testing {

// Lets pending layouts run: a click lands on whatever is under the pointer on screen, so what was
// just added or moved must be in its place first.
inline void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

inline void click(QWidget* widget) {
    settle();
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Opens the dropdown, moves to the entry with this label and takes it with Enter.
inline void pick(QComboBox* box, const QString& label) {
    QVERIFY(box);
    const int row = box->findText(label);
    QVERIFY2(row >= 0, qPrintable(label));
    settle();
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    view->setCurrentIndex(box->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
}

// Types into a text field, after what it holds.
inline void type(app::TextField* field, const QString& text) {
    QWidget* input = field->lineEdit() ? static_cast<QWidget*>(field->lineEdit()) : field->textEdit();
    input->setFocus();
    QTest::keyClicks(input, text);
}

} // namespace testing
