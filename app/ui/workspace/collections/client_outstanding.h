#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "models/practice/practice_record.h"

class QLabel;
class QVBoxLayout;

namespace app {

class PracticeController;

// A client's outstanding amounts: the small label "Outstanding", then one line per currency, or
// "Unavailable" while the invoices failed to load.
class ClientOutstanding : public QWidget {
    Q_OBJECT

public:
    ClientOutstanding(PracticeRecord client, PracticeController* controller, QWidget* parent = nullptr);

    void setRecord(PracticeRecord client);
    void render();
    // What the lines read: "$1,250.50 CAD", or "Unavailable".
    QStringList lines() const;

    // The lines for a client, computed from the controller's invoices.
    static QStringList linesFor(const PracticeRecord& client, PracticeController& controller);

private:
    PracticeRecord m_client;
    QPointer<PracticeController> m_controller;
    QLabel* m_caption;
    QVBoxLayout* m_layout;
    QList<QLabel*> m_lines;
};

} // namespace app
