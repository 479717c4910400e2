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
class QPlainTextEdit;
class QVBoxLayout;

// The form kit: labelled controls whose checks run only when the form is saved.
//
//   FormField    caption above a control, the failed check's message under it
//   TextField    a one- or multi-line text input; "Enter <caption>." when required and blank
//   ChoiceField  a dropdown of (value, label) entries, from its own list or a shared model
//   DateField    a box showing a date (and time) with a calendar icon; tapping it is the owner's
//   FormPair     two fields side by side at 400 px and wider, else one above the other
//   validateForm runs every check at once and shows each failure under its field
//
// Every control carries its caption as accessible name. Choices report the user's pick only
// (QComboBox::activated), never a change made by refilling or selecting from code.
namespace app {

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

// A list of choices as an item model: the label as display text, the value under valueRole.
// Lookup of a value's row is constant time, so one model can serve many dropdowns and long lists.
class ChoiceListModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int valueRole = Qt::UserRole;

    explicit ChoiceListModel(QObject* parent = nullptr);

    // Resets the model only when the list differs from the held one. True when it did.
    bool setChoices(QList<Choice> choices);
    const QList<Choice>& choices() const { return m_choices; }
    // -1 when no entry has the value.
    int rowOf(const QString& value) const;
    QString valueAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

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

    // The box does not own the model. Rows whose value is hidden are left out of the popup.
    void setChoiceModel(ChoiceListModel* model);
    ChoiceListModel* choiceModel() const { return m_model; }
    // Selects the entry with the value; none or a value without an entry shows the hint.
    void setValue(const std::optional<QString>& value);
    std::optional<QString> value() const;
    // Entries left out of the popup when it opens (their rows stay in the shared model).
    void setHiddenValues(std::function<bool(const QString& value)> hidden) { m_hidden = std::move(hidden); }
    // An icon before the shown text.
    void setLeadingIcon(const QIcon& icon);
    void showPopup() override;

Q_SIGNALS:
    void chosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChoiceListModel* m_model = nullptr;
    ChoiceListModel* m_ownModel = nullptr;
    std::function<bool(const QString&)> m_hidden;
    QIcon m_leadingIcon;
};

class ChoiceField : public FormField {
    Q_OBJECT

public:
    ChoiceField(const QString& caption, const QString& hint = {}, QWidget* parent = nullptr);

    ChoiceBox* box() const { return m_box; }
    // Fills the field's own list; refills only when it differs.
    void setChoices(QList<Choice> choices);
    // Shows a shared model instead of its own list (not owned).
    void setModel(ChoiceListModel* model);
    ChoiceListModel* model() const { return m_box->choiceModel(); }
    void setValue(const std::optional<QString>& value) { m_box->setValue(value); }
    std::optional<QString> value() const { return m_box->value(); }
    void setChoosable(bool choosable) { m_box->setEnabled(choosable); }

Q_SIGNALS:
    void chosen(const QString& value);

private:
    ChoiceBox* m_box;
    ChoiceListModel m_own;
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

// ---- Layout -----------------------------------------------------------------------------------

// Two widgets side by side with equal widths and a gap of 16 when the width is at least 400 (or
// the given width), else the first above the second. Either may be hidden; the other then takes the row.
class FormPair : public QWidget {
    Q_OBJECT

public:
    FormPair(QWidget* first, QWidget* second, QWidget* parent = nullptr);
    // Side by side from this width on.
    FormPair(QWidget* first, QWidget* second, int sideBySideFrom, QWidget* parent = nullptr);

    static constexpr int sideBySideWidth = 400;
    static constexpr int gap = 16;
};

} // namespace app
