#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QComboBox>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The form kit: labelled controls whose checks run only when the form is saved.
//
//   FormField    caption above a control, the failed check's message under it
//   TextField    a one- or multi-line text input; "Enter <caption>." when required and blank
//   ChoiceField  a dropdown of (value, label) entries, from its own list or a shared model
//   DateField    a box showing a date (and time) with a calendar icon; tapping it is the owner's
//   FormPair     two fields side by side at 400 px and wider, else one above the other
//   textButton   a text-styled button that Enter does not press
//   literalText  a button or menu text that shows "&" as it is
//   validateForm runs every check at once and shows each failure under its field
//
// Every control carries its caption as accessible name. Choices report the user's pick only
// (QComboBox::activated), never a change made by refilling or selecting from code.
namespace app {

class ChoiceButton;

// ---- Field ------------------------------------------------------------------------------------

class FormField : public QWidget {
    Q_OBJECT

public:
    // The message of a failed check, or none when the value passes.
    using Check = std::function<std::optional<QString>()>;

    // The field takes ownership of the control.
    FormField(const QString& caption, QWidget* control, QWidget* parent = nullptr);

    QString caption() const;
    QLabel* captionLabel() const { return m_caption; }
    QLabel* messageLabel() const { return m_message; }
    QWidget* control() const { return m_control; }

    void setCheck(Check check) { m_check = std::move(check); }
    // Runs the check and shows its message, or clears the old one. True when it passes.
    bool validate();
    // What the check said last time; none after a pass.
    std::optional<QString> message() const;
    void setMessage(const std::optional<QString>& message);

protected:
    // The check of the field kind itself (a required text, say), run before the owner's.
    virtual std::optional<QString> ownCheck() const { return std::nullopt; }
    // For subclasses that build their control after the base.
    void setControl(QWidget* control);

private:
    QVBoxLayout* m_layout;
    QLabel* m_caption;
    QWidget* m_control = nullptr;
    QLabel* m_message;
    Check m_check;
};

// Runs the check of every field in the list (all of them, not stopping at the first failure).
bool validateForm(const QList<FormField*>& fields);
// The same for every field under root that is not hidden (hidden fields are not asked).
bool validateForm(const QWidget* root);

// ---- Text -------------------------------------------------------------------------------------

class TextField : public FormField {
    Q_OBJECT

public:
    enum class Keyboard { text, email, phone, decimal, number };
    struct Options {
        QString hint = {};
        bool required = false;
        // More than one makes a multi-line input this many lines high.
        int lines = 1;
        Keyboard keyboard = Keyboard::text;
    };

    TextField(const QString& caption, Options options, QWidget* parent = nullptr);
    explicit TextField(const QString& caption, QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text without reporting an edit.
    void setText(const QString& text);
    QString trimmedText() const { return text().trimmed(); }
    // Exactly one of the two exists.
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_multi; }
    // Disabling the input, not the caption.
    void setEditable(bool editable);

    // "Enter company name." for the caption "Company name".
    static QString requiredMessage(const QString& caption);

Q_SIGNALS:
    // The user typed (not setText).
    void edited();

protected:
    std::optional<QString> ownCheck() const override;

private:
    Options m_options;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    bool m_settingText = false;
};

// ---- Choices ----------------------------------------------------------------------------------

struct Choice {
    QString value;
    QString label;
    bool operator==(const Choice&) const = default;
};

// What a dropdown offers, as an item model: the label as display text, the value under valueRole.
// Subclasses hold the entries; lookups of a value's row must be constant time, so one model can
// serve many dropdowns and a long list can make its labels only for the rows shown.
class ChoiceModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int valueRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;

    // -1 when no entry has the value.
    virtual int rowOf(const QString& value) const = 0;
    virtual QString valueAt(int row) const = 0;
    virtual QString labelAt(int row) const = 0;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// A list of choices held whole.
class ChoiceListModel : public ChoiceModel {
    Q_OBJECT

public:
    explicit ChoiceListModel(QObject* parent = nullptr);

    // Resets the model only when the list differs from the held one. True when it did.
    bool setChoices(QList<Choice> choices);
    const QList<Choice>& choices() const { return m_choices; }

    int rowOf(const QString& value) const override;
    QString valueAt(int row) const override;
    QString labelAt(int row) const override;
    int rowCount(const QModelIndex& parent = {}) const override;

private:
    QList<Choice> m_choices;
    QHash<QString, int> m_rows;
};

// The dropdown itself: cuts its text with an ellipsis, never sizes itself by its entries (ten
// thousand of them cost what one does), and reports only the user's choices.
class ChoiceBox : public QComboBox {
    Q_OBJECT

public:
    explicit ChoiceBox(QWidget* parent = nullptr);

    // The box does not own the model; until it has one it is empty.
    void setChoiceModel(ChoiceModel* model);
    ChoiceModel* choiceModel() const { return m_model; }
    // Selects the entry with the value; none or a value without an entry shows the hint.
    void setValue(const std::optional<QString>& value);
    std::optional<QString> value() const;
    // Entries left out of the popup when it opens (their rows stay in the shared model).
    void setHiddenValues(std::function<bool(const QString& value)> hidden) { m_hidden = std::move(hidden); }
    // An icon before the shown text.
    void setLeadingIcon(const QIcon& icon);
    void showPopup() override;
    // From the font alone: never from the entries, so a long list costs nothing here.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void chosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChoiceModel* m_model = nullptr;
    std::function<bool(const QString&)> m_hidden;
    QIcon m_leadingIcon;
};

class ChoiceField : public FormField {
    Q_OBJECT

public:
    ChoiceField(const QString& caption, const QString& hint = {}, QWidget* parent = nullptr);
    // With a light ChoiceButton in place of the dropdown (box() is then null, button() set).
    enum class Light { button };
    ChoiceField(Light, const QString& caption, const QString& hint = {}, QWidget* parent = nullptr);

    ChoiceBox* box() const { return m_box; }
    ChoiceButton* button() const { return m_button; }
    // Fills the field's own list; refills only when it differs.
    void setChoices(QList<Choice> choices);
    // Shows a shared model instead of its own list (not owned).
    void setModel(ChoiceModel* model);
    // The model shown (the field's own list, or a shared one).
    ChoiceModel* choiceModel() const;
    // The model shown when it is a list held whole (the field's own one included); else null.
    ChoiceListModel* model() const;
    void setValue(const std::optional<QString>& value);
    std::optional<QString> value() const;
    void setChoosable(bool choosable);
    // The box or the button.
    QWidget* chooser() const;

Q_SIGNALS:
    void chosen(const QString& value);

private:
    ChoiceBox* m_box = nullptr;
    ChoiceButton* m_button = nullptr;
    ChoiceListModel m_own;
};

// A light dropdown for forms with many of them (one per invoice line, say): a painted box that
// opens a shared list popup over the model on a click, Space, Enter or Alt+Down. No popup or list
// exists per button, so a hundred of them cost what a hundred buttons do. Reports only the user's
// choices. Assistive tools read it as a dropdown: the caption as name, the shown entry as value.
class ChoiceButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ChoiceButton(QWidget* parent = nullptr);

    // Not owned.
    void setChoiceModel(ChoiceModel* model);
    ChoiceModel* choiceModel() const { return m_model; }
    void setValue(const std::optional<QString>& value);
    std::optional<QString> value() const { return m_value; }
    // The shown entry's label; empty without a value.
    QString currentText() const;
    void setPlaceholderText(const QString& hint);
    QString placeholderText() const { return m_hint; }
    // Entries left out of the popup when it opens; the current entry always stays.
    void setHiddenValues(std::function<bool(const QString& value)> hidden) { m_hidden = std::move(hidden); }
    // Opens the list under the button (what a click does).
    void showPopup();
    // The open popup's list, or null while closed.
    QListView* popupList() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void chosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ChoicePopup;
    ChoiceModel* m_model = nullptr;
    std::optional<QString> m_value;
    QString m_hint;
    std::function<bool(const QString&)> m_hidden;
};

// ---- Dates ------------------------------------------------------------------------------------

// The box a date field shows: its text and a calendar icon; a press is the owner's to handle
// (open the pickers, see date_pickers.h).
class DateBox : public QAbstractButton {
    Q_OBJECT

public:
    explicit DateBox(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DateField : public FormField {
    Q_OBJECT

public:
    // With a time the box shows "Mar 5, 2025 · 9:00 AM", without "Mar 5, 2025".
    DateField(const QString& caption, bool withTime, QWidget* parent = nullptr);

    DateBox* box() const { return m_box; }
    void setValue(const QDateTime& value);
    void setWithTime(bool withTime);
    bool withTime() const { return m_withTime; }

    // "Mar 5, 2025" and, with a time, " · 9:00 AM".
    static QString text(const QDateTime& value, bool withTime);

Q_SIGNALS:
    void tapped();

private:
    DateBox* m_box;
    QDateTime m_value;
    bool m_withTime;
};

// ---- Values -----------------------------------------------------------------------------------

// One line of text whose changes never move the layout (a total that follows every keystroke):
// its size comes from the font, and a new text only repaints it. Cut with an ellipsis when short
// of room. Assistive tools read it as static text.
class ValueLabel : public QWidget {
    Q_OBJECT

public:
    explicit ValueLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setAlignment(Qt::Alignment alignment);
    void setColour(const QColor& colour);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor m_colour;
};

// ---- Buttons ----------------------------------------------------------------------------------

// A text-styled button (a notice's "Retry", say) that Enter does not press.
QPushButton* textButton(const QString& text, QWidget* parent);

// A button's or menu entry's text showing "&" as it is: Qt reads a lone "&" as a shortcut mark, so
// a name such as "Ana & Bo" would show as "Ana _Bo" and take Alt+B.
QString literalText(const QString& text);

// ---- Layout -----------------------------------------------------------------------------------

// Two widgets side by side with equal widths and a gap of 16 when the width is at least 400 (or
// the given width), else the first above the second. Either may be hidden; the other then takes the row.
class FormPair : public QWidget {
    Q_OBJECT

public:
    FormPair(QWidget* first, QWidget* second, QWidget* parent = nullptr);
    // Side by side from this width on.
    FormPair(QWidget* first, QWidget* second, int sideBySideFrom, QWidget* parent = nullptr);
    // An empty pair; fill it with setPair, after making the two with the pair as their parent
    // (cheaper than moving them in: a move restyles every widget moved).
    explicit FormPair(QWidget* parent = nullptr, int sideBySideFrom = sideBySideWidth);
    void setPair(QWidget* first, QWidget* second);

    static constexpr int sideBySideWidth = 400;
    static constexpr int gap = 16;
};

} // namespace app
