#include "ui/workspace/email/email_body_content.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gumbo.h>

#include "ui/workspace/email/email_reply_text.h"
#include "ui/workspace/email/html_nesting_cap.h"

using namespace Qt::StringLiterals;

namespace app {

// ---- The parsed document -----------------------------------------------------------------------

namespace {

// Gumbo allocates many small pieces and frees them one by one; here they come from large blocks
// that go together with the document. Nothing is freed before: growing vectors leave garbage of at
// most the size they reach.
class Arena {
public:
    void* allocate(size_t size) {
        size = (std::max<size_t>(size, 1) + alignment - 1) & ~(alignment - 1);
        if (size > m_left) {
            const size_t blockSize = std::max(size, defaultBlock);
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
            m_next = m_blocks.back().get();
            m_left = blockSize;
        }
        void* result = m_next;
        m_next += size;
        m_left -= size;
        return result;
    }

    static void* allocateIn(void* arena, size_t size) { return static_cast<Arena*>(arena)->allocate(size); }
    static void release(void*, void*) {}

private:
    // Gumbo's types hold pointers, sizes and 64-bit numbers at most: packed to that alignment rather
    // than malloc's 16, the tree lies closer together and the walk over it reads fewer cache lines.
    static constexpr size_t alignment = std::max({alignof(void*), alignof(std::uint64_t), alignof(double)});
    static constexpr size_t defaultBlock = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
};

} // namespace

struct ParsedHtml::Impl {
    QByteArray source;
    Arena arena;
    GumboOutput* output = nullptr;
};

ParsedHtml::ParsedHtml(QByteArray cappedUtf8)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->source = std::move(cappedUtf8);
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::allocateIn;
    options.deallocator = &Arena::release;
    options.userdata = &m_impl->arena;
    options.max_errors = 0;
    // The tree points into the source, which stays with it.
    m_impl->output =
        gumbo_parse_with_options(&options, m_impl->source.constData(), size_t(m_impl->source.size()));
}

// The arena goes with the tree: gumbo's own destruction would recurse as deep as the tree.
ParsedHtml::~ParsedHtml() = default;

// ---- The walk ----------------------------------------------------------------------------------

namespace {

bool isElement(const GumboNode* node) {
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool isText(const GumboNode* node) {
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
           node->type == GUMBO_NODE_CDATA;
}

const GumboVector& childrenOf(const GumboNode* node) {
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// The attributes the walk reads, found in one pass (names come lower-cased; the first of a
// repeated name counts).
struct Attributes {
    const char* classes = nullptr;
    const char* hidden = nullptr;
    const char* style = nullptr;
    const char* type = nullptr;
    const char* href = nullptr;
    const char* alt = nullptr;
};

Attributes attributesOf(const GumboNode* element) {
    Attributes found;
    const GumboVector& list = element->v.element.attributes;
    for (unsigned i = 0; i < list.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(list.data[i]);
        const char* name = attribute->name;
        // The first letter picks the one name to compare: most attributes are none of these.
        const char** slot = nullptr;
        switch (name[0]) {
        case 'a':
            slot = std::strcmp(name, "alt") == 0 ? &found.alt : nullptr;
            break;
        case 'c':
            slot = std::strcmp(name, "class") == 0 ? &found.classes : nullptr;
            break;
        case 'h':
            slot = std::strcmp(name, "href") == 0     ? &found.href
                   : std::strcmp(name, "hidden") == 0 ? &found.hidden
                                                      : nullptr;
            break;
        case 's':
            slot = std::strcmp(name, "style") == 0 ? &found.style : nullptr;
            break;
        case 't':
            slot = std::strcmp(name, "type") == 0 ? &found.type : nullptr;
            break;
        default:
            break;
        }
        if (slot && !*slot)
            *slot = attribute->value;
    }
    return found;
}

bool isAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// ".gmail_quote, .gmail_attr, .yahoo_quoted, .moz-cite-prefix, blockquote[type="cite"]": the
// containers of quoted history that common mail programs write. Classes compare exactly.
bool isQuotedHistory(const GumboNode* element, const Attributes& attributes) {
    if (element->v.element.tag == GUMBO_TAG_BLOCKQUOTE && attributes.type &&
        std::strcmp(attributes.type, "cite") == 0)
        return true;
    if (!attributes.classes)
        return false;
    static constexpr std::string_view quoted[] = {"gmail_quote", "gmail_attr", "yahoo_quoted",
                                                  "moz-cite-prefix"};
    const char* p = attributes.classes;
    while (*p) {
        while (*p && isAsciiBlank(*p))
            ++p;
        const char* start = p;
        while (*p && !isAsciiBlank(*p))
            ++p;
        const std::string_view name(start, size_t(p - start));
        if (!name.empty() && std::find(std::begin(quoted), std::end(quoted), name) != std::end(quoted))
            return true;
    }
    return false;
}

bool isQuotedHistory(const GumboNode* element) {
    return isQuotedHistory(element, attributesOf(element));
}

bool isSkippedTag(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
        return true;
    default:
        return false;
    }
}

// Whether the inline style, with its blanks (U+0020 only) removed and in lower case, says
// "display:none" or "visibility:hidden". Read on the bytes: only ASCII letters can lower-case into
// the words, and every other character breaks a match either way.
bool styleHides(const char* style) {
    static constexpr std::string_view words[] = {"display:none", "visibility:hidden"};
    const auto matchesAt = [](const char* p, std::string_view word) {
        for (char wanted : word) {
            while (*p == ' ')
                ++p;
            const char c = *p >= 'A' && *p <= 'Z' ? char(*p - 'A' + 'a') : *p;
            if (c != wanted)
                return false;
            ++p;
        }
        return true;
    };
    for (const char* p = style; *p; ++p) {
        for (std::string_view word : words) {
            if ((*p | 0x20) == word.front() && matchesAt(p, word))
                return true;
        }
    }
    return false;
}

bool isHidden(const Attributes& attributes) {
    return attributes.hidden || (attributes.style && *attributes.style && styleHides(attributes.style));
}

QString textOf(const GumboNode* node) {
    return QString::fromUtf8(node->v.text.text);
}

// The text of all descendants, the quoted history left out, walked without recursion.
QString textContent(const GumboNode* element, bool& removedQuotes) {
    QString text;
    std::vector<std::pair<const GumboNode*, unsigned>> stack{{element, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const GumboVector& children = childrenOf(node);
        if (next >= children.length) {
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[next++]);
        if (isText(child)) {
            text.append(textOf(child));
        } else if (isElement(child)) {
            if (isQuotedHistory(child))
                removedQuotes = true;
            else
                stack.emplace_back(child, 0);
        }
    }
    return text;
}

// A link only to a mail address, or to a web address with a host and no user information.
std::optional<QUrl> linkTarget(const char* href) {
    QString text = href ? QString::fromUtf8(href) : QString();
    // Addresses lose surrounding spaces and control characters, as browsers read them.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= 0x20)
        ++start;
    while (end > start && text[end - 1].unicode() <= 0x20)
        --end;
    text = text.mid(start, end - start);
    // Only these schemes can make a link: anything else is not worth parsing.
    if (!text.startsWith(u"http:"_s, Qt::CaseInsensitive) &&
        !text.startsWith(u"https:"_s, Qt::CaseInsensitive) &&
        !text.startsWith(u"mailto:"_s, Qt::CaseInsensitive))
        return std::nullopt;
    const QUrl url(text);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto"_s)
        return url;
    if ((scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty() && url.userInfo().isEmpty() &&
        !url.authority(QUrl::FullyEncoded).contains(u'@'))
        return url;
    return std::nullopt;
}

bool endsWithLineBreak(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_PRE:
        return true;
    default:
        return false;
    }
}

BodyStyle childStyle(GumboTag tag, BodyStyle style) {
    switch (tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
        style.bold = true;
        break;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
        style.italic = true;
        break;
    case GUMBO_TAG_U:
        style.underline = true;
        break;
    case GUMBO_TAG_BLOCKQUOTE:
        style.tone = BodyTone::grey;
        break;
    default:
        break;
    }
    return style;
}

bool anyQuotedHistory(const GumboNode* root) {
    std::vector<std::pair<const GumboNode*, unsigned>> stack{{root, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const GumboVector& children = childrenOf(node);
        if (next >= children.length) {
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[next++]);
        if (!isElement(child))
            continue;
        if (isQuotedHistory(child))
            return true;
        stack.emplace_back(child, 0);
    }
    return false;
}

const GumboNode* bodyOf(const GumboOutput* output) {
    if (!output || !output->root || !isElement(output->root))
        return nullptr;
    const GumboVector& children = output->root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

class Walk {
public:
    HtmlRuns run(const GumboOutput* output) {
        const GumboNode* body = bodyOf(output);
        // What lies outside the body (the head, mostly) is searched for quoted history alone.
        if (output && output->root && isElement(output->root)) {
            const GumboVector& parts = output->root->v.element.children;
            for (unsigned i = 0; i < parts.length && !m_result.removedQuotes; ++i) {
                const auto* part = static_cast<const GumboNode*>(parts.data[i]);
                if (part != body && isElement(part))
                    m_result.removedQuotes = isQuotedHistory(part) || anyQuotedHistory(part);
            }
        }
        if (!body)
            return std::move(m_result);
        if (isQuotedHistory(output->root) || isQuotedHistory(body)) {
            // The whole body is quoted history: nothing of it is shown.
            m_result.removedQuotes = true;
            return std::move(m_result);
        }
        m_stack.push_back({body, 0, BodyStyle()});
        while (!m_stack.empty()) {
            Frame& frame = m_stack.back();
            const GumboVector& children = childrenOf(frame.node);
            if (frame.next >= children.length) {
                const Frame done = frame;
                m_stack.pop_back();
                if (!m_stack.empty())
                    finish(done);
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
            visit(child, frame.style);
        }
        return std::move(m_result);
    }

private:
    struct Frame {
        const GumboNode* node;
        unsigned next;
        BodyStyle style;
    };

    void add(QString text, BodyStyle style, int link = -1) {
        m_result.runs.append(BodyRun{std::move(text), style, link});
    }

    void visit(const GumboNode* node, BodyStyle style) {
        if (isText(node)) {
            add(textOf(node), style);
            return;
        }
        if (!isElement(node))
            return;
        const Attributes attributes = attributesOf(node);
        if (isQuotedHistory(node, attributes)) {
            m_result.removedQuotes = true;
            return;
        }
        const GumboTag tag = node->v.element.tag;
        if (isSkippedTag(tag) || isHidden(attributes)) {
            // Not shown, but quoted history inside still counts as removed.
            if (!m_result.removedQuotes)
                m_result.removedQuotes = anyQuotedHistory(node);
            return;
        }
        if (tag == GUMBO_TAG_BR) {
            add(u"\n"_s, style);
            return;
        }
        if (tag == GUMBO_TAG_IMG) {
            const QString text =
                attributes.alt ? trimReplyWhitespace(QString::fromUtf8(attributes.alt)) : QString();
            if (!text.isEmpty()) {
                BodyStyle grey = style;
                grey.tone = BodyTone::grey;
                add(u'[' + text + u']', grey);
            }
            return;
        }
        const BodyStyle inner = childStyle(tag, style);
        if (tag == GUMBO_TAG_LI)
            add(u"\n• "_s, style);
        if (tag == GUMBO_TAG_A) {
            if (const std::optional<QUrl> target = targetOf(attributes.href)) {
                BodyStyle link = inner;
                link.tone = BodyTone::accent;
                link.underline = true;
                add(textContent(node, m_result.removedQuotes), link, int(m_result.links.size()));
                m_result.links.append(*target);
                return;
            }
        }
        m_stack.push_back({node, 0, inner});
    }

    // A newsletter repeats its links: each address is read once.
    std::optional<QUrl> targetOf(const char* href) {
        if (!href)
            return std::nullopt;
        const auto [it, added] = m_targets.try_emplace(std::string_view(href));
        if (added)
            it->second = linkTarget(href);
        return it->second;
    }

    void finish(const Frame& frame) {
        const GumboTag tag = frame.node->v.element.tag;
        if (endsWithLineBreak(tag))
            add(u"\n"_s, BodyStyle());
        else if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH)
            add(u"   "_s, BodyStyle());
    }

    HtmlRuns m_result;
    std::vector<Frame> m_stack;
    // Keyed by the attribute's text, which lives as long as the parsed document.
    std::unordered_map<std::string_view, std::optional<QUrl>> m_targets;
};

} // namespace

HtmlRuns htmlRuns(const ParsedHtml& document) {
    return Walk().run(document.impl().output);
}

int htmlTreeDepth(const ParsedHtml& document) {
    const GumboOutput* output = document.impl().output;
    if (!output || !output->document)
        return 0;
    int deepest = 0;
    std::vector<std::pair<const GumboNode*, unsigned>> stack{{output->document, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const GumboVector& children = childrenOf(node);
        if (next >= children.length) {
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[next++]);
        if (isElement(child)) {
            stack.emplace_back(child, 0);
            deepest = std::max(deepest, int(stack.size()) - 1);
        }
    }
    return deepest;
}

// ---- The body ----------------------------------------------------------------------------------

bool isBlankText(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), isReplyWhitespace);
}

EmailBodyContent finishEmailBody(const QString& text, HtmlRuns html) {
    EmailBodyContent content;
    content.hasHtml = true;
    qsizetype length = 0;
    for (const BodyRun& run : html.runs)
        length += run.text.size();
    // Copied in place: tens of thousands of appends cost more than the copying.
    QString flattened(length, Qt::Uninitialized);
    QChar* out = flattened.data();
    for (const BodyRun& run : html.runs) {
        std::copy(run.text.cbegin(), run.text.cend(), out);
        out += run.text.size();
    }
    flattened = trimReplyWhitespace(flattened);
    const QString reply = emailReplyText(flattened);
    if (reply != flattened) {
        // The line filter found history the elements did not mark: its text, without styles.
        content.runs = {BodyRun{reply}};
    } else {
        content.runs = std::move(html.runs);
        content.links = std::move(html.links);
    }
    content.plainText = !isBlankText(text) && !html.removedQuotes ? emailReplyText(text) : reply;
    if (content.runs.isEmpty())
        content.runs = {BodyRun{content.plainText}};
    return content;
}

EmailBodyContent parseEmailBody(const QString& text, const QString& html) {
    if (isBlankText(html)) {
        EmailBodyContent content;
        content.plainText = emailReplyText(text);
        content.runs = {BodyRun{content.plainText}};
        return content;
    }
    const ParsedHtml document(capHtmlNesting(html.toUtf8()));
    return finishEmailBody(text, htmlRuns(document));
}

} // namespace app
