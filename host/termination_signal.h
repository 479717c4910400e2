#pragma once

#include <QObject>

class QSocketNotifier;

namespace host {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so the program can be ended from
// outside (a session manager, a test) the way a user ends it: by closing the main window.
class TerminationSignal : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

Q_SIGNALS:
    void received();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace host
