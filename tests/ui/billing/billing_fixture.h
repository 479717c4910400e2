#pragma once

#include <optional>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <QtTest>

#include "support/practice_fixture.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/billing/receive_payment_dialog.h"

// What the billing dialogs' tests share: a practice over the fake service with one CAD client and
// its invoices, and a themed window to open the dialogs over.
namespace billing_testing {

using namespace Qt::StringLiterals;

inline const QString clientsPath = u"/api/odata/Client"_s;
inline const QString invoicesPath = u"/api/odata/Invoice"_s;
inline const QString accountsPath = u"/api/odata/Accounts"_s;
inline const QString paymentsPath = u"/api/odata/ReceivePayments"_s;
inline const QString detailsPath = u"/api/odata/ReceivePaymentsDetail"_s;

// Bloom (5) pays in CAD, Atlas (6) in USD, Cedar (7) in CAD.
inline const QByteArray clientsJson =
    "[{\"Oid\":5,\"CompanyName\":\"Bloom\",\"Currency\":{\"CurrencyName\":\"CAD\"}},"
    "{\"Oid\":6,\"CompanyName\":\"Atlas\",\"Currency\":{\"CurrencyName\":\"USD\"}},"
    "{\"Oid\":7,\"CompanyName\":\"Cedar\",\"Currency\":{\"CurrencyName\":\"CAD\"}}]";

// An invoice of the service, as JSON text.
inline QByteArray invoiceJson(int oid, int client, const QByteArray& status, const QByteArray& due,
                              const QByteArray& dueDate = {}, const QByteArray& currency = "CAD") {
    QByteArray json = "{\"Oid\":" + QByteArray::number(oid) +
                      ",\"InvoiceNo\":" + QByteArray::number(1040 + oid) + ",\"Status\":\"" + status +
                      "\",\"DueAmount\":" + due + ",\"Client\":{\"Oid\":" + QByteArray::number(client) +
                      "},\"Currency\":{\"CurrencyName\":\"" + currency + "\"}";
    if (!dueDate.isEmpty())
        json += ",\"DueDate\":\"" + dueDate + "T00:00:00\"";
    return json + "}";
}

inline QByteArray list(std::initializer_list<QByteArray> entries) {
    QByteArray json = "[";
    for (const QByteArray& entry : entries)
        json += (json.size() > 1 ? "," : "") + entry;
    return json + "]";
}

// Bloom's three payable invoices, due in this order: 100.00, 50.00 and 80.00.
inline const QByteArray threeInvoices =
    list({invoiceJson(3, 5, "Overdue", "80", "2026-03-10"), invoiceJson(1, 5, "Sent", "100", "2026-01-10"),
          invoiceJson(2, 5, "PartiallyPaid", "50.00", "2026-02-10")});

inline QByteArray accountJson(int oid, const QByteArray& name, const QByteArray& status,
                              const QByteArray& currency = "CAD") {
    return "{\"Oid\":" + QByteArray::number(oid) + ",\"AccountName\":\"" + name + "\",\"Status\":" + status +
           ",\"AccountType\":{\"Oid\":1,\"Name\":\"Bank\"},\"Currency\":{\"Oid\":" +
           (currency == "CAD" ? "1" : "2") + ",\"CurrencyName\":\"" + currency + "\"}}";
}

inline const QByteArray oneAccount = list({accountJson(9, "Operating", "\"Active\"")});

// A signed-in practice whose collections answer from these texts until a test queues others.
struct Practice : testing::PracticeFixture {
    explicit Practice(const QByteArray& invoices = threeInvoices, const QByteArray& accounts = oneAccount) {
        using testing::FakeAnswer;
        fake.setRouteFallback("GET", clientsPath, FakeAnswer::json(200, clientsJson));
        fake.setRouteFallback("GET", invoicesPath, FakeAnswer::json(200, invoices));
        fake.setRouteFallback("GET", accountsPath, FakeAnswer::json(200, accounts));
        fake.setRouteFallback("GET", paymentsPath, FakeAnswer::json(200, "[]"));
        initialize();
    }

    app::PracticeRecord invoice(const QString& id) const {
        const auto found = controller->find(app::RecordKind::invoice, id);
        return found ? *found : app::PracticeRecord(app::RecordKind::invoice, {});
    }
};

// Lets the dialogs' waiting tasks end once the window is gone.
struct Drain {
    ~Drain() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A themed window with the receive payment dialog open over it; tall, so every row of a short
// list is built.
struct Opened {
    Drain drain;
    QWidget window;
    QPointer<app::ReceivePaymentDialog> dialog;
    std::optional<QCoro::Task<std::optional<bool>>> task;

    explicit Opened(app::PracticeController* controller, app::ReceivePaymentArguments arguments = {},
                    QSize size = QSize(1000, 1600)) {
        app::applyPracticeTheme(&window);
        window.resize(size);
        window.show();
        task.emplace(app::showReceivePayment(&window, controller, std::move(arguments)));
        dialog = window.findChild<app::ReceivePaymentDialog*>();
    }

    // Waits for the dialog's load to end.
    bool loaded() {
        return QTest::qWaitFor([this] { return !dialog || !dialog->state().loading; }) && dialog;
    }

    // What showReceivePayment completed with, once the dialog has closed.
    std::optional<bool> result() { return testing::run(std::move(*task)); }

    template <class T = QWidget> T* find(const QString& name) const {
        return dialog ? dialog->findChild<T*>(name) : nullptr;
    }
};

// The user empties the field and types the text.
inline void type(QLineEdit* edit, const QString& text) {
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
}

// The user toggles the box with the space bar.
inline void toggle(QCheckBox* box) {
    QVERIFY(box);
    QVERIFY(box->isEnabled());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
}

// The user opens the dropdown, moves to the entry with this label and takes it with Enter.
inline void pick(QComboBox* box, const QString& label) {
    QVERIFY(box);
    const int row = box->findText(label);
    QVERIFY2(row >= 0, qPrintable(label));
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    view->setCurrentIndex(box->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
}

inline QStringList itemTexts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace billing_testing
