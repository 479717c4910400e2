#include "ui/components/line_edit_accessible.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QLineEdit>
#include <QSet>

using namespace Qt::StringLiterals;

namespace app {
namespace {

// Qt's text interface with the word or sentence at the end of the text answered here: nothing, from
// the end to the end.
class EndAnsweredText : public QAccessibleTextInterface {
public:
    explicit EndAnsweredText(QAccessibleTextInterface* own)
        : m_own(own) {}

    void selection(int index, int* start, int* end) const override { m_own->selection(index, start, end); }
    int selectionCount() const override { return m_own->selectionCount(); }
    void addSelection(int start, int end) override { m_own->addSelection(start, end); }
    void removeSelection(int index) override { m_own->removeSelection(index); }
    void setSelection(int index, int start, int end) override { m_own->setSelection(index, start, end); }
    int cursorPosition() const override { return m_own->cursorPosition(); }
    void setCursorPosition(int position) override { m_own->setCursorPosition(position); }
    QString text(int start, int end) const override { return m_own->text(start, end); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override {
        return m_own->textBeforeOffset(offset, boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override {
        return m_own->textAfterOffset(offset, boundary, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override {
        // -2 is the caret and -1 the end, which Qt reads before it answers.
        const int count = m_own->characterCount();
        const int at = offset == -2 ? m_own->cursorPosition() : offset == -1 ? count : offset;
        const bool looped =
            boundary == QAccessible::WordBoundary || boundary == QAccessible::SentenceBoundary;
        if (looped && count > 0 && at == count) {
            *start = *end = at;
            return {};
        }
        return m_own->textAtOffset(offset, boundary, start, end);
    }
    int characterCount() const override { return m_own->characterCount(); }
    QRect characterRect(int offset) const override { return m_own->characterRect(offset); }
    int offsetAtPoint(const QPoint& point) const override { return m_own->offsetAtPoint(point); }
    void scrollToSubstring(int start, int end) override { m_own->scrollToSubstring(start, end); }
    QString attributes(int offset, int* start, int* end) const override {
        return m_own->attributes(offset, start, end);
    }

private:
    QAccessibleTextInterface* m_own;
};

// Qt's own interface for the widget, with every question passed on to it but the one above.
class LineEditAccessible : public QAccessibleInterface {
public:
    explicit LineEditAccessible(QAccessibleInterface* own)
        : m_own(own)
        , m_ownId(QAccessible::uniqueId(own))
        , m_text(own->textInterface() ? new EndAnsweredText(own->textInterface()) : nullptr) {}
    ~LineEditAccessible() override {
        // Qt's interface sits in Qt's cache under an id of its own; at the end of the program the
        // cache may have deleted it first.
        if (QAccessible::accessibleInterface(m_ownId) == m_own)
            QAccessible::deleteAccessibleInterface(m_ownId);
        delete m_text;
    }

    bool isValid() const override { return m_own->isValid(); }
    QObject* object() const override { return m_own->object(); }
    QWindow* window() const override { return m_own->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return m_own->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return m_own->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return m_own->childAt(x, y); }
    QAccessibleInterface* parent() const override { return m_own->parent(); }
    QAccessibleInterface* child(int index) const override { return m_own->child(index); }
    int childCount() const override { return m_own->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override { return m_own->indexOfChild(child); }
    QString text(QAccessible::Text kind) const override { return m_own->text(kind); }
    void setText(QAccessible::Text kind, const QString& text) override { m_own->setText(kind, text); }
    QRect rect() const override { return m_own->rect(); }
    QAccessible::Role role() const override { return m_own->role(); }
    QAccessible::State state() const override { return m_own->state(); }
    QColor foregroundColor() const override { return m_own->foregroundColor(); }
    QColor backgroundColor() const override { return m_own->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return m_text;
        return m_own->interface_cast(type);
    }
    void virtual_hook(int id, void* data) override { m_own->virtual_hook(id, data); }

private:
    QAccessibleInterface* m_own;
    QAccessible::Id m_ownId;
    EndAnsweredText* m_text;
};

// The widgets whose interface is being made: asked again for them, the factory lets Qt answer.
QSet<QObject*>& making() {
    static QSet<QObject*> objects;
    return objects;
}

bool wrapped(QObject* object) {
    if (qobject_cast<QAbstractSpinBox*>(object))
        return true;
    // Qt gives a spin box's own line edit a plain widget interface; that stays.
    auto* edit = qobject_cast<QLineEdit*>(object);
    return edit && edit->objectName() != "qt_spinbox_lineedit"_L1;
}

QAccessibleInterface* lineEditAccessible(const QString& className, QObject* object) {
    // Asked first with the widget's own class: Qt's interface (or another factory's) is made then,
    // through the same query, and passed on to.
    if (!object || className != QLatin1String(object->metaObject()->className()) ||
        making().contains(object) || !wrapped(object))
        return nullptr;
    making().insert(object);
    QAccessibleInterface* own = QAccessible::queryAccessibleInterface(object);
    making().remove(object);
    return own ? new LineEditAccessible(own) : nullptr;
}

} // namespace

void installLineEditAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(lineEditAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace app
