#include "ui/workspace/email/email_body.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtMath>

#include "plugins/url_opener.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

constexpr int bodyFontSize = 13;
constexpr int lineHeightPercent = 165;

// Draws only what our code inserted: nothing is loaded from anywhere, whatever a document asks.
class BodyBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int, const QUrl&) override { return {}; }

    // The link's own address, not the index the document holds.
    std::function<QString(const QUrl& anchor)> addressOf;
    // Keyboard focus moved onto a link (its anchor) or off links (an empty one).
    std::function<void(const QUrl& anchor)> linkFocused;

protected:
    bool focusNextPrevChild(bool next) override {
        const bool moved = QTextBrowser::focusNextPrevChild(next);
        reportFocusedLink();
        return moved;
    }
    void focusOutEvent(QFocusEvent* event) override {
        QTextBrowser::focusOutEvent(event);
        if (linkFocused)
            linkFocused(QUrl());
    }
    void keyPressEvent(QKeyEvent* event) override {
        QTextBrowser::keyPressEvent(event);
        reportFocusedLink();
    }
    void mousePressEvent(QMouseEvent* event) override {
        QTextBrowser::mousePressEvent(event);
        reportFocusedLink();
    }

    // Tab onto a link selects the whole link.
    void reportFocusedLink() {
        if (!linkFocused)
            return;
        const QTextCursor cursor = textCursor();
        const QTextCharFormat format = cursor.charFormat();
        linkFocused(hasFocus() && cursor.hasSelection() && format.isAnchor() ? QUrl(format.anchorHref())
                                                                             : QUrl());
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu* menu = createStandardContextMenu(event->pos());
        if (!menu)
            return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QString anchor = anchorAt(event->pos());
        for (QAction* action : menu->actions()) {
            if (action->objectName() != u"link-copy"_s)
                continue;
            const QString address = addressOf ? addressOf(QUrl(anchor)) : QString();
            if (address.isEmpty()) {
                menu->removeAction(action);
            } else {
                action->disconnect();
                connect(action, &QAction::triggered, this,
                        [address] { QGuiApplication::clipboard()->setText(address); });
            }
        }
        menu->popup(event->globalPos());
    }
};

QColor toneColour(BodyTone tone) {
    switch (tone) {
    case BodyTone::grey:
        return QColor::fromRgba(PracticeColors::muted);
    case BodyTone::accent:
        return QColor::fromRgba(PracticeColors::seed);
    case BodyTone::plain:
        break;
    }
    return QColor::fromRgba(PracticeColors::ink);
}

// One format per style, made once: a long mail has tens of thousands of runs in a few styles.
class CharFormats {
public:
    const QTextCharFormat& of(const BodyStyle& style) {
        std::optional<QTextCharFormat>& slot = m_formats[slotOf(style)];
        if (!slot) {
            slot.emplace();
            slot->setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
            slot->setFontItalic(style.italic);
            slot->setFontUnderline(style.underline);
            slot->setForeground(toneColour(style.tone));
            // Comparing a format works its hash out, and Qt keeps that with the format and hands it
            // on to its copies: the document copies this one for each block and range it is given.
            QTextCharFormat other;
            other.setFontFixedPitch(true);
            (void)(*slot == other);
        }
        return *slot;
    }

    // The anchor is the link's index: the address itself never goes into the document.
    QTextCharFormat link(const BodyStyle& style, int link) {
        QTextCharFormat format = of(style);
        format.setAnchor(true);
        format.setAnchorHref(QString::number(link));
        return format;
    }

private:
    static constexpr int tones = 3;
    static std::size_t slotOf(const BodyStyle& style) {
        return std::size_t(style.tone) + tones * (std::size_t(style.bold) + 2 * std::size_t(style.italic) +
                                                  4 * std::size_t(style.underline));
    }
    std::array<std::optional<QTextCharFormat>, 8 * tones> m_formats;
};

// What QTextCursor::insertText makes a block break of (a CR LF pair being one): the text goes in
// without them, each one becoming a block of its own.
bool breaksBlock(QChar c) {
    const char16_t u = c.unicode();
    return u <= u'\r' ? u == u'\n' || u == u'\r' : u >= 0x2029 && (u == 0x2029 || u == 0xfdd0 || u == 0xfdd1);
}

} // namespace

// A document of plain runs, inserted as text only: the document one insertText per group of
// neighbouring runs in one style gives, with far less work for a long mail. The whole text goes in
// at once in the plain style, without its breaks; then, from the end, each group in another style
// gets its format and each of its breaks becomes a block. A group in the plain style costs nothing
// more, and from the end each position still to come stays where it was.
QTextDocument* newBodyDocument(const QList<BodyRun>& runs, QObject* owner) {
    auto* document = new QTextDocument(owner);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(practiceFont(bodyFontSize));
    document->setDocumentMargin(0);

    struct Group {
        qsizetype firstRun;
        int start;
        int length;
        // Where this group's breaks end in `breaks`.
        qsizetype breaksEnd;
    };
    QList<Group> groups;
    // The position of each break in the text without them.
    QList<int> breaks;
    qsizetype length = 0;
    for (const BodyRun& run : runs)
        length += run.text.size();
    QString text(length, Qt::Uninitialized);
    QChar* const begin = text.data();
    QChar* out = begin;
    qsizetype i = 0;
    while (i < runs.size()) {
        qsizetype j = i + 1;
        if (runs[i].link < 0) {
            while (j < runs.size() && runs[j].link < 0 && runs[j].style == runs[i].style)
                ++j;
        }
        const int start = int(out - begin);
        bool afterCr = false;
        for (qsizetype k = i; k < j; ++k) {
            for (const QChar c : runs[k].text) {
                if (!breaksBlock(c)) {
                    *out++ = c;
                    afterCr = false;
                    continue;
                }
                if (!(afterCr && c == u'\n'))
                    breaks.append(int(out - begin));
                afterCr = c == u'\r';
            }
        }
        groups.append({i, start, int(out - begin) - start, breaks.size()});
        i = j;
    }
    text.truncate(out - begin);

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    QTextBlockFormat block;
    block.setLineHeight(lineHeightPercent, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    CharFormats formats;
    cursor.insertText(text, formats.of(BodyStyle()));
    for (qsizetype g = groups.size(); g-- > 0;) {
        const Group& group = groups[g];
        const BodyRun& first = runs[group.firstRun];
        const QTextCharFormat format =
            first.link >= 0 ? formats.link(first.style, first.link) : formats.of(first.style);
        if (first.link >= 0 || first.style != BodyStyle()) {
            cursor.setPosition(group.start);
            cursor.setPosition(group.start + group.length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
        // A break's block takes the format of the text it was in, as insertText gives it.
        const qsizetype breaksBegin = g > 0 ? groups[g - 1].breaksEnd : 0;
        for (qsizetype b = group.breaksEnd; b-- > breaksBegin;) {
            cursor.setPosition(breaks[b]);
            cursor.insertBlock(block, format);
        }
    }
    cursor.endEditBlock();
    return document;
}

EmailBody::EmailBody(QString text, QString html, bool plain, plugins::UrlOpener* opener, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_html(std::move(html))
    , m_plainInput(plain)
    , m_plain(plain)
    , m_opener(opener)
    , m_toggle(new QPushButton(this))
    , m_view(new BodyBrowser(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_toggle->setProperty("variant", u"text"_s);
    m_toggle->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    auto* view = static_cast<BodyBrowser*>(m_view);
    view->addressOf = [this](const QUrl& anchor) {
        const int index = linkIndex(anchor);
        return index < 0 ? QString() : m_content.links[index].toString(QUrl::FullyEncoded);
    };
    m_view->setAccessibleName(u"Message body"_s);
    m_view->setOpenLinks(false);
    m_view->setOpenExternalLinks(false);
    m_view->setReadOnly(true);
    m_view->setUndoRedoEnabled(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_view->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    m_view->setStyleSheet(u"QTextBrowser { background: transparent; }"_s);
    layout->addWidget(m_view);
    m_view->installEventFilter(this);

    connect(m_toggle, &QPushButton::clicked, this, [this] {
        m_plain = !m_plain;
        render();
    });
    connect(m_view, &QTextBrowser::anchorClicked, this, &EmailBody::openLink);
    connect(m_view, &QTextBrowser::highlighted, this,
            [this](const QUrl& anchor) { showAddress(anchor, true); });
    view->linkFocused = [this](const QUrl& anchor) {
        showAddress(anchor, false);
    };

    parse();
    render();
}

EmailBody::~EmailBody() = default;

QString EmailBody::noTextMessage() {
    return u"This message has no new text content."_s;
}

void EmailBody::setInputs(const QString& text, const QString& html, bool plain) {
    const bool plainChanged = plain != m_plainInput;
    if (plainChanged) {
        m_plainInput = plain;
        m_plain = plain;
    }
    if (!plainChanged && text == m_text && html == m_html)
        return;
    m_text = text;
    m_html = html;
    parse();
    render();
}

void EmailBody::parse() {
    m_content = parseEmailBody(m_text, m_html);
    m_shownLink = -1;
    // The view may still show one of them until render gives it the new one.
    if (m_formatted)
        m_formatted->deleteLater();
    if (m_plainText)
        m_plainText->deleteLater();
    m_formatted = nullptr;
    m_plainText = nullptr;
}

QTextDocument* EmailBody::formattedDocument() {
    if (!m_formatted)
        m_formatted = newBodyDocument(m_content.runs, this);
    return m_formatted;
}

QTextDocument* EmailBody::plainDocument() {
    if (!m_plainText) {
        const bool empty = m_content.plainText.isEmpty();
        BodyRun run{empty ? noTextMessage() : m_content.plainText};
        if (empty)
            run.style.tone = BodyTone::grey;
        m_plainText = newBodyDocument({run}, this);
    }
    return m_plainText;
}

void EmailBody::render() {
    m_toggle->setVisible(m_content.hasHtml);
    m_toggle->setText(m_plain ? u"Show formatted message"_s : u"Show plain text"_s);
    QTextDocument* document = m_plain ? plainDocument() : formattedDocument();
    if (m_view->document() != document) {
        // A hidden view is 100 px wide: Qt would lay a long mail out there in the background, all of
        // it to be laid out again at the view's width when it shows.
        document->setLayoutEnabled(m_view->isVisible());
        m_view->setDocument(document);
        connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                &EmailBody::fitHeight, Qt::UniqueConnection);
        showAddress(QUrl(), false);
    }
    fitHeight();
}

void EmailBody::fitHeight() {
    // A hidden view has no width of its own yet: a long mail is laid out once, when it shows.
    if (!m_view->isVisible())
        return;
    QTextDocument* document = m_view->document();
    const int width = m_view->viewport()->width();
    if (width > 0 && !qFuzzyCompare(document->textWidth(), qreal(width)))
        document->setTextWidth(width);
    document->setLayoutEnabled(true);
    const int height = qCeil(document->documentLayout()->documentSize().height()) + 2 * m_view->frameWidth();
    if (m_view->minimumHeight() != height || m_view->maximumHeight() != height)
        m_view->setFixedHeight(height);
}

bool EmailBody::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

int EmailBody::linkIndex(const QUrl& anchor) const {
    bool ok = false;
    const int index = anchor.toString().toInt(&ok);
    return ok && index >= 0 && index < m_content.links.size() ? index : -1;
}

void EmailBody::openLink(const QUrl& anchor) {
    const int index = linkIndex(anchor);
    // A link the system cannot open does nothing.
    if (index >= 0 && m_opener)
        m_opener->open(m_content.links[index]);
}

void EmailBody::showAddress(const QUrl& anchor, bool atCursor) {
    const int index = linkIndex(anchor);
    if (index == m_shownLink)
        return;
    m_shownLink = index;
    if (index < 0) {
        QToolTip::hideText();
        m_view->setAccessibleDescription(QString());
        return;
    }
    // Encoded, so a look-alike host reads as what it is ("xn--…"), and escaped into our own markup,
    // so no address can be read as markup by the tooltip.
    const QString address = m_content.links[index].toString(QUrl::FullyEncoded);
    m_view->setAccessibleDescription(address);
    const QPoint position =
        atCursor ? QCursor::pos() : m_view->viewport()->mapToGlobal(m_view->cursorRect().bottomLeft());
    QToolTip::showText(position, u"<p>"_s + address.toHtmlEscaped() + u"</p>"_s, m_view);
    QAccessibleEvent event(m_view, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace app
