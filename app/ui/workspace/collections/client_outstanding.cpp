/*
 * Shows a client's balances as one label per currency, read from the controller's index at each
 * render. The constructor and setRecord both store the record and call render, which takes its
 * texts from linesFor, fits the number of labels to them and then fills them in. Nothing here
 * listens to the controller, so the owner has to call render when the invoices change.
 */
#include "ui/workspace/collections/client_outstanding.h"

#include <algorithm>

#include <QLabel>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "state/practice_controller.h"
#include "state/practice_index.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

ClientOutstanding::ClientOutstanding(PracticeRecord client, PracticeController* controller, QWidget* parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_controller(controller)
    , m_caption(new QLabel(u"Outstanding"_s, this))
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    m_caption->setFont(practiceFont(10, QFont::DemiBold));
    m_caption->setStyleSheet(u"color: #858B80;"_s);
    m_layout->addWidget(m_caption);
    setRecord(m_client);
}

void ClientOutstanding::setRecord(PracticeRecord client) {
    m_client = std::move(client);
    setObjectName(u"client-outstanding-"_s + m_client.id());
    render();
}

QStringList ClientOutstanding::linesFor(const PracticeRecord& client, PracticeController& controller) {
    // An invoice error wins: the balances aren't read at all and the result is a single line.
    if (controller.error(RecordKind::invoice))
        return {u"Unavailable"_s};
    QList<std::pair<QString, double>> balances = PracticeIndex::of(controller).balances(client.id());
    // Sorted by currency, so a line keeps its place whatever order the index returns.
    std::sort(balances.begin(), balances.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    // A client without balances still gets one line, a zero in its own currency, so the result is
    // never empty.
    if (balances.isEmpty())
        balances.append({client.currency(), 0.0});
    QStringList lines;
    for (const auto& [currency, amount] : balances)
        lines.append(money(amount, false, currency) + u' ' + currency);
    return lines;
}

QStringList ClientOutstanding::lines() const {
    QStringList out;
    for (QLabel* line : m_lines)
        out.append(line->text());
    return out;
}

void ClientOutstanding::render() {
    if (!m_controller)
        return;
    const QStringList texts = linesFor(m_client, *m_controller);
    const bool unavailable = m_controller->error(RecordKind::invoice).has_value();
    // Deleting a label also takes it out of the layout.
    while (m_lines.size() > texts.size())
        delete m_lines.takeLast();
    while (m_lines.size() < texts.size()) {
        auto* line = new QLabel(this);
        line->setTextFormat(Qt::PlainText);
        m_layout->addWidget(line);
        m_lines.append(line);
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QLabel* line = m_lines.at(i);
        // Set on each pass because a reused label may have shown "Unavailable" before.
        line->setFont(practiceFont(unavailable ? 12 : 13, unavailable ? QFont::Normal : QFont::DemiBold));
        // A style sheet is parsed again on every set; most renders keep the colour.
        const QString colour = unavailable ? u"color: #858B80;"_s : u"color: #242820;"_s;
        if (line->styleSheet() != colour)
            line->setStyleSheet(colour);
        line->setText(texts.at(i));
    }
    setAccessibleName(u"Outstanding "_s + texts.join(u", "_s));
}

} // namespace app
