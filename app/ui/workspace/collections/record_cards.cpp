/*
 * Draws the cards for clients and for work. Each constructor builds its labels and layout once,
 * and render then fills them from the stored record, so setRecord can turn an existing card over
 * to another record. Taps run callbacks kept in members, which can be replaced without connecting
 * again. The client card also reads amounts and counts from the controller, while the work card
 * depends only on its record and the date passed in.
 */
#include "ui/workspace/collections/record_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "state/practice_controller.h"
#include "state/practice_index.h"
#include "ui/components/elided_label.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_track.h"
#include "ui/components/status_badge.h"
#include "ui/workspace/collections/client_outstanding.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

QLabel* arrowLabel(QWidget* parent) {
    auto* arrow = new QLabel(parent);
    // Drawn at the parent's pixel ratio to stay sharp on dense screens. The ratio is read once,
    // when the card is built.
    arrow->setPixmap(practicePixmap(PracticeIcon::NorthEast, QColor::fromRgba(PracticeColors::muted), 18,
                                    parent->devicePixelRatioF()));
    return arrow;
}

// An exception from clientName counts as having no name, so such a record still gets a card and
// callers need only test for an empty text.
QString clientNameOf(const PracticeRecord& record) {
    try {
        return record.clientName();
    } catch (const std::exception&) {
        return {};
    }
}

QFrame* divider(QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background: #E3E6DD;"_s);
    return rule;
}

} // namespace

CardStat::CardStat(const QString& value, const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_value(new QLabel(value, this))
    , m_label(new QLabel(label, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_value->setFont(practiceFont(20, QFont::DemiBold));
    m_label->setFont(practiceFont(11));
    m_label->setStyleSheet(u"color: #858B80;"_s);
    column->addWidget(m_value);
    column->addWidget(m_label);
}

void CardStat::setValue(const QString& value) {
    m_value->setText(value);
}

QString CardStat::value() const {
    return m_value->text();
}

QString CardStat::label() const {
    return m_label->text();
}

// The amounts widget is built from m_record because client has already been moved from. This
// relies on m_record being declared before m_outstanding, since members are initialised in the
// order of declaration.
ClientCard::ClientCard(PracticeRecord client, PracticeController* controller, std::function<void()> onTap,
                       std::function<void()> onDoubleTap, QWidget* parent)
    : TapSurface(parent)
    , m_record(std::move(client))
    , m_controller(controller)
    , m_avatar(new InitialsAvatar(QString(), 44, std::nullopt, false, this))
    , m_badge(new StatusBadge(QString(), this))
    , m_title(new ElidedLabel(QString(), this))
    , m_email(new ElidedLabel(QString(), this))
    , m_outstanding(new ClientOutstanding(m_record, controller, this))
    , m_openWork(new CardStat(QString(), u"Open work"_s, this))
    , m_unpaid(new CardStat(QString(), u"Unpaid invoices"_s, this)) {
    setFill(Qt::white);
    setRadius(26);
    connect(this, &TapSurface::tapped, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    connect(this, &TapSurface::doubleTapped, this, [this] {
        if (m_onDoubleTap)
            m_onDoubleTap();
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 22);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(m_avatar);
    top->addStretch(1);
    top->addWidget(m_badge, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addSpacing(14);
    m_title->setFont(practiceFont(16, QFont::DemiBold));
    column->addWidget(m_title);
    column->addSpacing(3);
    m_email->setFont(practiceFont(12));
    m_email->setStyleSheet(u"color: #858B80;"_s);
    column->addWidget(m_email);
    column->addSpacing(14);
    column->addWidget(divider(this));
    column->addSpacing(12);
    column->addWidget(m_outstanding);
    column->addStretch(1);
    auto* stats = new QHBoxLayout;
    stats->addWidget(m_openWork, 1);
    stats->addWidget(m_unpaid, 1);
    stats->addWidget(arrowLabel(this), 0, Qt::AlignBottom);
    column->addLayout(stats);
    // Goes through setActions so that double taps are switched on or off along with storing the
    // callbacks.
    setActions(std::move(onTap), std::move(onDoubleTap));
    render();
}

int ClientCard::heightFor(int currencyLines) {
    // The base height has room for one currency line and each further one adds 17: three lines
    // give 262 + 34 = 296. 0 counts as one line.
    return 262 + 17 * std::max(0, currencyLines - 1);
}

void ClientCard::setRecord(PracticeRecord client) {
    m_record = std::move(client);
    // The amounts widget keeps its own copy of the record. Without this call it would go on
    // showing the previous client's lines.
    m_outstanding->setRecord(m_record);
    render();
}

void ClientCard::setActions(std::function<void()> onTap, std::function<void()> onDoubleTap) {
    m_onTap = std::move(onTap);
    m_onDoubleTap = std::move(onDoubleTap);
    // Double taps are enabled only while there is a callback to run.
    setDoubleTapEnabled(bool(m_onDoubleTap));
}

QString ClientCard::email() const {
    return m_email->text();
}

void ClientCard::render() {
    const QString title = m_record.title();
    setAccessibleName(title);
    m_avatar->setName(title);
    m_badge->setStatus(m_record.statusLabel());
    m_title->setText(title);
    const QString email = m_record.text(u"Email"_s);
    m_email->setText(email.isEmpty() ? u"No email added"_s : email);
    // Repeated here because a render may follow a change in the invoices with the record itself
    // unchanged.
    m_outstanding->render();
    // Without a controller the two counts keep their last text, which is empty on a new card.
    if (m_controller) {
        PracticeIndex& index = PracticeIndex::of(*m_controller);
        m_openWork->setValue(QString::number(index.openWorks(m_record.id())));
        m_unpaid->setValue(QString::number(index.unpaidInvoices(m_record.id())));
    }
}

WorkCard::WorkCard(PracticeRecord work, QDate today, std::function<void()> onTap, QWidget* parent)
    : TapSurface(parent)
    , m_record(std::move(work))
    , m_today(today)
    , m_onTap(std::move(onTap))
    , m_avatar(new InitialsAvatar(QString(), 38, std::nullopt, false, this))
    , m_title(new ElidedLabel(QString(), this))
    , m_client(new ElidedLabel(QString(), this))
    , m_track(new ProgressTrack(0, 5, QColor::fromRgba(PracticeColors::seed), this))
    , m_badge(new StatusBadge(QString(), this))
    , m_due(new QLabel(this)) {
    setFill(Qt::white);
    setRadius(26);
    connect(this, &TapSurface::tapped, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(m_avatar);
    top->addStretch(1);
    top->addWidget(arrowLabel(this), 0, Qt::AlignTop);
    column->addLayout(top);
    column->addSpacing(14);
    m_title->setFont(practiceFont(16, QFont::DemiBold));
    m_title->setMaximumLines(2);
    column->addWidget(m_title);
    column->addSpacing(4);
    m_client->setFont(practiceFont(12));
    m_client->setStyleSheet(u"color: #858B80;"_s);
    column->addWidget(m_client);
    // Takes up the height left over by a one-line title, so the bar and the row below it stay at
    // the bottom of the card.
    column->addStretch(1);
    column->addWidget(m_track);
    column->addSpacing(14);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_badge);
    bottom->addStretch(1);
    m_due->setFont(practiceFont(12, QFont::Medium));
    bottom->addWidget(m_due);
    column->addLayout(bottom);
    render();
}

// The date comes in with the record because the due text and its colour both depend on it. A card
// doesn't notice a new day by itself and has to be given it.
void WorkCard::setRecord(PracticeRecord work, QDate today) {
    m_record = std::move(work);
    m_today = today;
    render();
}

// Nothing visible depends on the callback, so there is no render.
void WorkCard::setAction(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
}

QString WorkCard::dueText() const {
    return m_due->text();
}

QString WorkCard::clientText() const {
    return m_client->text();
}

void WorkCard::render() {
    const QString title = m_record.title();
    const QString client = clientNameOf(m_record);
    setAccessibleName(title);
    // The avatar shows the client's name and falls back on the title of the work when there is
    // none.
    m_avatar->setName(client.isEmpty() ? title : client);
    m_title->setText(title);
    m_client->setText(client.isEmpty() ? u"No client assigned"_s : client);
    std::optional<double> progress;
    // If progress throws, the value stays empty and the card looks like one for a record without
    // progress, with the bar hidden.
    try {
        progress = m_record.progress();
    } catch (const std::exception&) {
    }
    // The bar keeps its place when hidden, so every card is as tall as the others.
    QSizePolicy policy = m_track->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_track->setSizePolicy(policy);
    m_track->setVisible(progress.has_value());
    // Set to 0 even when hidden, so a reused card doesn't keep the bar of its previous record.
    m_track->setValue(progress.value_or(0));
    m_badge->setStatus(m_record.statusLabel());
    m_due->setText(relativeDue(m_record.dueDate(), m_today));
    // Overdue is judged against the same date as the text above, so the colour and the words
    // agree.
    const QString dueColour = m_record.isOverdue(m_today) ? u"color: #AF503F;"_s : u"color: #858B80;"_s;
    if (m_due->styleSheet() != dueColour)
        m_due->setStyleSheet(dueColour);
}

} // namespace app
