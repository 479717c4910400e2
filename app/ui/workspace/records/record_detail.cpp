#include "ui/workspace/records/record_detail.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/practice_controller.h"
#include "ui/components/overlay_sheet.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

RecordDetail::RecordDetail(PracticeController* controller, PracticeRecord record, RecordDetailOptions options,
                           QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_record(std::move(record))
    , m_options(std::move(options))
    , m_kind(new QLabel(this))
    , m_title(new QLabel(this)) {
    setObjectName(u"record-detail"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    m_kind->setFont(practiceFont(11, QFont::Bold));
    m_kind->setStyleSheet(u"color: #858B80;"_s);
    m_kind->setText(label(m_record.kind()).toUpper());
    m_title->setFont(practiceFont(22, QFont::DemiBold));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    layout->addWidget(m_kind);
    layout->addWidget(m_title);
    layout->addStretch(1);
    const bool standalone = !m_options.embedded || m_options.onClose;
    if (standalone && m_record.kind() == RecordKind::client && m_options.onOpenClientTab) {
        m_openInTab = new QPushButton(u"Open in tab"_s, this);
        connect(m_openInTab, &QPushButton::clicked, this, [this] {
            const PracticeRecord client = current();
            const auto open = m_options.onOpenClientTab;
            if (!m_options.embedded)
                closeDetails();
            open(client);
        });
        layout->addWidget(m_openInTab);
    }
    if (standalone) {
        m_close = new QPushButton(u"Close details"_s, this);
        m_close->setProperty("variant", u"outlined"_s);
        connect(m_close, &QPushButton::clicked, this, [this] {
            if (m_options.onClose)
                m_options.onClose();
            else
                closeDetails();
        });
        layout->addWidget(m_close);
    }
    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &RecordDetail::render);
    render();
}

PracticeRecord RecordDetail::current() const {
    if (m_controller) {
        if (auto held = m_controller->find(m_record.kind(), m_record.id()))
            return *held;
    }
    return m_record;
}

void RecordDetail::render() {
    m_title->setText(current().title());
}

void RecordDetail::closeDetails() {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* sheet = qobject_cast<OverlaySheet*>(up)) {
            sheet->close();
            return;
        }
    }
}

QCoro::Task<> showRecordDetail(QWidget* context, PracticeController* controller, PracticeRecord record,
                               std::function<void(const PracticeRecord&)> onOpenClientTab) {
    const bool wide = context && context->window()->width() >= 700;
    const bool dismissible = record.kind() == RecordKind::client || record.kind() == RecordKind::invoice;
    RecordDetailOptions options;
    options.onOpenClientTab = std::move(onOpenClientTab);
    auto* detail = new RecordDetail(controller, record, std::move(options));
    OverlaySheet::Options sheet;
    sheet.placement = wide ? OverlaySheet::Placement::side : OverlaySheet::Placement::bottom;
    sheet.heightShare = 0.94;
    sheet.dismissible = dismissible;
    sheet.dragHandle = !wide;
    sheet.accessibleName = record.title();
    co_await showOverlaySheet(new OverlaySheet(context, detail, sheet));
}

} // namespace app
