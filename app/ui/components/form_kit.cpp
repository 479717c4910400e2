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

// A dropdown as assistive tools read it everywhere: its caption as name, the shown entry (or the
// hint) as value. Qt's own interface names a dropdown by its current text on Linux, so one without
// a value would have no name at all.
class ChoiceBoxAccessible : public QAccessibleWidget {
public:
    explicit ChoiceBoxAccessible(ChoiceBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        const auto* box = static_cast<const ChoiceBox*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return box->accessibleName().isEmpty() ? box->currentText() : box->accessibleName();
        case QAccessible::Value:
            return box->currentIndex() < 0 ? box->placeholderText() : box->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            static_cast<ChoiceBox*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* choiceBoxAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(ChoiceBox::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new ChoiceBoxAccessible(static_cast<ChoiceBox*>(object));
    return nullptr;
}

} // namespace

// ---- Field ------------------------------------------------------------------------------------

FormField::FormField(const QString& caption, QWidget* control, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_caption(new QLabel(caption, this))
    , m_message(new QLabel(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(practiceFont(12, QFont::Bold));
    m_caption->setVisible(!caption.isEmpty());
    m_layout->addWidget(m_caption);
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

ChoiceListModel::ChoiceListModel(QObject* parent)
    : QAbstractListModel(parent) {}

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

QVariant ChoiceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_choices.size()))
        return {};
    const Choice& choice = m_choices[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return choice.label;
    case valueRole:
        return choice.value;
    default:
        return {};
    }
}

ChoiceBox::ChoiceBox(QWidget* parent)
    : QComboBox(parent) {
    // Registered once; the factory holds no state.
    static std::once_flag registered;
    std::call_once(registered, [] { QAccessible::installFactory(choiceBoxAccessible); });
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaxVisibleItems(12);
    if (auto* list = qobject_cast<QListView*>(view())) {
        list->setUniformItemSizes(true);
        list->setTextElideMode(Qt::ElideRight);
    }
    m_ownModel = new ChoiceListModel(this);
    setChoiceModel(m_ownModel);
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (m_model && row >= 0)
            Q_EMIT chosen(m_model->valueAt(row));
    });
}

void ChoiceBox::setChoiceModel(ChoiceListModel* model) {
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
    if (auto* list = qobject_cast<QListView*>(view()); list && m_model) {
        for (int row = 0; row < m_model->rowCount(); ++row)
            list->setRowHidden(row, m_hidden && row != currentIndex() && m_hidden(m_model->valueAt(row)));
    }
    QComboBox::showPopup();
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
    m_box->setChoiceModel(&m_own);
    setControl(m_box);
    connect(m_box, &ChoiceBox::chosen, this, &ChoiceField::chosen);
}

void ChoiceField::setChoices(QList<Choice> choices) {
    const std::optional<QString> kept = value();
    m_box->setChoiceModel(&m_own);
    if (m_own.setChoices(std::move(choices)))
        setValue(kept);
}

void ChoiceField::setModel(ChoiceListModel* model) {
    m_box->setChoiceModel(model);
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

FormPair::FormPair(QWidget* first, QWidget* second, QWidget* parent)
    : FormPair(first, second, sideBySideWidth, parent) {}

FormPair::FormPair(QWidget* first, QWidget* second, int sideBySideFrom, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new PairLayout(this, sideBySideFrom);
    layout->addWidget(first);
    layout->addWidget(second);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace app
