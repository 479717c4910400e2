/*
 * Builds an editable form over a shared CBOR draft of a tax slip and writes edits straight back
 * into it. The static rules of TaxSlipEditorState parse, check and label values without touching a
 * widget, while TaxSlipEditor builds the controls once and keeps them in step with the draft. Each
 * control registers a renderer closure, and edits pass through changed(), which alters the draft,
 * runs the renderers and then tells the owner. While a recipient's card is built,
 * m_state.recipient holds its index so that the new fields can remember it. Maps in the draft have
 * to exist before fields are built on them.
 */
#include "ui/workspace/tax_slips/tax_slip_editor.h"

#include <cmath>

#include <QBoxLayout>
#include <QCborArray>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QValidator>

#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/surface_card.h"
#include "ui/workspace/tax_slips/tax_slip_maps.h"
#include "ui/workspace/tax_slips/tax_slip_widgets.h"

using namespace Qt::StringLiterals;

namespace app {

namespace maps = tax_slip_maps;
using tax_slip_widgets::ExpandTile;
using tax_slip_widgets::FieldGrid;
using Kind = TaxSlipEditorState::Kind;

namespace {

// Limits adding, not loading: a draft that arrives with eight rows shows all eight, and the add
// button stays disabled until fewer than six remain. renderOtherRows() spells the same limit in
// the button's text, so change both together.
constexpr int maximumOtherRows = 6;

// Refuses any edit whose whole new text does not match; never answers Intermediate, so the text
// never stays half-accepted.
class EditFilter : public QValidator {
public:
    EditFilter(Kind kind, QObject* parent)
        : QValidator(parent)
        , m_kind(kind) {}
    // A lone "-" is Acceptable here, so the user can go on to type "-5"; if it is left like that,
    // TaxSlipEditorState::check() reports it.
    State validate(QString& input, int&) const override {
        return TaxSlipEditorState::acceptsEdit(m_kind, input) ? Acceptable : Invalid;
    }

private:
    Kind m_kind;
};

// Gives back a map whose keys are all text, and sets replaced when the result differs from what
// was passed, so that the caller knows to write it back. A missing or non-map value yields an
// empty map with replaced true; a map that already has only text keys comes back as it is, with
// replaced false.
QCborMap textKeyed(const QCborValue& value, bool& replaced) {
    replaced = true;
    if (!value.isMap())
        return {};
    const QCborMap map = value.toMap();
    bool textKeys = true;
    for (auto it = map.constBegin(); it != map.constEnd() && textKeys; ++it)
        textKeys = it.key().isString();
    if (textKeys) {
        replaced = false;
        return map;
    }
    QCborMap copy;
    // Two keys with the same text, such as an integer and its string form, collapse into one
    // entry, and the one visited later wins.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        copy.insert(maps::text(it.key()), it.value());
    return copy;
}

// The star marks a required field for the eye only; the accessible name gets the bare label.
void setCaption(FormField* field, const QString& label, bool required) {
    field->captionLabel()->setText(required ? label + u" *"_s : label);
    if (field->control())
        field->control()->setAccessibleName(label);
}

} // namespace

// ---- Rules ---------------------------------------------------------------------------------------

QString TaxSlipEditorState::recipientName(const QCborMap& row, int index) {
    // Falls back to "name" only when the "employeeName" key is absent. If it is there but blank,
    // "name" is not consulted: the first and last names are joined instead, and if those are blank
    // too, index 2 gives "Recipient 3".
    const QCborValue employee = row.value(u"employeeName"_s);
    const QString named = maps::text(employee.isUndefined() ? row.value(u"name"_s) : employee).trimmed();
    if (!named.isEmpty())
        return named;
    QStringList parts;
    for (const QString& key : {u"firstName"_s, u"lastName"_s}) {
        const QString part = maps::text(row.value(key)).trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    if (!parts.isEmpty())
        return parts.join(u' ');
    return u"Recipient "_s + QString::number(index + 1);
}

// Lets the setup reword the built-in choices without changing which codes exist or their order.
// The first candidate that relabels at least one code wins, and codes it does not mention keep
// their built-in label. For example, a map {"1": "None"} under listKey rewords code 1 and leaves 2
// to 5 alone, while an entry for an unknown code "9" is ignored.
TaxSlipEditorState::Choices TaxSlipEditorState::choices(const QCborMap& setup, const QString& type,
                                                        const QString& listKey, const Choices& builtIn) {
    // Order is priority: the setup itself, then its general option maps, then a map under the slip
    // type as given and in lower case.
    QList<QCborValue> candidates{QCborValue(setup),         setup.value(u"options"_s),
                                 setup.value(u"choices"_s), setup.value(u"fieldChoices"_s),
                                 setup.value(type),         setup.value(type.toLower())};
    for (const QCborValue& candidate : candidates) {
        if (!candidate.isMap())
            continue;
        const QCborValue list = candidate.toMap().value(listKey);
        QHash<QString, QString> labels;
        if (list.isMap()) {
            const QCborMap given = list.toMap();
            for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
                if (it.value().isString())
                    labels.insert(maps::text(it.key()), it.value().toString());
            }
        } else if (list.isArray()) {
            // In the list form an item counts only if it has both a string label and a present
            // code, each taken from the first key that fits. If a code occurs twice, the later
            // label replaces the earlier.
            for (const QCborValue& item : list.toArray()) {
                if (!item.isMap())
                    continue;
                const QCborMap entry = item.toMap();
                QCborValue label;
                for (const QString& key : {u"label"_s, u"text"_s, u"name"_s}) {
                    if (entry.value(key).isString()) {
                        label = entry.value(key);
                        break;
                    }
                }
                QCborValue code;
                for (const QString& key : {u"value"_s, u"code"_s, u"id"_s}) {
                    if (maps::present(entry.value(key))) {
                        code = entry.value(key);
                        break;
                    }
                }
                if (label.isString() && maps::present(code))
                    labels.insert(maps::text(code), label.toString());
            }
        }
        // Each candidate starts from a fresh copy of the built-in list, and one that matches no
        // code is dropped so that the next gets its turn.
        Choices result = builtIn;
        bool relabelled = false;
        for (auto& [key, label] : result) {
            const auto found = labels.constFind(maps::text(key));
            if (found != labels.constEnd()) {
                label = *found;
                relabelled = true;
            }
        }
        if (relabelled)
            return result;
    }
    return builtIn;
}

// Tries three maps in order; for type "T4" these are "boxLabels", "t4BoxLabels" and "T4". Within
// each, a non-empty string directly under the box wins over one in an inner map named after the
// type. With no match the built-in label is returned.
QString TaxSlipEditorState::boxLabel(const QCborMap& setup, const QString& type, const QString& box,
                                     const QString& builtIn) {
    const QList<QCborValue> candidates{setup.value(u"boxLabels"_s),
                                       setup.value(type.toLower() + u"BoxLabels"_s), setup.value(type)};
    for (const QCborValue& candidate : candidates) {
        if (!candidate.isMap())
            continue;
        const QCborMap labels = candidate.toMap();
        const QCborValue direct = labels.value(box);
        if (direct.isString() && !direct.toString().isEmpty())
            return direct.toString();
        QCborValue inner = labels.value(type);
        if (!inner.isMap())
            inner = labels.value(type.toLower());
        if (inner.isMap() && inner.toMap().value(box).isString())
            return inner.toMap().value(box).toString();
    }
    return builtIn;
}

const TaxSlipEditorState::Choices& TaxSlipEditorState::dentalCodes() {
    // The codes are strings, which makes dropdown() store the choice as text, "1" rather than 1.
    static const Choices codes{{u"1"_s, u"1 · No dental coverage"_s},
                               {u"2"_s, u"2 · Payee only"_s},
                               {u"3"_s, u"3 · Payee, spouse and children"_s},
                               {u"4"_s, u"4 · Payee and spouse"_s},
                               {u"5"_s, u"5 · Payee and children"_s}};
    return codes;
}

const TaxSlipEditorState::Choices& TaxSlipEditorState::recipientTypes() {
    // The codes are integers, so dropdown() stores numbers. individual() depends on 1 and 2 being
    // the two personal kinds, so renumbering here means changing it too.
    static const Choices types{{1, u"Individual"_s},
                               {2, u"Joint account"_s},
                               {3, u"Corporation"_s},
                               {4, u"Association, trust, club or partnership"_s},
                               {5, u"Government"_s}};
    return types;
}

// Judges the whole text an edit would leave behind, so each stage of typing has to match. That is
// why all parts of the patterns are optional: "", "-" and "12." pass as amounts, while "1.234" and
// "1e3" do not. Text and date fields accept anything here; dates are checked later by check().
bool TaxSlipEditorState::acceptsEdit(Kind kind, const QString& text) {
    static const QRegularExpression amount(u"^-?\\d*(\\.\\d{0,2})?$"_s);
    static const QRegularExpression whole(u"^-?\\d*$"_s);
    if (kind == Kind::amount)
        return amount.match(text).hasMatch();
    if (kind == Kind::whole)
        return whole.match(text).hasMatch();
    return true;
}

// Turns typed text into what the draft keeps. An empty optional tells setAt() to remove the key,
// so a blank amount is absent rather than zero. "12.50" becomes the double 12.5 and "12" the
// integer 12, whereas text and date fields keep even an empty string. Something unparsable such as
// "-" is kept as typed, so the user's input is not lost.
std::optional<QCborValue> TaxSlipEditorState::stored(Kind kind, const QString& text) {
    if (kind == Kind::text || kind == Kind::date)
        return QCborValue(text);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    if (kind == Kind::amount && trimmed.contains(u'.')) {
        const double number = trimmed.toDouble(&ok);
        return ok && std::isfinite(number) ? QCborValue(number) : QCborValue(text);
    }
    // Digits beyond the range of qint64 also clear ok, and the text itself is stored instead of a
    // wrapped number.
    const qint64 number = trimmed.toLongLong(&ok);
    return ok ? QCborValue(number) : QCborValue(text);
}

// Returns the first problem found, or nothing when the text is fine. Callers pass trimmed text.
// Required means only that something was entered, so "0" satisfies it; an empty optional field
// skips the remaining tests.
std::optional<QString> TaxSlipEditorState::check(Kind kind, const QString& key, const QString& label,
                                                 bool required, const QString& text) {
    if (required && text.isEmpty())
        return u"Enter "_s + label + u'.';
    if (!text.isEmpty() && kind == Kind::amount) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return u"Enter a valid amount."_s;
    }
    if (!text.isEmpty() && kind == Kind::whole) {
        bool ok = false;
        text.toLongLong(&ok);
        if (!ok)
            return u"Enter a valid whole number."_s;
    }
    // Selected by key and not by kind, so renaming this key in a form would drop its date check.
    if (!text.isEmpty() && key == u"periodEnding"_s) {
        static const QRegularExpression form(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
        const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
        // The pattern fixes the shape, isValid() rejects days that do not exist, and the round
        // trip demands the same spelling back. "2025-02-30" has the right shape but is no date, so
        // it is refused.
        if (!form.match(text).hasMatch() || !date.isValid() || date.toString(u"yyyy-MM-dd"_s) != text)
            return u"Use a valid YYYY-MM-DD date."_s;
    }
    return std::nullopt;
}

// Comparing through the text form lets a stored 1 and a stored "1" count alike. A value that is no
// whole number equals neither code and gives false.
bool TaxSlipEditorState::individual(const QCborValue& recipientType) {
    const auto type = maps::wholeNumber(maps::text(recipientType));
    return type == 1 || type == 2;
}

// True only when box 16 holds an amount above zero. A missing amounts map, a blank box or
// unreadable text fails the conversion and gives false.
bool TaxSlipEditorState::needsDentalCode(const QCborMap& recipient) {
    const QCborValue amount = recipient.value(u"amounts"_s).toMap().value(u"16"_s);
    bool ok = false;
    const double number = maps::text(amount).toDouble(&ok);
    return ok && number > 0;
}

// Follows the path one step at a time: a string step needs a map and an integer step needs an
// array. A mismatch ends the walk with Undefined, and an empty path returns the root itself.
QCborValue TaxSlipEditorState::valueAt(const QCborMap& root, const DraftPath& path) {
    QCborValue node(root);
    for (const QCborValue& step : path) {
        if (step.isString() && node.isMap())
            node = node.toMap().value(step.toString());
        else if (step.isInteger() && node.isArray())
            node = node.toArray().at(step.toInteger());
        else
            return QCborValue(QCborValue::Undefined);
    }
    return node;
}

namespace {

// CBOR containers are values, so a nested one cannot be edited in place. Each level copies its
// container, lets the next level change the child, and puts the result back as the calls return.
// For {"slips", 0, "province"} the row is changed first, then stored in the list, then the list in
// the root. A step that does not fit its container leaves the node unchanged. The path must have
// more than depth steps.
QCborValue withChange(QCborValue node, const DraftPath& path, qsizetype depth,
                      const std::optional<QCborValue>& value) {
    const QCborValue& step = path.at(depth);
    const bool last = depth == path.size() - 1;
    if (node.isMap() && step.isString()) {
        QCborMap map = node.toMap();
        const QString key = step.toString();
        if (last) {
            if (value)
                map.insert(key, *value);
            else
                map.remove(key);
        } else {
            // Missing parents are not created: the deeper call receives a value that is neither
            // map nor array and hands it straight back, so the new value goes nowhere. This is why
            // the editor prepares its maps with map() before building fields on them.
            map.insert(key, withChange(map.value(key), path, depth + 1, value));
        }
        return map;
    }
    if (node.isArray() && step.isInteger()) {
        QCborArray list = node.toArray();
        const qsizetype index = step.toInteger();
        // An index equal to the size is let through because it means append. A negative index is
        // ignored, which matters for the -1 that a removed row's path yields.
        if (index < 0 || index > list.size())
            return node;
        if (last) {
            if (!value)
                list.removeAt(index);
            else if (index == list.size())
                list.append(*value);
            else
                list[index] = *value;
        } else if (index < list.size()) {
            list[index] = withChange(list.at(index), path, depth + 1, value);
        }
        return list;
    }
    return node;
}

} // namespace

void TaxSlipEditorState::setAt(QCborMap& root, const DraftPath& path,
                               const std::optional<QCborValue>& value) {
    // withChange() reads path.at(0) at once, so an empty path must stop here.
    if (path.isEmpty())
        return;
    root = withChange(QCborValue(root), path, 0, value).toMap();
}

// ---- The editor ----------------------------------------------------------------------------------

struct TaxSlipEditor::Field {
    // Entries stay in m_fields after their widget is deleted; the guard turns null and the readers
    // skip them.
    QPointer<FormField> widget;
    // In use (shown and checked) while this holds; always when unset.
    std::function<bool()> inUse;
    // Index of the recipient whose card was being built, or unset for a field outside those cards.
    std::optional<int> recipient;
};

struct TaxSlipEditor::Card {
    // Position in the draft's recipient list, the same number that the selection set holds.
    int index = 0;
    QPointer<ExpandTile> tile;
    QPointer<QCheckBox> include;
    QPointer<QLabel> retained;
};

struct TaxSlipEditor::OtherRows {
    int recipient = 0;
    QVBoxLayout* layout = nullptr;
    QPointer<QPushButton> add;
    // A local id per row, beside the list (never sent), so a row's widgets stay with the row.
    QList<int> ids;
    // Both hashes use the local id as key, not the position, so removing a row leaves the other
    // entries valid.
    QHash<int, QPointer<QWidget>> rows;
    QHash<int, QPointer<QToolButton>> removes;
};

TaxSlipEditor::TaxSlipEditor(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_root(new QVBoxLayout(this)) {
    setObjectName(u"tax-slip-editor"_s);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(14);
    // value() and setAt() calls dereference the draft without a test, so there has to be one
    // before build() runs.
    if (!m_in.draft)
        m_in.draft = std::make_shared<QCborMap>();
    // build() creates the controls and registers their renderers; render() then fills in captions,
    // choices, ticks and enabled states. In the other order there would be nothing to render.
    build();
    render();
}

// Defaulted here, where Field, Card and OtherRows are complete types, since destroying the
// containers that hold them needs their definitions.
TaxSlipEditor::~TaxSlipEditor() = default;

// A T4 draft keeps its people under "slips", other types under "recipients". Reads, row
// preparation and titles all go through this key.
QString TaxSlipEditor::listKey() const {
    return m_in.type == u"T4"_s ? u"slips"_s : u"recipients"_s;
}

QCborValue TaxSlipEditor::recipients() const {
    return m_in.draft->value(listKey());
}

QCborValue TaxSlipEditor::value(const DraftPath& path) const {
    return TaxSlipEditorState::valueAt(*m_in.draft, path);
}

QCborMap TaxSlipEditor::at(const DraftPath& path) const {
    return value(path).toMap();
}

// A field without a recipient, such as the employer's name, can't be excluded.
bool TaxSlipEditor::excluded(const std::optional<int>& recipient) const {
    return recipient && !m_in.selected.contains(*recipient);
}

// Ensures that the path holds a map with text keys, which fields built on it rely on for reading
// and writing. The draft is written only if something had to change, and without changed(), so
// preparing the form does not report an edit to the owner.
void TaxSlipEditor::map(const DraftPath& path) {
    bool replaced = false;
    const QCborMap normal = textKeyed(value(path), replaced);
    if (replaced)
        TaxSlipEditorState::setAt(*m_in.draft, path, QCborValue(normal));
}

void TaxSlipEditor::rowMap(const QString& key, int index) {
    map(DraftPath{key, index});
}

// Makes one card for each list entry present now. render() refreshes these cards but adds none, so
// an entry put in the draft from outside later gets no card in this editor.
void TaxSlipEditor::build() {
    auto* payerCard = new SurfaceCard(nullptr, this);
    payerCard->setOutlined(true);
    payerCard->setRadius(18);
    payerCard->setPadding(QMargins(18, 16, 18, 16));
    auto* payerBody = new QWidget;
    auto* payerLayout = new QVBoxLayout(payerBody);
    payerLayout->setContentsMargins(0, 0, 0, 0);
    payerLayout->setSpacing(12);
    payer(payerLayout);
    payerCard->setChild(payerBody);
    m_root->addWidget(payerCard);

    if (m_in.type == u"T5"_s) {
        auto* card = new SurfaceCard(nullptr, this);
        card->setOutlined(true);
        card->setRadius(18);
        card->setPadding(QMargins(18, 16, 18, 16));
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        t5(layout);
        card->setChild(body);
        m_root->addWidget(card);
    } else {
        QLabel* heading = tax_slip_widgets::textLabel(this, 16, true);
        heading->setText(m_in.type == u"T4"_s ? u"Employees"_s : u"Recipients"_s);
        heading->setObjectName(u"tax-slip-recipients-heading"_s);
        m_root->addWidget(heading);
        const QCborValue list = recipients();
        // A missing or non-array list counts as empty and leads to the notice below.
        const qsizetype count = list.isArray() ? list.toArray().size() : 0;
        for (int i = 0; i < count; ++i)
            recipientCard(m_root, i);
        if (count == 0) {
            auto* notice = new InlineNotice(u"No qualifying recipients were found for these filters."_s,
                                            false, nullptr, this);
            notice->setObjectName(u"tax-slip-no-recipients"_s);
            m_root->addWidget(notice);
        }
    }
    QLabel* footnote = tax_slip_widgets::textLabel(this, 12, false, true);
    footnote->setText(
        u"* Required fields. Review the prepared amounts and recipient details before validating."_s);
    m_root->addWidget(footnote);
}

// Returns the layout inside the new box, with the heading already in it. The box is already in the
// page, so the caller only appends its content.
QVBoxLayout* TaxSlipEditor::section(QVBoxLayout* into, const QString& title, const QString& description) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    QLabel* heading = tax_slip_widgets::textLabel(box, 13, true);
    heading->setText(title);
    layout->addWidget(heading);
    if (!description.isEmpty()) {
        QLabel* text = tax_slip_widgets::textLabel(box, 12, false, true);
        text->setText(description);
        layout->addWidget(text);
    }
    into->addWidget(box);
    return layout;
}

FieldGrid* TaxSlipEditor::grid(QVBoxLayout* into) {
    // The grid needs a widget around it because text(), dropdown() and check() take the parent of
    // their controls from into->parentWidget().
    auto* holder = new QWidget;
    auto* grid = new FieldGrid(900, 560, holder);
    into->addWidget(holder);
    return grid;
}

TextField* TaxSlipEditor::wideText(QVBoxLayout* into, PathFunction mapPath, const QString& key,
                                   const QString& label, TextOptions options) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    into->addWidget(holder);
    auto* grid = new FieldGrid(1 << 30, 1 << 30, nullptr, 1);
    // This grid is made without a parent and gets one by being added here, so it must happen
    // before text() asks for parentWidget().
    layout->addLayout(grid);
    return text(grid, std::move(mapPath), key, label, std::move(options));
}

// Creates a text field and connects it to the draft in four ways: it loads the stored value,
// writes edits back, supplies a check for validate() and registers a renderer. mapPath is a
// function rather than a fixed path because a row's position can change while its field lives, so
// it is called anew for each write.
TextField* TaxSlipEditor::text(FieldGrid* into, PathFunction mapPath, const QString& key,
                               const QString& label, TextOptions options) {
    TextField::Options look;
    look.hint = options.hint;
    look.lines = options.lines;
    look.keyboard = options.kind == Kind::amount || options.kind == Kind::whole ? TextField::Keyboard::decimal
                                                                                : TextField::Keyboard::text;
    auto* field = new TextField(label, look, into->parentWidget());
    field->setObjectName(u"field-"_s + key);
    const DraftPath where = mapPath() << QCborValue(key);
    const QCborValue stored = value(where);
    // Text is loaded once, before the edit signal is connected, so loading is not taken for an
    // edit. The renderer does not set the text again, which leaves typing alone: "12.50" is stored
    // as 12.5 but still reads "12.50" in the field.
    field->setText(maps::present(stored) || stored.isString() ? maps::text(stored) : QString());
    if (QLineEdit* line = field->lineEdit()) {
        if (options.maxLength > 0)
            line->setMaxLength(options.maxLength);
        // The line edit is the validator's parent, so the two are destroyed together.
        if (options.kind == Kind::amount || options.kind == Kind::whole)
            line->setValidator(new EditFilter(options.kind, line));
        line->setReadOnly(options.readOnly);
    } else if (options.readOnly) {
        field->textEdit()->setReadOnly(true);
    }
    into->addWidget(field);

    // Copied now because the closures below run long after m_state.recipient has been reset.
    const std::optional<int> recipient = m_state.recipient;
    const Kind kind = options.kind;
    // The label and the required flag become functions in either case, so the check and the
    // renderer ask at each use and can follow changes in other fields.
    const std::function<QString()> labelNow = options.labelWhen ? options.labelWhen : [label] {
        return label;
    };
    const bool fixedRequired = options.required;
    const std::function<bool()> requiredNow = options.requiredWhen ? options.requiredWhen : [fixedRequired] {
        return fixedRequired;
    };
    // The closures can outlive the field when an other-information row is removed, so each tests
    // this guard first.
    const QPointer<TextField> guard(field);
    connect(field, &TextField::edited, this, [this, guard, mapPath, key, kind] {
        if (!guard)
            return;
        const QString typed = guard->text();
        changed([this, mapPath, key, kind, typed] {
            TaxSlipEditorState::setAt(*m_in.draft, mapPath() << QCborValue(key),
                                      TaxSlipEditorState::stored(kind, typed));
        });
    });
    // Fields of an excluded recipient pass unchecked, so a person left out of the download can't
    // block it. The text is trimmed, so blanks alone count as empty.
    field->setCheck([this, guard, recipient, kind, key, labelNow, requiredNow]() -> std::optional<QString> {
        if (!guard || excluded(recipient))
            return std::nullopt;
        return TaxSlipEditorState::check(kind, key, labelNow(), requiredNow(), guard->trimmedText());
    });
    const std::function<bool()> shownNow = options.shownWhen;
    // otherInformation() reaches this entry through m_fields.last() right after calling text(), so
    // nothing may be appended behind it in this method.
    m_fields.append(std::make_shared<Field>(Field{field, shownNow, recipient}));
    const bool readOnly = options.readOnly;
    const std::function<QString()> hintNow = options.hintWhen;
    // Returning false tells render() that the field is gone and that this closure can be dropped.
    m_renderers.append([this, guard, labelNow, requiredNow, shownNow, hintNow, readOnly] {
        if (!guard)
            return false;
        setCaption(guard, labelNow(), requiredNow());
        if (hintNow) {
            if (QLineEdit* line = guard->lineEdit())
                line->setPlaceholderText(hintNow());
        }
        if (shownNow)
            guard->setVisible(shownNow());
        // A read-only field is left out, or re-enabling the editor would make it editable.
        if (!readOnly)
            guard->setEditable(m_in.enabled);
        return true;
    });
    return field;
}

ChoiceField* TaxSlipEditor::dropdown(FieldGrid* into, PathFunction mapPath, const QString& key,
                                     const QString& label, const TaxSlipEditorState::Choices& choices,
                                     ChoiceOptions options) {
    auto* field = new ChoiceField(label, u"Choose"_s, into->parentWidget());
    field->setObjectName(u"field-"_s + key);
    into->addWidget(field);
    // The first code decides for the whole list whether the draft gets integers or text, so a list
    // must not mix the two. An empty list counts as text.
    const bool wholeKeys = !choices.isEmpty() && choices.first().first.isInteger();
    const std::optional<int> recipient = m_state.recipient;
    const bool fixedRequired = options.required;
    const std::function<bool()> requiredNow = options.requiredWhen ? options.requiredWhen : [fixedRequired] {
        return fixedRequired;
    };
    const QPointer<ChoiceField> guard(field);
    // The current value and whether the choices offer it.
    const auto current = [this, mapPath, key, choices,
                          wholeKeys]() -> std::pair<std::optional<QString>, bool> {
        const QCborValue stored = value(mapPath() << QCborValue(key));
        const bool rightKind = wholeKeys ? stored.isInteger() : stored.isString();
        // A value of the wrong kind that is still present goes on to be compared by its text, so a
        // stored "1" matches the integer code 1.
        if (!rightKind && !maps::present(stored))
            return {std::nullopt, false};
        const QString shown = maps::text(stored);
        for (const auto& choice : choices) {
            if (maps::text(choice.first) == shown)
                return {shown, true};
        }
        // An unlisted value of the right kind is kept and flagged: with codes 1 to 5, a stored
        // integer 9 gives {"9", false}. One of the wrong kind, such as "abc", is treated as no
        // choice.
        return rightKind ? std::pair<std::optional<QString>, bool>{shown, false}
                         : std::pair<std::optional<QString>, bool>{std::nullopt, false};
    };
    connect(field, &ChoiceField::chosen, this,
            [this, mapPath, key, wholeKeys, after = options.after](const QString& chosen) {
                if (!m_in.enabled)
                    return;
                changed([this, mapPath, key, wholeKeys, chosen, after] {
                    const QCborValue stored =
                        wholeKeys ? QCborValue(chosen.toLongLong()) : QCborValue(chosen);
                    TaxSlipEditorState::setAt(*m_in.draft, mapPath() << QCborValue(key), stored);
                    // Runs inside the same change, so what it does to the draft is rendered and
                    // reported to the owner together with the choice.
                    if (after)
                        after();
                });
            });
    field->setCheck([this, recipient, current, requiredNow, label]() -> std::optional<QString> {
        if (excluded(recipient))
            return std::nullopt;
        const auto [value, offered] = current();
        // No choice is an error only where one is required, but an unlisted value is refused even
        // in an optional field.
        if (!value)
            return requiredNow() ? std::optional<QString>(u"Choose "_s + label + u'.') : std::nullopt;
        if (!offered)
            return u"Choose a supported value."_s;
        return std::nullopt;
    });
    m_fields.append(std::make_shared<Field>(Field{field, {}, recipient}));
    m_renderers.append([this, guard, choices, current, requiredNow, label] {
        if (!guard)
            return false;
        const auto [value, offered] = current();
        QList<Choice> items;
        for (const auto& [choice, text] : choices)
            items.append(Choice{maps::text(choice), text});
        // Adds the unlisted value as an item of its own so that the control can show what the
        // draft holds. The check above still refuses it.
        if (value && !offered)
            items.append(Choice{*value, *value});
        guard->setChoices(items);
        guard->setValue(value);
        setCaption(guard, label, requiredNow());
        guard->setChoosable(m_in.enabled);
        return true;
    });
    return field;
}

// Registers a renderer but no entry in m_fields, so validate() does not ask about tick boxes.
QCheckBox* TaxSlipEditor::check(FieldGrid* into, PathFunction mapPath, const QString& key,
                                const QString& title) {
    auto* box = new QCheckBox(title, into->parentWidget());
    box->setObjectName(u"field-"_s + key);
    into->addWidget(box);
    const QPointer<QCheckBox> guard(box);
    // Uses clicked, which setChecked() does not emit, so the renderer can update the box without
    // starting another change.
    connect(box, &QCheckBox::clicked, this, [this, mapPath, key](bool on) {
        if (!m_in.enabled)
            return;
        changed([this, mapPath, key, on] {
            TaxSlipEditorState::setAt(*m_in.draft, mapPath() << QCborValue(key), QCborValue(on));
        });
    });
    m_renderers.append([this, guard, mapPath, key] {
        if (!guard)
            return false;
        // Only a stored true ticks the box; a missing or other value shows as off, and the draft
        // is not altered by that.
        guard->setChecked(value(mapPath() << QCborValue(key)).isTrue());
        guard->setEnabled(m_in.enabled);
        return true;
    });
    return box;
}

void TaxSlipEditor::amountBoxes(QVBoxLayout* into, PathFunction amounts,
                                const QList<std::pair<QString, QString>>& boxes,
                                const QSet<QString>& required) {
    // Comes before the fields because a draft without an amounts map would have nowhere to store
    // what is typed. Integer box numbers used as keys become text here too, to match the text keys
    // of the fields.
    map(amounts());
    FieldGrid* cells = grid(into);
    for (const auto& [box, builtIn] : boxes) {
        const QString label =
            box + u" · "_s + TaxSlipEditorState::boxLabel(m_in.setup, m_in.type, box, builtIn);
        text(cells, amounts, box, label,
             {.hint = u"0.00"_s, .required = required.contains(box), .kind = Kind::amount});
    }
}

void TaxSlipEditor::payer(QVBoxLayout* into) {
    if (m_in.type != u"T4"_s) {
        payerForm(into);
        return;
    }
    const PathFunction employer = [] {
        return DraftPath{u"employer"_s};
    };
    map(employer());
    QVBoxLayout* content = section(into, u"Employer"_s);
    FieldGrid* cells = grid(content);
    text(cells, employer, u"name"_s, u"Employer name"_s, {.required = true});
    text(cells, employer, u"businessId"_s, u"Business number"_s, {.hint = u"123456789"_s, .required = true});
    text(cells, employer, u"accountNumber"_s, u"RP account reference"_s,
         {.hint = u"0001"_s, .required = true});
    text(cells, employer, u"year"_s, u"Tax year"_s, {.required = true, .kind = Kind::whole});
    wideText(content, employer, u"address"_s, u"Employer mailing address"_s, {.required = true, .lines = 2});
    QLabel* note = tax_slip_widgets::textLabel(nullptr, 12, false, true);
    note->setObjectName(u"tax-slip-opening-note"_s);
    // Chosen once while building, since no renderer is registered for this note.
    note->setText(
        at(employer()).value(u"includeOpeningBalances"_s).isTrue()
            ? u"Prepared amounts include opening YTD balances. Review the totals before generating."_s
            : u"Prepared amounts exclude opening YTD balances."_s);
    content->addWidget(note);
}

void TaxSlipEditor::recipientCard(QVBoxLayout* into, int index) {
    // Must precede the title and the fields, which read and write this row as a map with text
    // keys.
    rowMap(listKey(), index);
    const QString title = TaxSlipEditorState::recipientName(at({listKey(), index}), index);
    auto* tile = new ExpandTile(title, {});
    tile->setObjectName(u"tax-slip-recipient-"_s + QString::number(index));
    auto* include = new QCheckBox;
    include->setObjectName(u"tax-slip-include-"_s + QString::number(index));
    tile->setLeading(include);
    QLabel* retained = tax_slip_widgets::textLabel(tile->bodyWidget(), 12, false, true);
    retained->setText(u"Your edits are retained while this recipient is excluded."_s);
    tile->body()->addWidget(retained);

    // Fields built until the reset below take this index as their recipient. The reset keeps
    // controls built afterwards from being tied to the last person.
    m_state.recipient = index;
    if (m_in.type == u"T4"_s)
        t4Recipient(tile->body(), index);
    else
        contractor(tile->body(), index);
    m_state.recipient.reset();

    auto* card = new SurfaceCard(tile, this);
    card->setOutlined(true);
    card->setRadius(18);
    card->setPadding(QMargins(16, 12, 16, 12));
    into->addWidget(card);
    connect(include, &QCheckBox::clicked, this, [this, index](bool on) {
        if (!m_in.enabled)
            return;
        // The click works on a copy and only asks the owner for the new selection; m_in.selected
        // changes when setSelected() is called. Until then the card's subtitle still follows the
        // old selection, and the next render sets the tick from it again.
        QSet<int> selection = m_in.selected;
        if (on)
            selection.insert(index);
        else
            selection.remove(index);
        if (m_in.onSelectionChanged)
            m_in.onSelectionChanged(selection);
    });
    m_cards.append(Card{index, tile, include, retained});
}

void TaxSlipEditor::t4Recipient(QVBoxLayout* into, int index) {
    // Captures the index by value because the fields keep this function after the method returns.
    const PathFunction row = [index] {
        return DraftPath{u"slips"_s, index};
    };
    QVBoxLayout* info = section(into, u"Employee information"_s);
    FieldGrid* cells = grid(info);
    text(cells, row, u"employeeName"_s, u"Employee display name"_s);
    text(cells, row, u"firstName"_s, u"First name"_s, {.required = true});
    text(cells, row, u"lastName"_s, u"Last name"_s, {.required = true});
    text(cells, row, u"initial"_s, u"Middle initial"_s);
    text(cells, row, u"sin"_s, u"Social insurance number"_s, {.hint = u"123456789"_s, .required = true});
    text(cells, row, u"province"_s, u"Province of employment"_s, {.hint = u"ON"_s, .required = true});
    wideText(info, row, u"address"_s, u"Employee mailing address"_s, {.required = true, .lines = 2});

    QVBoxLayout* coverage = section(into, u"Coverage and employment"_s);
    FieldGrid* coverageCells = grid(coverage);
    dropdown(coverageCells, row, u"dentalCode"_s, u"Dental coverage"_s,
             TaxSlipEditorState::choices(m_in.setup, m_in.type, u"dentalCodes"_s,
                                         TaxSlipEditorState::dentalCodes()),
             {.required = true});
    text(coverageCells, row, u"employmentCode"_s, u"Employment code"_s);
    text(coverageCells, row, u"pensionRegistration"_s, u"Pension registration number"_s);
    FieldGrid* checks = grid(coverage);
    check(checks, row, u"cppExempt"_s, u"CPP/QPP exempt"_s);
    check(checks, row, u"eiExempt"_s, u"EI exempt"_s);
    check(checks, row, u"ppipExempt"_s, u"PPIP exempt"_s);

    QVBoxLayout* amounts =
        section(into, u"Amounts in dollars"_s,
                u"Review EI insurable and CPP/QPP pensionable earnings manually. Supply zero for "
                u"required boxes when applicable; optional blank boxes stay blank."_s);
    // The set at the end names the boxes that must be filled in. A typed "0" satisfies them and a
    // blank does not.
    amountBoxes(amounts,
                [index] {
                    return DraftPath{u"slips"_s, index, u"amounts"_s};
                },
                {{u"14"_s, u"Employment income"_s},
                 {u"22"_s, u"Income tax deducted"_s},
                 {u"24"_s, u"EI insurable earnings"_s},
                 {u"26"_s, u"CPP/QPP pensionable earnings"_s},
                 {u"16"_s, u"Employee CPP contributions"_s},
                 {u"16A"_s, u"Second CPP contributions"_s},
                 {u"17"_s, u"Employee QPP contributions"_s},
                 {u"17A"_s, u"Second QPP contributions"_s},
                 {u"18"_s, u"Employee EI premiums"_s},
                 {u"20"_s, u"Registered pension plan contributions"_s},
                 {u"44"_s, u"Union dues"_s},
                 {u"46"_s, u"Charitable donations"_s},
                 {u"52"_s, u"Pension adjustment"_s},
                 {u"55"_s, u"Employee PPIP premiums"_s},
                 {u"56"_s, u"PPIP insurable earnings"_s}},
                {u"14"_s, u"22"_s, u"24"_s, u"26"_s});
    otherInformation(into, index);
}

void TaxSlipEditor::otherInformation(QVBoxLayout* into, int index) {
    const DraftPath listPath{u"slips"_s, index, u"otherInformation"_s};
    // The list has to exist before rows are added, since setAt() does not create missing parents.
    // Anything that is not an array is replaced by an empty one.
    if (!value(listPath).isArray())
        TaxSlipEditorState::setAt(*m_in.draft, listPath, QCborValue(QCborArray()));
    const qsizetype count = value(listPath).toArray().size();
    for (int row = 0; row < count; ++row)
        map(DraftPath(listPath) << QCborValue(row));

    QVBoxLayout* content = section(into, u"Other information"_s);
    auto rows = std::make_shared<OtherRows>();
    rows->recipient = index;
    auto* holder = new QWidget;
    rows->layout = new QVBoxLayout(holder);
    rows->layout->setContentsMargins(0, 0, 0, 0);
    rows->layout->setSpacing(8);
    content->addWidget(holder);
    auto* add = new QPushButton;
    add->setObjectName(u"tax-slip-add-other-"_s + QString::number(index));
    add->setProperty("variant", u"outlined"_s);
    add->setIcon(practiceIcon(PracticeIcon::Add, QColor::fromRgba(PracticeColors::ink), 18));
    content->addWidget(add, 0, Qt::AlignLeft);
    rows->add = add;
    m_otherRows.append(rows);

    // The button and field closures hold only a weak reference, so m_otherRows alone keeps the
    // record alive and a late call finds it gone instead of extending its life.
    const std::weak_ptr<OtherRows> weak = rows;
    // Expects the id to be in rows->ids already, because text() asks for the row's path at once to
    // load its stored value.
    const auto makeRow = [this, weak, index, listPath](int id) {
        const std::shared_ptr<OtherRows> rows = weak.lock();
        if (!rows)
            return;
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* cellsHolder = new QWidget(line);
        auto* cells = new FieldGrid(900, 560, cellsHolder);
        layout->addWidget(cellsHolder, 1);
        // Looks up the position at each use. With ids {4, 5, 6}, removing 5 leaves {4, 6}, so row
        // 6 moves from index 2 to 1 just as its entry in the draft does. An id no longer listed
        // gives -1, which setAt() ignores.
        const PathFunction rowPath = [weak, id, listPath] {
            const std::shared_ptr<OtherRows> rows = weak.lock();
            return DraftPath(listPath) << QCborValue(rows ? rows->ids.indexOf(id) : -1);
        };
        const QPointer<QWidget> lineGuard(line);
        // A removed row is hidden at once but destroyed later; this takes its fields out of
        // validation in between. isHidden() looks at the row's own state, so rows in a folded card
        // still count.
        const std::function<bool()> inUse = [lineGuard] {
            return lineGuard && !lineGuard->isHidden();
        };
        text(cells, rowPath, u"code"_s, u"Other information code"_s)->setProperty("otherRowId", id);
        // Replaces the unset condition in the entry that text() has just appended, so no other
        // field may be created between the two calls.
        m_fields.last()->inUse = inUse;
        text(cells, rowPath, u"amount"_s, u"Amount"_s, {.kind = Kind::amount})->setProperty("otherRowId", id);
        m_fields.last()->inUse = inUse;
        auto* remove = new QToolButton(line);
        remove->setIcon(practiceIcon(PracticeIcon::Delete, QColor::fromRgba(PracticeColors::ink), 18));
        remove->setIconSize(QSize(18, 18));
        remove->setFixedSize(32, 32);
        layout->addWidget(remove, 0, Qt::AlignBottom);
        connect(remove, &QToolButton::clicked, this, [this, weak, id, listPath] {
            if (!m_in.enabled)
                return;
            changed([this, weak, id, listPath] {
                const std::shared_ptr<OtherRows> rows = weak.lock();
                if (!rows)
                    return;
                const int position = int(rows->ids.indexOf(id));
                if (position < 0)
                    return;
                // The draft entry and the id at the same position go together. If only one were
                // removed, the later rows would edit each other's entries.
                TaxSlipEditorState::setAt(*m_in.draft, DraftPath(listPath) << QCborValue(position),
                                          std::nullopt);
                rows->ids.removeAt(position);
                if (QWidget* gone = rows->rows.take(id)) {
                    gone->hide();
                    rows->layout->removeWidget(gone);
                    // Deferred because the clicked button is a child of this row and its signal is
                    // still being handled.
                    gone->deleteLater();
                }
                rows->removes.remove(id);
            });
        });
        rows->rows.insert(id, line);
        rows->removes.insert(id, remove);
        rows->layout->addWidget(line);
        // A row added to a shown card is not shown by its parent.
        line->show();
    };
    for (int row = 0; row < count; ++row) {
        // One counter serves all the cards, so a row id is not repeated within the editor.
        const int id = m_nextRowId++;
        rows->ids.append(id);
        m_state.recipient = index;
        makeRow(id);
    }
    connect(add, &QPushButton::clicked, this, [this, weak, index, listPath, makeRow] {
        const std::shared_ptr<OtherRows> rows = weak.lock();
        // The limit is tested on the click as well as in the button's enabled state.
        if (!rows || !m_in.enabled || rows->ids.size() >= maximumOtherRows)
            return;
        changed([this, weak, index, listPath, makeRow] {
            const std::shared_ptr<OtherRows> rows = weak.lock();
            if (!rows)
                return;
            // The index just past the last entry makes setAt() append. The new empty map gives the
            // row's fields a parent to write into.
            const qsizetype end = value(listPath).toArray().size();
            TaxSlipEditorState::setAt(*m_in.draft, DraftPath(listPath) << QCborValue(end),
                                      QCborValue(QCborMap()));
            const int id = m_nextRowId++;
            rows->ids.append(id);
            // Rows added by a click are built outside recipientCard(), so the index is lent to
            // text() here and the former value restored. Without it the new fields would be
            // checked even when their recipient is excluded.
            const std::optional<int> building = m_state.recipient;
            m_state.recipient = index;
            makeRow(id);
            m_state.recipient = building;
        });
    });
}

// Tips use the current position counted from 1, so after the first of three rows is removed the
// others become rows 1 and 2.
void TaxSlipEditor::renderOtherRows(OtherRows& rows) {
    for (qsizetype position = 0; position < rows.ids.size(); ++position) {
        const int id = rows.ids.at(position);
        if (QToolButton* remove = rows.removes.value(id)) {
            const QString tip = u"Remove other information row "_s + QString::number(position + 1);
            remove->setToolTip(tip);
            remove->setAccessibleName(tip);
            remove->setEnabled(m_in.enabled);
        }
    }
    if (rows.add) {
        rows.add->setText(u"Add other information ("_s + QString::number(rows.ids.size()) + u"/6)"_s);
        rows.add->setEnabled(m_in.enabled && rows.ids.size() < maximumOtherRows);
    }
}

// The order matters: the draft changes first, the controls are refreshed from it, and the owner is
// told last, when both agree. It does not look at m_in.enabled itself; that is left to the
// handlers that call it.
void TaxSlipEditor::changed(const std::function<void()>& change) {
    change();
    render();
    if (m_in.onChanged)
        m_in.onChanged();
}

void TaxSlipEditor::render() {
    // The index moves on only when a renderer stays, because removing one shifts the next into the
    // same place.
    for (qsizetype i = 0; i < m_renderers.size();) {
        if (m_renderers.at(i)())
            ++i;
        else
            m_renderers.removeAt(i);
    }
    for (const Card& card : std::as_const(m_cards)) {
        if (!card.tile)
            continue;
        const bool included = m_in.selected.contains(card.index);
        // Taken from the draft on each pass, so typing a name retitles the card at once.
        const QString title = TaxSlipEditorState::recipientName(at({listKey(), card.index}), card.index);
        card.tile->setTitle(title);
        card.tile->setSubtitle(included ? u"Included · expand to review"_s
                                        : u"Excluded from this download"_s);
        card.include->setChecked(included);
        card.include->setEnabled(m_in.enabled);
        card.include->setAccessibleName(u"Include "_s + title);
        card.retained->setVisible(!included);
    }
    for (const std::shared_ptr<OtherRows>& rows : std::as_const(m_otherRows))
        renderOtherRows(*rows);
}

// Does not call onSelectionChanged, so the owner can answer that callback with this method without
// a loop.
void TaxSlipEditor::setSelected(const QSet<int>& selected) {
    if (m_in.selected == selected)
        return;
    m_in.selected = selected;
    render();
}

void TaxSlipEditor::setInputEnabled(bool enabled) {
    if (m_in.enabled == enabled)
        return;
    // The new state reaches the controls through render(), where the renderers read it.
    m_in.enabled = enabled;
    render();
}

// Lists the fields that still exist and are in use, in the order they were built. Fields of
// excluded recipients are included; their checks let them pass.
QList<FormField*> TaxSlipEditor::fields() const {
    QList<FormField*> shown;
    for (const std::shared_ptr<Field>& field : m_fields) {
        if (field->widget && (!field->inUse || field->inUse()))
            shown.append(field->widget);
    }
    return shown;
}

bool TaxSlipEditor::validate() {
    for (const std::shared_ptr<Field>& field : std::as_const(m_fields)) {
        // Fields out of use are not handed to validateForm(), so a message from an earlier run
        // would otherwise stay on them.
        if (field->widget && field->inUse && !field->inUse())
            field->widget->setMessage(std::nullopt);
    }
    const QList<FormField*> asked = fields();
    const bool passed = validateForm(asked);
    if (!passed) {
        // A failing field inside a folded card is shown.
        for (const Card& card : std::as_const(m_cards)) {
            if (!card.tile)
                continue;
            for (FormField* field : asked) {
                if (field->message() && card.tile->isAncestorOf(field)) {
                    card.tile->setExpanded(true);
                    // One failing field is enough to open the card, so the rest need no look.
                    break;
                }
            }
        }
    }
    return passed;
}

// Null when no card has this index, or when its tile has been destroyed.
ExpandTile* TaxSlipEditor::recipientTile(int index) const {
    for (const Card& card : m_cards) {
        if (card.index == index)
            return card.tile;
    }
    return nullptr;
}

QCheckBox* TaxSlipEditor::includeBox(int index) const {
    for (const Card& card : m_cards) {
        if (card.index == index)
            return card.include;
    }
    return nullptr;
}

} // namespace app
