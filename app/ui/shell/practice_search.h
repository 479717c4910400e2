#pragma once

#include <functional>

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace app {

class EmptyState;
class PracticeController;
class TapSurface;

// The quick-find dialog's content: a field, the matching records and a count.
class PracticeSearch : public QWidget {
    Q_OBJECT

public:
    struct Results {
        QList<PracticeRecord> records;
        // A match exists beyond the listed ones.
        bool more = false;
    };

    // At most this many results are listed.
    static constexpr int limit = 60;

    PracticeSearch(PracticeController* controller, std::function<void(const PracticeRecord&)> onOpen,
                   QWidget* parent = nullptr);

    // The records whose search text holds the query lower-cased then trimmed, clients first, then
    // works, tasks and invoices, in the order the controller holds them.
    static Results results(PracticeController& controller, const QString& query);
    // "60+ results", "60 results", "1 results".
    static QString countText(const Results& results);

    QLineEdit* field() const { return m_field; }
    QString query() const { return m_query; }
    const Results& shown() const { return m_results; }
    QList<TapSurface*> rows() const;
    EmptyState* emptyState() const { return m_empty; }
    QString footer() const;

    // Closes the dialog first, then hands the record on.
    void open(const PracticeRecord& record);

Q_SIGNALS:
    void closeRequested();

private:
    void render();

    QPointer<PracticeController> m_controller;
    std::function<void(const PracticeRecord&)> m_onOpen;
    QString m_query;
    Results m_results;
    QLineEdit* m_field;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<QWidget*> m_rows;
    EmptyState* m_empty;
    QLabel* m_count;
};

// Shows the practice search over the context's window and completes when it closes (Esc, a click
// outside, the close button or a chosen result).
QCoro::Task<> showPracticeSearch(QWidget* context, PracticeController* controller,
                                 std::function<void(const PracticeRecord&)> onOpen);

} // namespace app
