#pragma once

#include <QPointer>
#include <QWidget>

namespace app {

class PracticeController;

// The practice's Payments page: received payments with their totals, filters, search, list and
// details. It owns only its screen state.
class PaymentsPage : public QWidget {
    Q_OBJECT

public:
    explicit PaymentsPage(PracticeController* controller, QWidget* parent = nullptr);

private:
    QPointer<PracticeController> m_controller;
};

} // namespace app
