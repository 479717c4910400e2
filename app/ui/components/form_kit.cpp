#include "ui/components/form_kit.h"

#include <mutex>

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStylePainter>
#include <QTextBlock>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

void markError(QWidget* control, bool error) {
    if (!control || control->property("error").toBool() == error)
        return;
    control->setProperty("error", error);
    control->style()->unpolish(control);
    control->style()->polish(control);
    control->update();
}

// Whether the dropdown shows an entry rather than its hint.
bool showsEntry(const ChoiceBox& box) {
    return box.currentIndex() >= 0;
}
bool showsEntry(const ChoiceButton& button) {
    return button.value().has_value();
}

// A dropdown as assistive tools read it everywhere: its caption as name, the shown entry (or the
// hint) as value. Qt's own interface names a dropdown by its current text on Linux, so one without
// a value would have no name at all.
template <class Dropdown> class DropdownAccessible : public QAccessibleWidget {
public:
    explicit DropdownAccessible(Dropdown* dropdown)
        : QAccessibleWidget(dropdown, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        const auto* dropdown = static_cast<const Dropdown*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return dropdown->accessibleName().isEmpty() ? dropdown->currentText()
                                                        : dropdown->accessibleName();
        case QAccessible::Value:
            return showsEntry(*dropdown) ? dropdown->currentText() : dropdown->placeholderText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            static_cast<Dropdown*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

class ValueLabelAccessible : public QAccessibleWidget {
public:
    explicit ValueLabelAccessible(ValueLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<const ValueLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* formKitAccessible(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String(ChoiceBox::staticMetaObject.className()))
        return new DropdownAccessible<ChoiceBox>(static_cast<ChoiceBox*>(object));
    if (className == QLatin1String(ValueLabel::staticMetaObject.className()))
        return new ValueLabelAccessible(static_cast<ValueLabel*>(object));
    if (className == QLatin1String(ChoiceButton::staticMetaObject.className()))
        return new DropdownAccessible<ChoiceButton>(static_cast<ChoiceButton*>(object));
    return nullptr;
}

void registerAccessibleKinds() {
    // Registered once; the factory holds no state.
    static std::once_flag registered;
    std::call_once(registered, [] { QAccessible::installFactory(formKitAccessible); });
}

} // namespace

// ---- Field ------------------------------------------------------------------------------------

FormField::FormField(const QString& caption, QWidget* control, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_caption(new QLabel(caption, this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(practiceFont(12, QFont::Bold));
    m_caption->setVisible(!caption.isEmpty());
    m_layout->addWidget(m_caption);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(practiceFont(12, QFont::Medium));
    m_message->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::error).name() + u';');
    m_message->hide();
    m_layout->addWidget(m_message);
    setControl(control);
}

void FormField::setControl(QWidget* control) {
    if (!control || control == m_control)
        return;
    m_control = control;
    m_layout->insertWidget(1, control);
    m_caption->setBuddy(control);
    if (!caption().isEmpty())
        control->setAccessibleName(caption());
}

QString FormField::caption() const {
    return m_caption->text();
}

bool FormField::validate() {
    std::optional<QString> failure = ownCheck();
    if (!failure && m_check)
        failure = m_check();
    setMessage(failure);
    return !failure;
}

std::optional<QString> FormField::message() const {
    if (m_message->isHidden())
        return std::nullopt;
    return m_message->text();
}

void FormField::setMessage(const std::optional<QString>& message) {
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    markError(m_control, message.has_value());
    if (m_control)
        m_control->setAccessibleDescription(message.value_or(QString()));
}

bool validateForm(const QList<FormField*>& fields) {
    bool passed = true;
    for (FormField* field : fields) {
        if (field && !field->validate())
            passed = false;
    }
    return passed;
}

bool validateForm(const QWidget* root) {
    QList<FormField*> asked;
    for (FormField* field : root->findChildren<FormField*>()) {
        if (field->isVisibleTo(root))
            asked.append(field);
        else
            field->setMessage(std::nullopt);
    }
    return validateForm(asked);
}

// ---- Text -------------------------------------------------------------------------------------

TextField::TextField(const QString& caption, QWidget* parent)
    : TextField(caption, Options(), parent) {}

TextField::TextField(const QString& caption, Options options, QWidget* parent)
    : FormField(caption, nullptr, parent)
    , m_options(std::move(options)) {
    if (m_options.lines > 1) {
        m_multi = new QPlainTextEdit(this);
        m_multi->setPlaceholderText(m_options.hint);
        m_multi->setTabChangesFocus(true);
        const int lineHeight = m_multi->fontMetrics().lineSpacing();
        m_multi->setFixedHeight(lineHeight * m_options.lines + 30);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_settingText)
                Q_EMIT edited();
        });
        setControl(m_multi);
    } else {
        m_line = new QLineEdit(this);
        m_line->setPlaceholderText(m_options.hint);
        switch (m_options.keyboard) {
        case Keyboard::text:
            break;
        case Keyboard::email:
            m_line->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
            break;
        case Keyboard::phone:
            m_line->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            break;
        case Keyboard::decimal:
            m_line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            break;
        case Keyboard::number:
            m_line->setInputMethodHints(Qt::ImhDigitsOnly);
            break;
        }
        connect(m_line, &QLineEdit::textEdited, this, [this] { Q_EMIT edited(); });
        setControl(m_line);
    }
}

QString TextField::text() const {
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void TextField::setText(const QString& text) {
    m_settingText = true;
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
    m_settingText = false;
}

void TextField::setEditable(bool editable) {
    if (m_line)
        m_line->setEnabled(editable);
    else
        m_multi->setEnabled(editable);
}

QString TextField::requiredMessage(const QString& caption) {
    return u"Enter "_s + caption.toLower() + u'.';
}

std::optional<QString> TextField::ownCheck() const {
    if (m_options.required && trimmedText().isEmpty())
        return requiredMessage(caption());
    return std::nullopt;
}

// ---- Choices ----------------------------------------------------------------------------------

QVariant ChoiceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return labelAt(index.row());
    case valueRole:
        return valueAt(index.row());
    default:
        return {};
    }
}

ChoiceListModel::ChoiceListModel(QObject* parent)
    : ChoiceModel(parent) {}

bool ChoiceListModel::setChoices(QList<Choice> choices) {
    if (choices == m_choices)
        return false;
    beginResetModel();
    m_choices = std::move(choices);
    m_rows.clear();
    m_rows.reserve(m_choices.size());
    for (int row = 0; row < int(m_choices.size()); ++row)
        m_rows.insert(m_choices[row].value, row);
    endResetModel();
    return true;
}

int ChoiceListModel::rowOf(const QString& value) const {
    return m_rows.value(value, -1);
}

QString ChoiceListModel::valueAt(int row) const {
    return row >= 0 && row < int(m_choices.size()) ? m_choices[row].value : QString();
}

int ChoiceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_choices.size());
}

QString ChoiceListModel::labelAt(int row) const {
    return row >= 0 && row < int(m_choices.size()) ? m_choices[row].label : QString();
}

ChoiceBox::ChoiceBox(QWidget* parent)
    : QComboBox(parent) {
    registerAccessibleKinds();
    // A list of uniform rows: the combo lays its list out as soon as it is styled, and ten
    // thousand rows of one height cost what one does.
    auto* list = new QListView(this);
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideRight);
    setView(list);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaxVisibleItems(12);
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (m_model && row >= 0)
            Q_EMIT chosen(m_model->valueAt(row));
    });
}

void ChoiceBox::setChoiceModel(ChoiceModel* model) {
    if (!model || model == m_model)
        return;
    const std::optional<QString> kept = m_model ? value() : std::nullopt;
    m_model = model;
    // QComboBox deletes a replaced model it is the parent of; ours is kept for a later switch back.
    const QSignalBlocker quiet(this);
    QComboBox::setModel(model);
    setValue(kept);
}

void ChoiceBox::setValue(const std::optional<QString>& value) {
    const int row = value && m_model ? m_model->rowOf(*value) : -1;
    if (row != currentIndex())
        setCurrentIndex(row);
}

std::optional<QString> ChoiceBox::value() const {
    if (!m_model || currentIndex() < 0)
        return std::nullopt;
    return m_model->valueAt(currentIndex());
}

void ChoiceBox::showPopup() {
    if (auto* list = qobject_cast<QListView*>(view()); list && m_model && m_hidden) {
        for (int row = 0; row < m_model->rowCount(); ++row)
            list->setRowHidden(row, row != currentIndex() && m_hidden(m_model->valueAt(row)));
    }
    QComboBox::showPopup();
}

QSize ChoiceBox::sizeHint() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    QSize content(metrics.horizontalAdvance(QLatin1Char('x')) * 12, metrics.height());
    if (!m_leadingIcon.isNull())
        content.rwidth() += iconSize().width() + 4;
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this);
}

QSize ChoiceBox::minimumSizeHint() const {
    return sizeHint();
}

void ChoiceBox::setLeadingIcon(const QIcon& icon) {
    m_leadingIcon = icon;
    setIconSize(QSize(18, 18));
    update();
}

void ChoiceBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (!m_leadingIcon.isNull()) {
        option.currentIcon = m_leadingIcon;
        option.iconSize = QSize(18, 18);
    }
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const QRect edit =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, edit.width() - 4);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

ChoiceField::ChoiceField(const QString& caption, const QString& hint, QWidget* parent)
    : FormField(caption, nullptr, parent)
    , m_box(new ChoiceBox(this)) {
    m_box->setPlaceholderText(hint);
    setControl(m_box);
    connect(m_box, &ChoiceBox::chosen, this, &ChoiceField::chosen);
}

ChoiceField::ChoiceField(Light, const QString& caption, const QString& hint, QWidget* parent)
    : FormField(caption, nullptr, parent)
    , m_button(new ChoiceButton(this)) {
    m_button->setPlaceholderText(hint);
    setControl(m_button);
    connect(m_button, &ChoiceButton::chosen, this, &ChoiceField::chosen);
}

void ChoiceField::setChoices(QList<Choice> choices) {
    const std::optional<QString> kept = value();
    setModel(&m_own);
    if (m_own.setChoices(std::move(choices)))
        setValue(kept);
}

void ChoiceField::setModel(ChoiceModel* model) {
    if (m_box)
        m_box->setChoiceModel(model);
    else
        m_button->setChoiceModel(model);
}

ChoiceModel* ChoiceField::choiceModel() const {
    return m_box ? m_box->choiceModel() : m_button->choiceModel();
}

ChoiceListModel* ChoiceField::model() const {
    return qobject_cast<ChoiceListModel*>(choiceModel());
}

void ChoiceField::setValue(const std::optional<QString>& value) {
    if (m_box)
        m_box->setValue(value);
    else
        m_button->setValue(value);
}

std::optional<QString> ChoiceField::value() const {
    return m_box ? m_box->value() : m_button->value();
}

void ChoiceField::setChoosable(bool choosable) {
    chooser()->setEnabled(choosable);
}

QWidget* ChoiceField::chooser() const {
    return m_box ? static_cast<QWidget*>(m_box) : static_cast<QWidget*>(m_button);
}

// ---- Light choices ----------------------------------------------------------------------------

// The one list popup of a window, lent to whichever ChoiceButton opens it.
class ChoicePopup : public QFrame {
public:
    explicit ChoicePopup(QWidget* window)
        : QFrame(window, Qt::Popup)
        , m_list(new QListView(this)) {
        setObjectName(u"choice-popup"_s);
        setFrameShape(QFrame::NoFrame);
        setStyleSheet(u"QFrame#choice-popup { background: white; border: 1px solid "_s +
                      QColor::fromRgba(PracticeColors::line).name() + u"; }"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 4, 4, 4);
        m_list->setUniformItemSizes(true);
        m_list->setTextElideMode(Qt::ElideRight);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setAccessibleName(u"Choices"_s);
        column->addWidget(m_list);
        connect(m_list, &QListView::clicked, this, &ChoicePopup::pick);
        connect(m_list, &QListView::activated, this, &ChoicePopup::pick);
    }

    static ChoicePopup* of(QWidget* window) {
        for (QObject* child : window->children()) {
            if (auto* popup = dynamic_cast<ChoicePopup*>(child))
                return popup;
        }
        return new ChoicePopup(window);
    }

    void open(ChoiceButton* owner) {
        m_owner = owner;
        ChoiceModel* model = owner->m_model;
        m_list->setModel(model);
        const int current = owner->m_value ? model->rowOf(*owner->m_value) : -1;
        int shown = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const bool hidden = owner->m_hidden && row != current && owner->m_hidden(model->valueAt(row));
            m_list->setRowHidden(row, hidden);
            shown += hidden ? 0 : 1;
        }
        const int rowHeight = std::max(m_list->sizeHintForRow(0), owner->fontMetrics().height() + 12);
        const int height = std::min(std::max(shown, 1), 12) * rowHeight + 10;
        const QPoint below = owner->mapToGlobal(QPoint(0, owner->height() + 2));
        setGeometry(QRect(below, QSize(owner->width(), height)));
        if (current >= 0)
            m_list->setCurrentIndex(model->index(current, 0));
        show();
        m_list->setFocus(Qt::PopupFocusReason);
        if (current >= 0)
            m_list->scrollTo(model->index(current, 0));
    }

    ChoiceButton* owner() const { return isVisible() ? m_owner.data() : nullptr; }
    QListView* list() const { return m_list; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QFrame::keyPressEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (m_owner)
            m_owner->setFocus(Qt::PopupFocusReason);
    }

private:
    void pick(const QModelIndex& index) {
        QPointer<ChoiceButton> owner = m_owner;
        hide();
        if (owner && index.isValid() && owner->m_model)
            Q_EMIT owner->chosen(owner->m_model->valueAt(index.row()));
    }

    QListView* m_list;
    QPointer<ChoiceButton> m_owner;
};

ChoiceButton::ChoiceButton(QWidget* parent)
    : QAbstractButton(parent) {
    registerAccessibleKinds();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &ChoiceButton::showPopup);
}

void ChoiceButton::setChoiceModel(ChoiceModel* model) {
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, &QAbstractItemModel::modelReset, this, qOverload<>(&QWidget::update));
        connect(m_model, &QAbstractItemModel::dataChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

void ChoiceButton::setValue(const std::optional<QString>& value) {
    const std::optional<QString> shown =
        value && m_model && m_model->rowOf(*value) >= 0 ? value : std::nullopt;
    if (shown == m_value)
        return;
    m_value = shown;
    QAccessibleValueChangeEvent event(this, currentText());
    QAccessible::updateAccessibility(&event);
    update();
}

QString ChoiceButton::currentText() const {
    if (!m_value || !m_model)
        return {};
    return m_model->labelAt(m_model->rowOf(*m_value));
}

void ChoiceButton::setPlaceholderText(const QString& hint) {
    m_hint = hint;
    update();
}

void ChoiceButton::showPopup() {
    if (!m_model || !isEnabled() || !window())
        return;
    ChoicePopup::of(window())->open(this);
}

QListView* ChoiceButton::popupList() const {
    if (!window())
        return nullptr;
    for (QObject* child : window()->children()) {
        if (auto* popup = dynamic_cast<ChoicePopup*>(child); popup && popup->owner() == this)
            return popup->list();
    }
    return nullptr;
}

QSize ChoiceButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(QLatin1Char('x')) * 12 + 56, 54};
}

QSize ChoiceButton::minimumSizeHint() const {
    return {96, 54};
}

void ChoiceButton::keyPressEvent(QKeyEvent* event) {
    const bool opens = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                       event->key() == Qt::Key_Enter || event->key() == Qt::Key_F4 ||
                       (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
    if (opens) {
        showPopup();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ChoiceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, 15, 15);
    painter.fillPath(path, QColor::fromRgba(PracticeColors::fieldFill));
    const bool error = property("error").toBool();
    QColor border = QColor::fromRgba(error ? PracticeColors::error : PracticeColors::line);
    qreal penWidth = 1;
    if (hasFocus()) {
        border = QColor::fromRgba(error ? PracticeColors::error : PracticeColors::seed);
        penWidth = 2;
    }
    painter.setPen(QPen(border, penWidth));
    painter.drawPath(path);
    const QString shown = currentText();
    const QColor ink =
        QColor::fromRgba(!isEnabled() || shown.isEmpty() ? PracticeColors::muted : PracticeColors::ink);
    const int iconSize = 16;
    const QRect textRect = rect().adjusted(16, 0, -(16 + iconSize + 8), 0);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(
        textRect, Qt::AlignVCenter | Qt::AlignLeft,
        fontMetrics().elidedText(shown.isEmpty() ? m_hint : shown, Qt::ElideRight, textRect.width()));
    painter.drawPixmap(QPointF(width() - 16 - iconSize, (height() - iconSize) / 2.0),
                       practicePixmap(PracticeIcon::ChevronDown, QColor::fromRgba(PracticeColors::muted),
                                      iconSize, devicePixelRatioF()));
}

// ---- Dates ------------------------------------------------------------------------------------

DateBox::DateBox(QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DateBox::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 72, 54};
}

QSize DateBox::minimumSizeHint() const {
    return {120, 54};
}

void DateBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool error = property("error").toBool();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, 15, 15);
    painter.fillPath(path, QColor::fromRgba(PracticeColors::fieldFill));
    QColor border = QColor::fromRgba(error ? PracticeColors::error : PracticeColors::line);
    qreal penWidth = 1;
    if (hasFocus()) {
        border = QColor::fromRgba(error ? PracticeColors::error : PracticeColors::seed);
        penWidth = 2;
    }
    painter.setPen(QPen(border, penWidth));
    painter.drawPath(path);
    if (isDown() || (underMouse() && isEnabled()))
        painter.fillPath(path, QColor(36, 40, 32, isDown() ? 22 : 10));
    const QColor ink = QColor::fromRgba(isEnabled() ? PracticeColors::ink : PracticeColors::muted);
    const int iconSize = 18;
    const QRect textRect = rect().adjusted(16, 0, -(16 + iconSize + 10), 0);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    painter.drawPixmap(QPointF(width() - 16 - iconSize, (height() - iconSize) / 2.0),
                       practicePixmap(PracticeIcon::Calendar, QColor::fromRgba(PracticeColors::muted),
                                      iconSize, devicePixelRatioF()));
}

DateField::DateField(const QString& caption, bool withTime, QWidget* parent)
    : FormField(caption, nullptr, parent)
    , m_box(new DateBox(this))
    , m_withTime(withTime) {
    setControl(m_box);
    connect(m_box, &QAbstractButton::clicked, this, &DateField::tapped);
}

QString DateField::text(const QDateTime& value, bool withTime) {
    if (!value.isValid())
        return {};
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    QString shown =
        shortDate(std::optional<QDate>(value.date())) + u", "_s + QString::number(value.date().year());
    if (withTime)
        shown += u" · "_s + locale.toString(value.time(), u"h:mm AP"_s);
    return shown;
}

void DateField::setValue(const QDateTime& value) {
    if (value == m_value && m_box->text() == text(value, m_withTime))
        return;
    m_value = value;
    const QString shown = text(value, m_withTime);
    m_box->setText(shown);
    m_box->setAccessibleDescription(shown);
    m_box->update();
}

void DateField::setWithTime(bool withTime) {
    if (withTime == m_withTime)
        return;
    m_withTime = withTime;
    setValue(m_value);
}

// ---- Values -----------------------------------------------------------------------------------

ValueLabel::ValueLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text) {
    registerAccessibleKinds();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ValueLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    update();
}

void ValueLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void ValueLabel::setColour(const QColor& colour) {
    m_colour = colour;
    update();
}

QSize ValueLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(u"Tax: $000,000.00"_s), fontMetrics().height() + 2};
}

QSize ValueLabel::minimumSizeHint() const {
    return {40, fontMetrics().height() + 2};
}

void ValueLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ValueLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_colour.isValid() ? m_colour : palette().color(QPalette::WindowText));
    painter.drawText(rect(), int(m_alignment), fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
}

// ---- Layout -----------------------------------------------------------------------------------

namespace {

// Lays two items side by side at the threshold width and wider, else stacked.
class PairLayout : public QLayout {
public:
    PairLayout(QWidget* parent, int sideBySideFrom)
        : QLayout(parent)
        , m_sideBySideFrom(sideBySideFrom) {
        setContentsMargins(0, 0, 0, 0);
    }
    ~PairLayout() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < int(m_items.size()) ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        QSize size;
        for (QLayoutItem* item : shown()) {
            const QSize hint = item->sizeHint();
            size.setWidth(size.width() + hint.width());
            size.setHeight(std::max(size.height(), hint.height()));
        }
        return size + QSize(FormPair::gap, 0);
    }
    // The height follows the width (heightForWidth); the minimum is only the narrowest row.
    QSize minimumSize() const override {
        QSize size;
        for (QLayoutItem* item : shown()) {
            const QSize minimum = item->minimumSize();
            size.setWidth(std::max(size.width(), minimum.width()));
            size.setHeight(std::max(size.height(), minimum.height()));
        }
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    QList<QLayoutItem*> shown() const {
        QList<QLayoutItem*> visible;
        for (QLayoutItem* item : m_items) {
            if (!item->isEmpty())
                visible.append(item);
        }
        return visible;
    }

    static int itemHeight(QLayoutItem* item, int width) {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }

    int arrange(const QRect& rect, bool place) const {
        const QList<QLayoutItem*> items = shown();
        if (items.isEmpty())
            return 0;
        if (items.size() == 1 || rect.width() < m_sideBySideFrom) {
            int y = rect.y();
            for (QLayoutItem* item : items) {
                const int height = itemHeight(item, rect.width());
                if (place)
                    item->setGeometry(QRect(rect.x(), y, rect.width(), height));
                y += height + FormPair::gap;
            }
            return y - FormPair::gap - rect.y();
        }
        const int half = (rect.width() - FormPair::gap) / 2;
        const int height = std::max(itemHeight(items[0], half), itemHeight(items[1], half));
        if (place) {
            items[0]->setGeometry(QRect(rect.x(), rect.y(), half, itemHeight(items[0], half)));
            items[1]->setGeometry(
                QRect(rect.x() + rect.width() - half, rect.y(), half, itemHeight(items[1], half)));
        }
        return height;
    }

    QList<QLayoutItem*> m_items;
    int m_sideBySideFrom;
};

} // namespace

FormPair::FormPair(QWidget* parent, int sideBySideFrom)
    : QWidget(parent) {
    new PairLayout(this, sideBySideFrom);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QPushButton* textButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("variant", u"text"_s);
    button->setAutoDefault(false);
    return button;
}

QString literalText(const QString& text) {
    return QString(text).replace(u'&', u"&&"_s);
}

FormPair::FormPair(QWidget* first, QWidget* second, QWidget* parent)
    : FormPair(first, second, sideBySideWidth, parent) {}

FormPair::FormPair(QWidget* first, QWidget* second, int sideBySideFrom, QWidget* parent)
    : FormPair(parent, sideBySideFrom) {
    setPair(first, second);
}

void FormPair::setPair(QWidget* first, QWidget* second) {
    layout()->addWidget(first);
    layout()->addWidget(second);
}

} // namespace app
