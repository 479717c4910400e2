#include "ui/workspace/email/html_nesting_cap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gumbo.h>

namespace app {

namespace {

// The tags whose tree rules the count follows; every other name is `other`.
enum class Tag : unsigned char {
    other,
    a,
    address,
    applet,
    area,
    article,
    aside,
    b,
    base,
    basefont,
    bgsound,
    big,
    blockquote,
    body,
    br,
    button,
    caption,
    center,
    code,
    col,
    colgroup,
    dd,
    details,
    dialog,
    dir,
    div,
    dl,
    dt,
    em,
    embed,
    fieldset,
    figcaption,
    figure,
    font,
    footer,
    form,
    frame,
    frameset,
    h1,
    h2,
    h3,
    h4,
    h5,
    h6,
    head,
    header,
    hgroup,
    hr,
    html,
    i,
    iframe,
    image,
    img,
    input,
    isindex,
    keygen,
    li,
    link,
    listing,
    main,
    marquee,
    math,
    menu,
    menuitem,
    meta,
    nav,
    nobr,
    noembed,
    noframes,
    noscript,
    object,
    ol,
    optgroup,
    option,
    p,
    param,
    plaintext,
    pre,
    rb,
    rp,
    rt,
    rtc,
    ruby,
    s,
    script,
    search,
    section,
    select,
    small,
    source,
    span,
    strike,
    strong,
    style,
    summary,
    svg,
    table,
    tbody,
    td,
    template_,
    textarea,
    tfoot,
    th,
    thead,
    title,
    tr,
    track,
    tt,
    u,
    ul,
    wbr,
    xmp
};

Tag tagOf(std::string_view name) {
    static const std::unordered_map<std::string_view, Tag> tags{{"a", Tag::a},
                                                                {"address", Tag::address},
                                                                {"applet", Tag::applet},
                                                                {"area", Tag::area},
                                                                {"article", Tag::article},
                                                                {"aside", Tag::aside},
                                                                {"b", Tag::b},
                                                                {"base", Tag::base},
                                                                {"basefont", Tag::basefont},
                                                                {"bgsound", Tag::bgsound},
                                                                {"big", Tag::big},
                                                                {"blockquote", Tag::blockquote},
                                                                {"body", Tag::body},
                                                                {"br", Tag::br},
                                                                {"button", Tag::button},
                                                                {"caption", Tag::caption},
                                                                {"center", Tag::center},
                                                                {"code", Tag::code},
                                                                {"col", Tag::col},
                                                                {"colgroup", Tag::colgroup},
                                                                {"dd", Tag::dd},
                                                                {"details", Tag::details},
                                                                {"dialog", Tag::dialog},
                                                                {"dir", Tag::dir},
                                                                {"div", Tag::div},
                                                                {"dl", Tag::dl},
                                                                {"dt", Tag::dt},
                                                                {"em", Tag::em},
                                                                {"embed", Tag::embed},
                                                                {"fieldset", Tag::fieldset},
                                                                {"figcaption", Tag::figcaption},
                                                                {"figure", Tag::figure},
                                                                {"font", Tag::font},
                                                                {"footer", Tag::footer},
                                                                {"form", Tag::form},
                                                                {"frame", Tag::frame},
                                                                {"frameset", Tag::frameset},
                                                                {"h1", Tag::h1},
                                                                {"h2", Tag::h2},
                                                                {"h3", Tag::h3},
                                                                {"h4", Tag::h4},
                                                                {"h5", Tag::h5},
                                                                {"h6", Tag::h6},
                                                                {"head", Tag::head},
                                                                {"header", Tag::header},
                                                                {"hgroup", Tag::hgroup},
                                                                {"hr", Tag::hr},
                                                                {"html", Tag::html},
                                                                {"i", Tag::i},
                                                                {"iframe", Tag::iframe},
                                                                {"image", Tag::image},
                                                                {"img", Tag::img},
                                                                {"input", Tag::input},
                                                                {"isindex", Tag::isindex},
                                                                {"keygen", Tag::keygen},
                                                                {"li", Tag::li},
                                                                {"link", Tag::link},
                                                                {"listing", Tag::listing},
                                                                {"main", Tag::main},
                                                                {"marquee", Tag::marquee},
                                                                {"math", Tag::math},
                                                                {"menu", Tag::menu},
                                                                {"menuitem", Tag::menuitem},
                                                                {"meta", Tag::meta},
                                                                {"nav", Tag::nav},
                                                                {"nobr", Tag::nobr},
                                                                {"noembed", Tag::noembed},
                                                                {"noframes", Tag::noframes},
                                                                {"noscript", Tag::noscript},
                                                                {"object", Tag::object},
                                                                {"ol", Tag::ol},
                                                                {"optgroup", Tag::optgroup},
                                                                {"option", Tag::option},
                                                                {"p", Tag::p},
                                                                {"param", Tag::param},
                                                                {"plaintext", Tag::plaintext},
                                                                {"pre", Tag::pre},
                                                                {"rb", Tag::rb},
                                                                {"rp", Tag::rp},
                                                                {"rt", Tag::rt},
                                                                {"rtc", Tag::rtc},
                                                                {"ruby", Tag::ruby},
                                                                {"s", Tag::s},
                                                                {"script", Tag::script},
                                                                {"search", Tag::search},
                                                                {"section", Tag::section},
                                                                {"select", Tag::select},
                                                                {"small", Tag::small},
                                                                {"source", Tag::source},
                                                                {"span", Tag::span},
                                                                {"strike", Tag::strike},
                                                                {"strong", Tag::strong},
                                                                {"style", Tag::style},
                                                                {"summary", Tag::summary},
                                                                {"svg", Tag::svg},
                                                                {"table", Tag::table},
                                                                {"tbody", Tag::tbody},
                                                                {"td", Tag::td},
                                                                {"template", Tag::template_},
                                                                {"textarea", Tag::textarea},
                                                                {"tfoot", Tag::tfoot},
                                                                {"th", Tag::th},
                                                                {"thead", Tag::thead},
                                                                {"title", Tag::title},
                                                                {"tr", Tag::tr},
                                                                {"track", Tag::track},
                                                                {"tt", Tag::tt},
                                                                {"u", Tag::u},
                                                                {"ul", Tag::ul},
                                                                {"wbr", Tag::wbr},
                                                                {"xmp", Tag::xmp}};
    const auto found = tags.find(name);
    return found == tags.end() ? Tag::other : found->second;
}

template <class... Tags> bool isOneOf(Tag tag, Tags... tags) {
    return ((tag == tags) || ...);
}

bool isVoid(Tag t) {
    return isOneOf(t, Tag::area, Tag::base, Tag::basefont, Tag::bgsound, Tag::br, Tag::col, Tag::embed,
                   Tag::frame, Tag::hr, Tag::image, Tag::img, Tag::input, Tag::isindex, Tag::keygen,
                   Tag::link, Tag::menuitem, Tag::meta, Tag::param, Tag::source, Tag::track, Tag::wbr);
}

bool isFormatting(Tag t) {
    return isOneOf(t, Tag::a, Tag::b, Tag::big, Tag::code, Tag::em, Tag::font, Tag::i, Tag::nobr, Tag::s,
                   Tag::small, Tag::strike, Tag::strong, Tag::tt, Tag::u);
}

// Elements that put a marker into the list of formatting elements to reopen.
bool isMarker(Tag t) {
    return isOneOf(t, Tag::applet, Tag::marquee, Tag::object, Tag::template_, Tag::td, Tag::th, Tag::caption);
}

bool isHeading(Tag t) {
    return isOneOf(t, Tag::h1, Tag::h2, Tag::h3, Tag::h4, Tag::h5, Tag::h6);
}

// As gumbo 0.10.1 has them: "main" is not one.
bool isSpecial(Tag t) {
    return isHeading(t) ||
           isOneOf(t, Tag::address, Tag::applet, Tag::area, Tag::article, Tag::aside, Tag::base,
                   Tag::basefont, Tag::bgsound, Tag::blockquote, Tag::body, Tag::br, Tag::button,
                   Tag::caption, Tag::center, Tag::col, Tag::colgroup, Tag::dd, Tag::details, Tag::dir,
                   Tag::div, Tag::dl, Tag::dt, Tag::embed, Tag::fieldset, Tag::figcaption, Tag::figure,
                   Tag::footer, Tag::form, Tag::frame, Tag::frameset, Tag::head, Tag::header, Tag::hgroup,
                   Tag::hr, Tag::html, Tag::iframe, Tag::img, Tag::input, Tag::keygen, Tag::li, Tag::link,
                   Tag::listing, Tag::marquee, Tag::menu, Tag::meta, Tag::nav, Tag::noembed, Tag::noframes,
                   Tag::noscript, Tag::object, Tag::ol, Tag::p, Tag::param, Tag::plaintext, Tag::pre,
                   Tag::script, Tag::search, Tag::section, Tag::select, Tag::source, Tag::style, Tag::summary,
                   Tag::table, Tag::tbody, Tag::td, Tag::template_, Tag::textarea, Tag::tfoot, Tag::th,
                   Tag::thead, Tag::title, Tag::tr, Tag::track, Tag::ul, Tag::wbr, Tag::xmp, Tag::dialog);
}

// Start tags before which the parser opens again the formatting elements closed by something else:
// the inline ones and any it has no rule for.
bool reopensFormatting(Tag t) {
    return t == Tag::other || t == Tag::span || t == Tag::noscript || t == Tag::ruby || isFormatting(t) ||
           isOneOf(t, Tag::applet, Tag::marquee, Tag::object, Tag::button, Tag::select, Tag::option,
                   Tag::optgroup, Tag::area, Tag::br, Tag::embed, Tag::img, Tag::image, Tag::input,
                   Tag::keygen, Tag::wbr);
}

// Start tags that first close an open paragraph. A table does so only in standards mode, so it is
// left out: an element counted too long is harmless, one forgotten is not.
bool closesParagraph(Tag t) {
    return isHeading(t) ||
           isOneOf(t, Tag::address, Tag::article, Tag::aside, Tag::blockquote, Tag::center, Tag::details,
                   Tag::dialog, Tag::dir, Tag::div, Tag::dl, Tag::fieldset, Tag::figcaption, Tag::figure,
                   Tag::footer, Tag::header, Tag::hgroup, Tag::main, Tag::menu, Tag::nav, Tag::ol, Tag::p,
                   Tag::search, Tag::section, Tag::summary, Tag::ul, Tag::pre, Tag::listing, Tag::form,
                   Tag::li, Tag::dd, Tag::dt, Tag::hr);
}

// End tags that close their element when it is in scope, with whatever is open inside it.
bool isBlockEnd(Tag t) {
    return isOneOf(t, Tag::address, Tag::article, Tag::aside, Tag::blockquote, Tag::button, Tag::center,
                   Tag::details, Tag::dialog, Tag::dir, Tag::div, Tag::dl, Tag::fieldset, Tag::figcaption,
                   Tag::figure, Tag::footer, Tag::header, Tag::hgroup, Tag::listing, Tag::main, Tag::menu,
                   Tag::nav, Tag::ol, Tag::pre, Tag::search, Tag::section, Tag::summary, Tag::ul);
}

bool isTableSection(Tag t) {
    return isOneOf(t, Tag::tbody, Tag::thead, Tag::tfoot);
}

bool isTablePart(Tag t) {
    return isTableSection(t) || isOneOf(t, Tag::caption, Tag::colgroup, Tag::tr, Tag::td, Tag::th);
}

// A column group is not among them: in a select it is ignored.
bool closesSelectInTable(Tag t) {
    return t == Tag::table || (isTablePart(t) && t != Tag::colgroup);
}

bool isTableContext(Tag t) {
    return isTablePart(t) || isOneOf(t, Tag::table, Tag::template_);
}

bool isRubyPart(Tag t) {
    return isOneOf(t, Tag::rb, Tag::rp, Tag::rt, Tag::rtc);
}

bool defaultBoundary(Tag t) {
    return isOneOf(t, Tag::applet, Tag::caption, Tag::html, Tag::table, Tag::td, Tag::th, Tag::marquee,
                   Tag::object, Tag::template_);
}
bool buttonBoundary(Tag t) {
    return defaultBoundary(t) || t == Tag::button;
}
bool listItemBoundary(Tag t) {
    return defaultBoundary(t) || t == Tag::ol || t == Tag::ul;
}
bool tableBoundary(Tag t) {
    return isOneOf(t, Tag::html, Tag::table, Tag::template_);
}

// The tree rules as far as the count needs them. Wherever the rules are followed only roughly, the
// count errs high: an element popped here must be popped by the parser too.
class OpenElements {
public:
    int depth() const { return int(m_stack.size()) + m_ghosts; }

    // ---- Start tags -----------------------------------------------------------------------------

    void start(Tag tag, int name) {
        const qsizetype select = selectIndex();
        if (select >= 0) {
            startInSelect(tag, name, select);
            return;
        }
        if (tag == Tag::form) {
            // While the parser holds a form, it ignores another form's start tag. In a table
            // (not in a cell) it opens and closes the form at once.
            if (m_form)
                return;
            m_form = true;
            const qsizetype context = nearest([](const Open& e) { return isTableContext(e.tag); });
            if (context >= 0 &&
                !isOneOf(m_stack[context].tag, Tag::td, Tag::th, Tag::caption, Tag::colgroup, Tag::template_))
                return;
        }
        if (tag == Tag::a && activeAfterMarker(Tag::a) >= 0) {
            // An open link closes first; the link then listed last (a copy the adoption left, at
            // most) goes from the list and the stack, as gumbo does.
            endFormatting(Tag::a);
            const qsizetype last = activeAfterMarker(Tag::a);
            if (last >= 0)
                removeFormatting(m_active[last].id);
        }
        if (tag == Tag::nobr) {
            // An open one closes first, as a misnested end tag would.
            reopen();
            if (inScope(Tag::nobr, defaultBoundary) >= 0)
                endFormatting(Tag::nobr);
        }
        if (isRubyPart(tag) && inScope(Tag::ruby, defaultBoundary) >= 0)
            closeImplied(tag == Tag::rp || tag == Tag::rt);
        if (tag == Tag::table) {
            const qsizetype context = nearest([](const Open& e) {
                return isOneOf(e.tag, Tag::table, Tag::td, Tag::th, Tag::caption, Tag::template_);
            });
            if (context >= 0 && m_stack[context].tag == Tag::table)
                popTo(context);
            push(tag, name);
            return;
        }
        if (isTablePart(tag)) {
            startTablePart(tag, name);
            return;
        }
        if (tag == Tag::li || tag == Tag::dd || tag == Tag::dt) {
            for (qsizetype i = m_stack.size() - 1; i >= 0 && !m_stack[i].phantom; --i) {
                const Tag open = m_stack[i].tag;
                if (tag == Tag::li ? open == Tag::li : (open == Tag::dd || open == Tag::dt)) {
                    popTo(i);
                    break;
                }
                if (isSpecial(open) && !isOneOf(open, Tag::address, Tag::div, Tag::p))
                    break;
            }
        }
        if (closesParagraph(tag))
            closeParagraph();
        if (isHeading(tag) && !m_stack.empty() && isHeading(m_stack.back().tag) && !m_stack.back().phantom)
            popTo(m_stack.size() - 1);
        if (tag == Tag::button) {
            const qsizetype open = inScope(Tag::button, defaultBoundary);
            if (open >= 0)
                popTo(open);
        }
        if ((tag == Tag::option || tag == Tag::optgroup) && topIs(Tag::option))
            popTo(m_stack.size() - 1);
        if (reopensFormatting(tag))
            reopen();
        push(tag, name);
    }

    // Text, or a start tag the count does not hold (a void element, or a span written for one):
    // the parser opens again, on top, the formatting elements closed by something else.
    void text(bool blank) {
        // Blanks in a table stay table text, even where what was put before the table is open.
        if (blank && m_tableContexts > 0) {
            const qsizetype context = nearest([](const Open& e) { return isTableContext(e.tag); });
            if (context >= 0 && isOneOf(m_stack[context].tag, Tag::table, Tag::tbody, Tag::thead, Tag::tfoot,
                                        Tag::tr, Tag::colgroup))
                return;
        }
        reopen();
    }
    void leaf(Tag tag) {
        if (selectIndex() >= 0)
            return; // the parser ignores it there
        // A rule break and a search index close a paragraph (the index unless a form is open,
        // when the parser ignores it).
        if (tag == Tag::hr || (tag == Tag::isindex && !m_form))
            closeParagraph();
        if (reopensFormatting(tag))
            reopen();
    }

    // Whether a column here first makes the parser open a column group (it closes the cell, row
    // and section it stands in, as a column group's start tag does).
    bool columnOpensGroup() const {
        if (selectIndex() >= 0 || topIs(Tag::colgroup))
            return false;
        const qsizetype table = nearest([](const Open& e) { return tableBoundary(e.tag); });
        return table >= 0 && m_stack[table].tag == Tag::table;
    }

    // The attributes, as written, of the start tag that comes next.
    void setAttributes(std::string_view attributes) { m_attributes.assign(attributes); }

    // Whether the start tag may close more than it opens (a quick test before trying it).
    bool canShrink(Tag tag) const {
        if (selectIndex() >= 0 || isTablePart(tag) || tag == Tag::table)
            return true;
        if (tag == Tag::a)
            return activeAfterMarker(Tag::a) >= 0;
        if (tag == Tag::nobr)
            return inScope(Tag::nobr, defaultBoundary) >= 0;
        if (isOneOf(tag, Tag::li, Tag::dd, Tag::dt, Tag::option, Tag::optgroup, Tag::button) ||
            isHeading(tag) || isRubyPart(tag))
            return true;
        return closesParagraph(tag) && inScope(Tag::p, buttonBoundary) >= 0;
    }

    bool paragraphInButtonScope() const { return selectIndex() < 0 && inScope(Tag::p, buttonBoundary) >= 0; }

    // An input or a raw text box inside a select closes it first.
    void closeSelect() {
        const qsizetype select = selectIndex();
        if (select >= 0)
            popTo(select);
    }

    // ---- End tags -------------------------------------------------------------------------------

    void end(Tag tag, int name) {
        const qsizetype select = selectIndex();
        if (select >= 0) {
            endInSelect(tag, name, select);
            return;
        }
        if (isOneOf(tag, Tag::html, Tag::head, Tag::body))
            return;
        if (tag == Tag::br) {
            // The parser reads it as a line break's start tag.
            reopen();
            return;
        }
        if (tag == Tag::p) {
            closeParagraph();
        } else if (tag == Tag::li) {
            popIfFound(inScope(Tag::li, listItemBoundary));
        } else if (tag == Tag::dd || tag == Tag::dt) {
            popIfFound(inScope(tag, defaultBoundary));
        } else if (isHeading(tag)) {
            popIfFound(find([](const Open& e) { return isHeading(e.tag); }, defaultBoundary));
        } else if (isBlockEnd(tag)) {
            popIfFound(inScope(tag, defaultBoundary));
        } else if (isOneOf(tag, Tag::applet, Tag::marquee, Tag::object)) {
            // Gumbo looks for these in table scope: they close one another.
            const qsizetype open = inScope(tag, tableBoundary);
            if (open >= 0) {
                popTo(open);
                clearToMarker();
            }
        } else if (tag == Tag::form) {
            m_form = false;
            const qsizetype form = inScope(Tag::form, defaultBoundary);
            if (form >= 0) {
                // What the parser implies closed goes first, from the top.
                closeImplied(false);
                m_stack.erase(m_stack.begin() + form);
            }
        } else if (tag == Tag::template_) {
            popIfFound(nearest([](const Open& e) { return e.tag == Tag::template_; }));
        } else if (isTablePart(tag) && tag != Tag::colgroup) {
            popIfFound(inScope(tag, tableBoundary));
        } else if (tag == Tag::table) {
            popIfFound(inScope(Tag::table, tableBoundary));
        } else if (tag == Tag::colgroup) {
            if (topIs(Tag::colgroup))
                popTo(m_stack.size() - 1);
        } else if (tag == Tag::frameset) {
            // Not counted (below): its end closes nothing counted.
        } else if (isFormatting(tag)) {
            endFormatting(tag);
        } else {
            endOther(tag, name);
        }
    }

private:
    struct Open {
        Tag tag;
        // Tells apart elements of the same unknown name.
        int name;
        // The formatting element's entry in the list to reopen, or -1.
        int formatting = -1;
        // Pushed inside a select, where the parser ignores the tag: counted, never popped alone.
        bool phantom = false;
    };
    struct Active {
        int id;
        Tag tag;
        bool marker;
        bool onStack;
        // The start tag's attributes as written.
        std::string attributes = {};
    };

    void push(Tag tag, int name, bool phantom = false) {
        Open open{tag, name};
        open.phantom = phantom;
        if (!phantom) {
            if (isFormatting(tag)) {
                keepThreeAlike(tag);
                open.formatting = m_nextId;
                m_active.push_back({m_nextId++, tag, false, true, m_attributes});
            } else if (isMarker(tag)) {
                m_active.push_back({-1, tag, true, true});
            }
        }
        if (!phantom && isTableContext(tag))
            ++m_tableContexts;
        m_stack.push_back(std::move(open));
    }

    // The parser lists no more than three alike (tag and attributes) since the last marker: the
    // earliest goes before a fourth. Attributes written alike are alike to the parser; ones alike
    // but written otherwise stay listed here, which counts high.
    void keepThreeAlike(Tag tag) {
        int alike = 0;
        qsizetype earliest = -1;
        for (qsizetype i = qsizetype(m_active.size()) - 1; i >= 0 && !m_active[i].marker; --i) {
            if (m_active[i].tag == tag && m_active[i].attributes == m_attributes) {
                ++alike;
                earliest = i;
            }
        }
        if (alike < 3)
            return;
        const Active& entry = m_active[earliest];
        if (!entry.onStack) {
            --m_ghosts;
        } else {
            for (Open& open : m_stack) {
                if (open.formatting == entry.id)
                    open.formatting = -1;
            }
        }
        m_active.erase(m_active.begin() + earliest);
    }

    // A formatting element closed by something else stays in the list: the parser opens it again
    // at the next text, so it still counts.
    void popTo(qsizetype index) {
        // Elements go off the top in the reverse of the order they were listed in (reopened ones
        // above all): each search goes on below the last entry found, so a long pop stays linear.
        qsizetype below = qsizetype(m_active.size());
        bool closedCell = false;
        while (qsizetype(m_stack.size()) > index) {
            const Open open = std::move(m_stack.back());
            m_stack.pop_back();
            if (open.phantom)
                continue;
            if (isTableContext(open.tag))
                --m_tableContexts;
            if (open.formatting >= 0) {
                qsizetype entry = activeEntry(open.formatting, below);
                if (entry < 0)
                    entry = activeEntry(open.formatting, qsizetype(m_active.size()));
                if (entry >= 0) {
                    m_active[entry].onStack = false;
                    ++m_ghosts;
                    below = entry;
                }
            } else if (isOneOf(open.tag, Tag::td, Tag::th, Tag::caption)) {
                closedCell = true;
            }
        }
        // Closing a cell or caption clears the list back to the last marker, once; other markers
        // stay when their elements go (the parser clears the list only at these end tags).
        if (closedCell)
            clearToMarker();
    }

    // The list back to (and with) its last marker goes: none of it is opened again.
    void clearToMarker() {
        while (!m_active.empty()) {
            const Active entry = std::move(m_active.back());
            m_active.pop_back();
            if (entry.marker)
                return;
            if (!entry.onStack) {
                --m_ghosts;
                continue;
            }
            for (qsizetype i = qsizetype(m_stack.size()) - 1; i >= 0; --i) {
                if (m_stack[i].formatting == entry.id) {
                    m_stack[i].formatting = -1;
                    break;
                }
            }
        }
    }
    // The list entry of a formatting element, searched from just below `before` down; -1 if none.
    qsizetype activeEntry(int id, qsizetype before) const {
        for (qsizetype i = before - 1; i >= 0; --i) {
            if (m_active[i].id == id)
                return i;
        }
        return -1;
    }
    void popIfFound(qsizetype index) {
        if (index >= 0)
            popTo(index);
    }

    // The formatting elements after the last one still open (or the last marker) are opened again,
    // in order, on top; the count stays, and the top is the parser's current node again. Inside a
    // select the parser reopens nothing.
    void reopen() {
        if (selectIndex() >= 0)
            return;
        qsizetype first = qsizetype(m_active.size());
        while (first > 0 && !m_active[first - 1].marker && !m_active[first - 1].onStack)
            --first;
        for (qsizetype k = first; k < qsizetype(m_active.size()); ++k) {
            Active& entry = m_active[k];
            Open open{entry.tag, -1};
            open.formatting = entry.id;
            entry.onStack = true;
            --m_ghosts;
            m_stack.push_back(open);
        }
    }

    bool topIs(Tag tag) const {
        return !m_stack.empty() && !m_stack.back().phantom && m_stack.back().tag == tag;
    }

    // The nearest open element that matches, searching from the top and stopping at a boundary
    // (or at anything counted inside a select); -1 when there is none.
    template <class Match, class Boundary> qsizetype find(Match match, Boundary boundary) const {
        for (qsizetype i = m_stack.size() - 1; i >= 0; --i) {
            const Open& open = m_stack[i];
            if (open.phantom)
                return -1;
            if (match(open))
                return i;
            if (boundary(open.tag))
                return -1;
        }
        return -1;
    }
    template <class Boundary> qsizetype inScope(Tag tag, Boundary boundary) const {
        return find([tag](const Open& e) { return e.tag == tag; }, boundary);
    }
    template <class Match> qsizetype nearest(Match match) const {
        return find(match, [](Tag) { return false; });
    }

    void closeParagraph() { popIfFound(inScope(Tag::p, buttonBoundary)); }

    // The elements whose end the parser implies, off the top (ruby text containers kept if asked).
    void closeImplied(bool keepRubyTextContainer) {
        while (!m_stack.empty() && !m_stack.back().phantom) {
            const Tag top = m_stack.back().tag;
            if (!isOneOf(top, Tag::dd, Tag::dt, Tag::li, Tag::optgroup, Tag::option, Tag::p, Tag::rb, Tag::rp,
                         Tag::rt, Tag::rtc) ||
                (keepRubyTextContainer && top == Tag::rtc))
                return;
            popTo(m_stack.size() - 1);
        }
    }

    // The index of the select that the parser is in, or -1.
    qsizetype selectIndex() const {
        for (qsizetype i = m_stack.size() - 1; i >= 0; --i) {
            const Open& open = m_stack[i];
            if (open.phantom || open.tag == Tag::option || open.tag == Tag::optgroup)
                continue;
            return open.tag == Tag::select ? i : -1;
        }
        return -1;
    }
    bool selectInTable(qsizetype select) const {
        for (qsizetype i = select - 1; i >= 0; --i) {
            if (m_stack[i].tag == Tag::table)
                return true;
            if (m_stack[i].tag == Tag::template_)
                return false;
        }
        return false;
    }
    // The topmost element the parser has open (skipping what it ignored).
    qsizetype currentReal() const {
        for (qsizetype i = m_stack.size() - 1; i >= 0; --i) {
            if (!m_stack[i].phantom)
                return i;
        }
        return -1;
    }

    void startInSelect(Tag tag, int name, qsizetype select) {
        const bool tablePart = closesSelectInTable(tag);
        if (tag == Tag::select || tag == Tag::input || tag == Tag::keygen ||
            (tablePart && selectInTable(select))) {
            popTo(select);
            if (tag != Tag::select)
                start(tag, name);
            return;
        }
        if (tag == Tag::option || tag == Tag::optgroup) {
            qsizetype current = currentReal();
            if (current >= 0 && m_stack[current].tag == Tag::option) {
                m_stack.erase(m_stack.begin() + current);
                current = currentReal();
            }
            if (tag == Tag::optgroup && current >= 0 && m_stack[current].tag == Tag::optgroup)
                m_stack.erase(m_stack.begin() + current);
            push(tag, name);
            return;
        }
        if (tag == Tag::template_) {
            push(tag, name);
            return;
        }
        push(tag, name, true);
    }

    void endInSelect(Tag tag, int name, qsizetype select) {
        if (tag == Tag::select) {
            popTo(select);
        } else if (tag == Tag::option || tag == Tag::optgroup) {
            const qsizetype current = currentReal();
            if (current < 0)
                return;
            if (tag == Tag::option && m_stack[current].tag == Tag::option) {
                m_stack.erase(m_stack.begin() + current);
            } else if (tag == Tag::optgroup) {
                qsizetype below = current - 1;
                while (below >= 0 && m_stack[below].phantom)
                    --below;
                if (m_stack[current].tag == Tag::option && below >= 0 &&
                    m_stack[below].tag == Tag::optgroup) {
                    m_stack.erase(m_stack.begin() + current);
                    m_stack.erase(m_stack.begin() + below);
                } else if (m_stack[current].tag == Tag::optgroup) {
                    m_stack.erase(m_stack.begin() + current);
                }
            }
        } else if (closesSelectInTable(tag) && selectInTable(select)) {
            bool open = false;
            for (qsizetype i = select - 1; i >= 0 && !open; --i) {
                if (m_stack[i].tag == tag)
                    open = true;
                else if (tableBoundary(m_stack[i].tag))
                    break;
            }
            if (open) {
                popTo(select);
                end(tag, name);
            }
        }
    }

    void startTablePart(Tag tag, int name) {
        const auto closeIfOpen = [this](auto match) {
            popIfFound(find(match, tableBoundary));
        };
        if (tag != Tag::td && tag != Tag::th) {
            // Rows, sections, captions and column groups close the cell and row they stand in.
            closeIfOpen([](const Open& e) { return e.tag == Tag::td || e.tag == Tag::th; });
            if (tag != Tag::caption && tag != Tag::colgroup)
                closeIfOpen([](const Open& e) { return e.tag == Tag::tr; });
            if (isTableSection(tag))
                closeIfOpen([](const Open& e) { return isTableSection(e.tag); });
        } else {
            closeIfOpen([](const Open& e) { return e.tag == Tag::td || e.tag == Tag::th; });
        }
        const qsizetype table = nearest([](const Open& e) { return tableBoundary(e.tag); });
        if (table < 0)
            return; // outside a table the parser ignores them
        if (m_stack[table].tag == Tag::template_) {
            push(tag, name);
            return;
        }
        const auto above = [this, table](auto match) {
            for (qsizetype i = m_stack.size() - 1; i > table; --i) {
                if (m_stack[i].phantom)
                    return qsizetype(-1);
                if (match(m_stack[i]))
                    return i;
            }
            return qsizetype(-1);
        };
        if (tag == Tag::td || tag == Tag::th) {
            const qsizetype row = above([](const Open& e) { return e.tag == Tag::tr; });
            if (row >= 0) {
                popTo(row + 1);
            } else {
                const qsizetype section = above([](const Open& e) { return isTableSection(e.tag); });
                if (section >= 0) {
                    popTo(section + 1);
                } else {
                    popTo(table + 1);
                    push(Tag::tbody, -1);
                }
                push(Tag::tr, -1);
            }
        } else if (tag == Tag::tr) {
            const qsizetype section = above([](const Open& e) { return isTableSection(e.tag); });
            if (section >= 0) {
                popTo(section + 1);
            } else {
                popTo(table + 1);
                push(Tag::tbody, -1);
            }
        } else {
            popTo(table + 1);
        }
        push(tag, name);
    }

    qsizetype activeAfterMarker(Tag tag) const {
        for (qsizetype i = m_active.size() - 1; i >= 0; --i) {
            if (m_active[i].marker)
                return -1;
            if (m_active[i].tag == tag)
                return i;
        }
        return -1;
    }

    // Gumbo's adoption agency. A formatting element with a special one above it: the parser takes
    // off its stack the element and the plain ones among the three just under the special one,
    // and opens a copy of the element above the special one; it repeats from the copy, at most
    // eight times, and closes the last copy with all that is above it. Gumbo ignores the end tag
    // when no such element is listed since the last marker (even if one is open).
    void endFormatting(Tag tag) {
        for (int round = 0; round < 8; ++round) {
            const qsizetype entry = activeAfterMarker(tag);
            if (entry < 0)
                return;
            const int id = m_active[entry].id;
            if (!m_active[entry].onStack) {
                m_active.erase(m_active.begin() + entry);
                --m_ghosts;
                return;
            }
            qsizetype open = find([id](const Open& e) { return e.formatting == id; }, defaultBoundary);
            if (open < 0)
                return; // not in scope: the parser ignores the tag
            qsizetype block = open + 1;
            while (block < qsizetype(m_stack.size()) && !isSpecial(m_stack[block].tag))
                ++block;
            if (block == qsizetype(m_stack.size())) {
                m_active.erase(m_active.begin() + entry);
                m_stack[open].formatting = -1;
                popTo(open);
                return;
            }
            // Going down from the special one: plain elements go off the stack; of the three
            // nearest, listed ones are copied in place; listed ones below those leave the list but
            // stay open, inside what is below them in the tree, which then stays counted (but no
            // end tag closes it any more). The copy goes into the list where the element
            // was, or just after the first listed one copied.
            int after = -1;
            int visited = 0;
            bool keptInside = false;
            for (qsizetype node = block - 1; node > open; --node) {
                if (m_stack[node].name == movedAway)
                    continue;
                const int listed = m_stack[node].formatting;
                ++visited;
                if (listed < 0 && keptInside) {
                    m_stack[node] = Open{Tag::other, movedAway};
                } else if (listed < 0) {
                    m_stack.erase(m_stack.begin() + node);
                    --block;
                } else if (visited > 3) {
                    m_active.erase(m_active.begin() + activeEntry(listed, qsizetype(m_active.size())));
                    m_stack[node].formatting = -1;
                    keptInside = true;
                } else if (after < 0) {
                    after = listed;
                }
            }
            Active copy = std::move(m_active[entry]);
            m_active.erase(m_active.begin() + entry);
            copy.id = m_nextId++;
            const qsizetype at = after < 0 ? entry : activeEntry(after, qsizetype(m_active.size())) + 1;
            m_active.insert(m_active.begin() + at, std::move(copy));
            if (keptInside) {
                m_stack[open] = Open{Tag::other, movedAway};
            } else {
                m_stack.erase(m_stack.begin() + open);
                --block;
            }
            Open clone{tag, -1};
            clone.formatting = m_active[at].id;
            m_stack.insert(m_stack.begin() + block + 1, clone);
        }
    }

    // Takes the listed formatting element `id` out of the list and, if open, off the stack.
    void removeFormatting(int id) {
        const qsizetype entry = activeEntry(id, qsizetype(m_active.size()));
        if (entry < 0)
            return;
        const bool onStack = m_active[entry].onStack;
        m_active.erase(m_active.begin() + entry);
        if (!onStack) {
            --m_ghosts;
            return;
        }
        for (qsizetype i = qsizetype(m_stack.size()) - 1; i >= 0; --i) {
            if (m_stack[i].formatting != id)
                continue;
            // What is open inside it stays inside it in the tree: then it stays counted.
            if (i == qsizetype(m_stack.size()) - 1)
                m_stack.pop_back();
            else
                m_stack[i] = Open{Tag::other, movedAway};
            return;
        }
    }

    void endOther(Tag tag, int name) {
        for (qsizetype i = m_stack.size() - 1; i >= 0; --i) {
            const Open& open = m_stack[i];
            if (open.phantom)
                return;
            if (tag == Tag::other ? (open.tag == Tag::other && open.name == name) : open.tag == tag) {
                popTo(i);
                return;
            }
            if (isSpecial(open.tag))
                return;
        }
    }

    // The name of an element the parser moved away: no end tag has it.
    static constexpr int movedAway = -3;

    std::vector<Open> m_stack;
    std::vector<Active> m_active;
    std::string m_attributes;
    // The parser's form element pointer is set.
    bool m_form = false;
    // Elements open (and counted) that set a table's insertion mode.
    int m_tableContexts = 0;
    int m_ghosts = 0;
    int m_nextId = 0;
};

// ---- Tokens ------------------------------------------------------------------------------------

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
bool startsWithNoCase(const char* s, qsizetype n, qsizetype i, std::string_view word) {
    if (n - i < qsizetype(word.size()))
        return false;
    for (size_t k = 0; k < word.size(); ++k) {
        if (lower(s[i + qsizetype(k)]) != word[k])
            return false;
    }
    return true;
}

struct TagToken {
    std::string name;
    qsizetype nameEnd = 0;
    // Just after the closing ">".
    qsizetype end = 0;
    bool selfClosing = false;
    bool complete = false;
};

// Reads a tag from its name (at i) to its ">", attributes and quotes as the HTML tokenizer reads them.
TagToken readTag(const char* s, qsizetype n, qsizetype i) {
    TagToken token;
    qsizetype j = i;
    while (j < n && !isBlank(s[j]) && s[j] != '/' && s[j] != '>')
        token.name.push_back(lower(s[j++]));
    token.nameEnd = j;
    enum class State {
        beforeName,
        name,
        afterName,
        beforeValue,
        doubleQuoted,
        singleQuoted,
        unquoted,
        afterQuoted,
        selfClosing
    };
    State state = State::beforeName;
    const auto finish = [&](bool selfClosing) {
        token.end = j + 1;
        token.selfClosing = selfClosing;
        token.complete = true;
    };
    while (j < n) {
        const char c = s[j];
        switch (state) {
        case State::beforeName:
            if (c == '/')
                state = State::selfClosing;
            else if (c == '>')
                return finish(false), token;
            else if (!isBlank(c))
                state = State::name;
            break;
        case State::name:
            if (isBlank(c))
                state = State::afterName;
            else if (c == '/')
                state = State::selfClosing;
            else if (c == '=')
                state = State::beforeValue;
            else if (c == '>')
                return finish(false), token;
            break;
        case State::afterName:
            if (c == '/')
                state = State::selfClosing;
            else if (c == '=')
                state = State::beforeValue;
            else if (c == '>')
                return finish(false), token;
            else if (!isBlank(c))
                state = State::name;
            break;
        case State::beforeValue:
            if (c == '"')
                state = State::doubleQuoted;
            else if (c == '\'')
                state = State::singleQuoted;
            else if (c == '>')
                return finish(false), token;
            else if (!isBlank(c))
                state = State::unquoted;
            break;
        case State::doubleQuoted:
            if (c == '"')
                state = State::afterQuoted;
            break;
        case State::singleQuoted:
            if (c == '\'')
                state = State::afterQuoted;
            break;
        case State::unquoted:
            if (isBlank(c))
                state = State::beforeName;
            else if (c == '>')
                return finish(false), token;
            break;
        case State::afterQuoted:
            if (isBlank(c)) {
                state = State::beforeName;
            } else if (c == '/') {
                state = State::selfClosing;
            } else if (c == '>') {
                return finish(false), token;
            } else {
                state = State::beforeName;
                continue;
            }
            break;
        case State::selfClosing:
            if (c == '>')
                return finish(true), token;
            state = State::beforeName;
            continue;
        }
        ++j;
    }
    return token;
}

// Where a comment that starts at i (just after "<!--") ends, as the parser ends it.
qsizetype commentEnd(const char* s, qsizetype n, qsizetype i) {
    if (i < n && s[i] == '>')
        return i + 1;
    if (i + 1 < n && s[i] == '-' && s[i + 1] == '>')
        return i + 2;
    for (qsizetype j = i; j + 2 < n; ++j) {
        if (s[j] != '-' || s[j + 1] != '-')
            continue;
        if (s[j + 2] == '>')
            return j + 3;
        if (s[j + 2] == '!' && j + 3 < n && s[j + 3] == '>')
            return j + 4;
    }
    return n;
}

qsizetype afterNext(const char* s, qsizetype n, qsizetype i, char c) {
    const void* found = i < n ? std::memchr(s + i, c, size_t(n - i)) : nullptr;
    return found ? qsizetype(static_cast<const char*>(found) - s) + 1 : n;
}

// "</name" followed by a blank, "/" or ">" at i.
bool isEndTagOf(const char* s, qsizetype n, qsizetype i, std::string_view name) {
    if (i + 2 > n || s[i] != '<' || s[i + 1] != '/' || !startsWithNoCase(s, n, i + 2, name))
        return false;
    const qsizetype after = i + 2 + qsizetype(name.size());
    return after < n && (isBlank(s[after]) || s[after] == '/' || s[after] == '>');
}

// Where the raw text of an element ends: the start of its end tag, or the end of the input.
qsizetype rawTextEnd(const char* s, qsizetype n, qsizetype i, std::string_view name) {
    for (qsizetype j = i; j < n; ++j) {
        const void* found = std::memchr(s + j, '<', size_t(n - j));
        if (!found)
            return n;
        j = qsizetype(static_cast<const char*>(found) - s);
        if (isEndTagOf(s, n, j, name))
            return j;
    }
    return n;
}

// Where a script ends, with the escaped and double-escaped states of script text.
qsizetype scriptEnd(const char* s, qsizetype n, qsizetype i) {
    enum class State {
        data,
        escaped,
        escapedDash,
        escapedDashDash,
        doubleEscaped,
        doubleDash,
        doubleDashDash
    };
    State state = State::data;
    const auto followedByDelimiter = [&](qsizetype at) {
        return at < n && (isBlank(s[at]) || s[at] == '/' || s[at] == '>');
    };
    qsizetype j = i;
    while (j < n) {
        const char c = s[j];
        switch (state) {
        case State::data:
            if (c == '<') {
                if (isEndTagOf(s, n, j, "script"))
                    return j;
                if (j + 3 < n && s[j + 1] == '!' && s[j + 2] == '-' && s[j + 3] == '-') {
                    state = State::escapedDashDash;
                    j += 4;
                    continue;
                }
            }
            break;
        case State::escaped:
        case State::escapedDash:
        case State::escapedDashDash:
            if (c == '-') {
                state = state == State::escaped ? State::escapedDash : State::escapedDashDash;
            } else if (c == '<') {
                if (isEndTagOf(s, n, j, "script"))
                    return j;
                if (startsWithNoCase(s, n, j + 1, "script") && followedByDelimiter(j + 7)) {
                    state = State::doubleEscaped;
                    j += 7;
                    continue;
                }
                state = State::escaped;
            } else if (c == '>' && state == State::escapedDashDash) {
                state = State::data;
            } else {
                state = State::escaped;
            }
            break;
        case State::doubleEscaped:
        case State::doubleDash:
        case State::doubleDashDash:
            if (c == '-') {
                state = state == State::doubleEscaped ? State::doubleDash : State::doubleDashDash;
            } else if (c == '<') {
                if (isEndTagOf(s, n, j, "script")) {
                    state = State::escaped;
                    j += 8;
                    continue;
                }
                state = State::doubleEscaped;
            } else if (c == '>' && state == State::doubleDashDash) {
                state = State::data;
            } else {
                state = State::doubleEscaped;
            }
            break;
        }
        ++j;
    }
    return n;
}

// Text that the parser must read as text whatever state it is in.
void appendEscaped(QByteArray& out, const char* s, qsizetype from, qsizetype to, bool ampersands) {
    for (qsizetype k = from; k < to; ++k) {
        const char c = s[k];
        if (c == '<')
            out.append("&lt;");
        else if (c == '&' && ampersands)
            out.append("&amp;");
        else
            out.append(c);
    }
}

class Scanner {
public:
    Scanner(QByteArrayView html, int maxOpen)
        : m_s(html.data())
        , m_n(html.size())
        , m_max(maxOpen) {
        m_out.reserve(m_n + 64);
    }

    QByteArray run() {
        qsizetype i = 0;
        while (i < m_n) {
            const void* found = std::memchr(m_s + i, '<', size_t(m_n - i));
            const qsizetype lt = found ? qsizetype(static_cast<const char*>(found) - m_s) : m_n;
            m_out.append(m_s + i, lt - i);
            noteText(i, lt);
            if (lt >= m_n)
                break;
            i = markup(lt);
        }
        return std::move(m_out);
    }

private:
    struct Name {
        int id;
        Tag tag;
        // What an end tag of this name closes: gumbo tells its tags apart by their number, so an
        // end tag of any name it does not know closes the nearest element of any such name.
        int match;
    };

    Name intern(const std::string& name) {
        const auto found = m_names.find(name);
        if (found != m_names.end())
            return found->second;
        const int id = int(m_names.size());
        const bool unknown = gumbo_tagn_enum(name.data(), unsigned(name.size())) == GUMBO_TAG_UNKNOWN;
        // A name the count knows but gumbo does not (a newer element) is a plain one to gumbo.
        const Name added{id, unknown ? Tag::other : tagOf(name), unknown ? unknownToParser : id};
        m_names.emplace(name, added);
        m_dropped.push_back(0);
        return added;
    }

    // Handles what starts with the "<" at i; returns where the text goes on.
    qsizetype markup(qsizetype i) {
        const char* s = m_s;
        const qsizetype n = m_n;
        // A "<" that is text goes out as "&lt;": written bare, it could make a tag of the text that
        // follows a dropped one ("<" + "<div>" + "div>").
        if (i + 1 >= n) {
            m_out.append("&lt;");
            strayText();
            return n;
        }
        const char next = s[i + 1];
        if (isLetter(next))
            return startTag(i);
        if (next == '/') {
            if (i + 2 >= n) {
                m_out.append("&lt;/");
                strayText();
                return n;
            }
            if (isLetter(s[i + 2]))
                return endTag(i);
            if (s[i + 2] == '>')
                return i + 3;
            return afterNext(s, n, i + 2, '>'); // a comment to the parser, dropped
        }
        if (next == '!') {
            if (i + 3 < n && s[i + 2] == '-' && s[i + 3] == '-')
                return commentEnd(s, n, i + 4);
            if (startsWithNoCase(s, n, i + 2, "doctype")) {
                const qsizetype end = afterNext(s, n, i + 2, '>');
                m_out.append(s + i, end - i);
                return end;
            }
            return afterNext(s, n, i + 2, '>');
        }
        if (next == '?')
            return afterNext(s, n, i + 2, '>');
        m_out.append("&lt;");
        strayText();
        return i + 1;
    }

    qsizetype startTag(qsizetype i) {
        const TagToken token = readTag(m_s, m_n, i + 1);
        if (!token.complete)
            return m_n; // the parser drops a tag cut off by the end of the input
        const Name name = intern(token.name);
        const Tag tag = name.tag;
        const bool inHead = m_inHead;
        if (!keepsHead(tag))
            m_inHead = false;

        switch (tag) {
        case Tag::script: {
            // Never run nor shown: its text goes, so that no reading of it can hide a tag.
            const qsizetype end = scriptEnd(m_s, m_n, token.end);
            m_out.append(m_s + i, token.end - i);
            return closeRaw(end, "</script>");
        }
        case Tag::style:
        case Tag::iframe:
        case Tag::title:
        case Tag::textarea: {
            if (tag == Tag::textarea)
                m_model.closeSelect();
            const std::string_view rawName = tag == Tag::style    ? "style"
                                             : tag == Tag::iframe ? "iframe"
                                             : tag == Tag::title  ? "title"
                                                                  : "textarea";
            const qsizetype end = rawTextEnd(m_s, m_n, token.end, rawName);
            m_out.append(m_s + i, token.end - i);
            appendEscaped(m_out, m_s, token.end, end, false);
            QByteArray endTag("</");
            endTag.append(rawName.data(), qsizetype(rawName.size())).append('>');
            return closeRaw(end, endTag);
        }
        case Tag::xmp:
        case Tag::noembed:
        case Tag::noframes: {
            // Shown as text: a plain element with the same text, escaped.
            const std::string_view rawName = tag == Tag::xmp       ? "xmp"
                                             : tag == Tag::noembed ? "noembed"
                                                                   : "noframes";
            const qsizetype end = rawTextEnd(m_s, m_n, token.end, rawName);
            if (tag == Tag::xmp)
                closeParagraph();
            m_model.leaf(Tag::span);
            m_out.append("<span>");
            appendEscaped(m_out, m_s, token.end, end, true);
            return closeRaw(end, "</span>");
        }
        case Tag::plaintext:
            closeParagraph();
            if (admit(Tag::span, intern("span").id))
                m_out.append("<span>");
            appendEscaped(m_out, m_s, token.end, m_n, true);
            return m_n;
        case Tag::svg:
        case Tag::math: {
            // No foreign content for the parser: SVG is never shown and MathML shows its text.
            const QByteArray open = tag == Tag::svg ? "<span hidden" : "<span";
            const QByteArrayView rest(m_s + token.nameEnd, token.end - token.nameEnd);
            if (token.selfClosing) {
                m_out.append(open).append(rest).append("</span>");
                return token.end;
            }
            if (admit(Tag::span, intern("span").id))
                m_out.append(open).append(rest);
            else
                ++m_dropped[name.id];
            return token.end;
        }
        case Tag::template_:
            // Never shown, and its content nests by rules of its own: it goes whole, nested
            // templates included.
            return templateEnd(token.end);
        case Tag::html:
        case Tag::head:
        case Tag::body:
            m_out.append(m_s + i, token.end - i);
            return token.end;
        default:
            break;
        }
        if (isVoid(tag)) {
            // A search index is a form around a label and a field.
            if (tag == Tag::isindex && m_model.depth() + 2 > m_max)
                return token.end;
            if (tag == Tag::input || tag == Tag::keygen)
                m_model.closeSelect();
            if (tag == Tag::col && m_model.columnOpensGroup() && !admit(Tag::colgroup, intern("colgroup").id))
                return token.end;
            m_model.leaf(tag);
            m_out.append(m_s + i, token.end - i);
            return token.end;
        }
        if (tag == Tag::frameset) {
            // In a body the parser ignores it; else it holds the document, and nothing but other
            // framesets, nested, which nothing counts: only one goes through, uncounted, and
            // nothing in it is shown.
            if (!m_frameset) {
                m_frameset = true;
                m_out.append(m_s + i, token.end - i);
            } else {
                ++m_dropped[name.id];
            }
            return token.end;
        }
        if (tag == Tag::noscript && inHead) {
            // The parser keeps it in the head, where it closes at the first thing it cannot hold.
            m_out.append(m_s + i, token.end - i);
            return token.end;
        }
        m_model.setAttributes(std::string_view(m_s + token.nameEnd, size_t(token.end - token.nameEnd)));
        if (admit(tag, name.match))
            m_out.append(m_s + i, token.end - i);
        else
            ++m_dropped[name.id];
        return token.end;
    }

    // Just after the end tag that closes a template whose start tag ended at i, counting the
    // templates opened inside it; the end of the input when there is none.
    qsizetype templateEnd(qsizetype i) {
        int open = 1;
        for (qsizetype j = i; j < m_n; ++j) {
            const void* found = std::memchr(m_s + j, '<', size_t(m_n - j));
            if (!found)
                return m_n;
            j = qsizetype(static_cast<const char*>(found) - m_s);
            const bool closing = j + 1 < m_n && m_s[j + 1] == '/';
            const qsizetype name = j + (closing ? 2 : 1);
            if (!startsWithNoCase(m_s, m_n, name, "template"))
                continue;
            const qsizetype after = name + 8;
            if (after < m_n && !isBlank(m_s[after]) && m_s[after] != '/' && m_s[after] != '>')
                continue;
            if (closing && --open == 0)
                return afterNext(m_s, m_n, after, '>');
            if (!closing)
                ++open;
        }
        return m_n;
    }

    // A "<" written as text.
    void strayText() {
        m_inHead = false;
        m_model.text(false);
    }

    // Text between tags: any character but NUL (which the parser drops) counts.
    void noteText(qsizetype from, qsizetype to) {
        if (m_inHead && std::any_of(m_s + from, m_s + to, [](char c) { return !isBlank(c); }))
            m_inHead = false;
        bool any = false;
        bool blank = true;
        for (qsizetype k = from; k < to; ++k) {
            const char c = m_s[k];
            if (c == '\0')
                continue;
            any = true;
            if (!isBlank(c)) {
                blank = false;
                break;
            }
        }
        if (any)
            m_model.text(blank);
    }

    // What a start tag that closes a paragraph would have done, for the elements written as spans.
    void closeParagraph() {
        if (!m_model.paragraphInButtonScope())
            return;
        m_out.append("</p>");
        m_model.end(Tag::p, intern("p").id);
    }

    // Applies a start tag to the count unless it would open more than the limit.
    bool admit(Tag tag, int name) {
        if (m_model.depth() + 4 <= m_max) {
            m_model.start(tag, name);
            return true;
        }
        if (!m_model.canShrink(tag))
            return false;
        OpenElements before = m_model;
        m_model.start(tag, name);
        if (m_model.depth() <= m_max)
            return true;
        m_model = std::move(before);
        return false;
    }

    // Writes the end tag of a raw text element whose own end tag starts at i (or that runs to the
    // end of the input); returns where the text goes on.
    qsizetype closeRaw(qsizetype i, const QByteArray& endTag) {
        m_out.append(endTag);
        if (i >= m_n)
            return m_n;
        const TagToken token = readTag(m_s, m_n, i + 2);
        return token.complete ? token.end : m_n;
    }

    qsizetype endTag(qsizetype i) {
        const TagToken token = readTag(m_s, m_n, i + 2);
        if (!token.complete)
            return m_n;
        Name name = intern(token.name);
        if (isOneOf(name.tag, Tag::head, Tag::body, Tag::html, Tag::br))
            m_inHead = false;
        if (name.tag == Tag::frameset && m_dropped[name.id] == 0)
            m_frameset = false;
        if (m_dropped[name.id] > 0) {
            --m_dropped[name.id];
            return token.end;
        }
        if (name.tag == Tag::svg || name.tag == Tag::math) {
            name = intern("span");
            m_out.append("</span>");
        } else {
            // Gumbo takes the form off the stack before it places the text waiting to go into it,
            // which then lands after the form; a comment places the text first.
            if (name.tag == Tag::form)
                m_out.append("<!---->");
            m_out.append(m_s + i, token.end - i);
        }
        m_model.end(name.tag, name.match);
        return token.end;
    }

    static constexpr int unknownToParser = -2;

    // Start tags the parser puts in the head while it is in it (templates are dropped whole).
    static bool keepsHead(Tag t) {
        return isOneOf(t, Tag::html, Tag::head, Tag::base, Tag::basefont, Tag::bgsound, Tag::link,
                       Tag::menuitem, Tag::meta, Tag::title, Tag::noscript, Tag::style, Tag::script,
                       Tag::template_);
    }

    const char* m_s;
    qsizetype m_n;
    int m_max;
    QByteArray m_out;
    OpenElements m_model;
    // The parser is still in the head: nothing has yet made it start the body.
    bool m_inHead = true;
    // A frameset's start tag went through and no end tag since.
    bool m_frameset = false;
    std::unordered_map<std::string, Name> m_names;
    // Start tags dropped at the limit, by name: as many of their end tags go too.
    std::vector<int> m_dropped;
};

} // namespace

QByteArray capHtmlNesting(QByteArrayView html, int maxOpen) {
    return Scanner(html, maxOpen).run();
}

} // namespace app
