#include "windows/pagebounds.h"

#include <algorithm>
#include <array>

namespace ortavina {
namespace {

enum Kind { Table, List, Block, Inline, TablePart, ListItem, Other };

Kind kindOf(QStringView name) {
    const auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    if (is({"table"}))
        return Table;
    if (is({"ul", "ol", "dl", "menu", "dir"}))
        return List;
    if (is({"div", "blockquote", "center", "pre", "form", "fieldset", "address", "body", "html"}))
        return Block;
    if (is({"tr", "td", "th", "tbody", "thead", "tfoot", "caption", "col", "colgroup"}))
        return TablePart;
    if (is({"li", "dt", "dd"}))
        return ListItem;
    // Tags that never nest: empty ones, ones whose end is implied, links, comments.
    if (name.isEmpty() ||
        is({"a",       "p",     "br",     "img",   "hr",       "meta",     "link",
            "input",   "area",  "base",   "col",   "embed",    "param",    "source",
            "track",   "wbr",   "frame",  "head",  "option",   "optgroup", "basefont",
            "isindex", "style", "script", "title", "frameset", "noframes"}))
        return Other;
    return Inline;
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// As the page's reader takes spaces between a tag's words.
bool isSpace(QChar c) {
    return c.isSpace();
}

bool named(QStringView name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The whole part of a run of digits, saturated well above every bound.
qint64 wholeOf(QStringView digits) {
    qint64 value = 0;
    for (const QChar c : digits)
        value = std::min<qint64>(value * 10 + (c.unicode() - u'0'), 1'000'000'000);
    return value;
}

// The number at the start of an attribute's value, within `limit` (a length in per cent within
// 100); the value as it was when it is.
QString boundNumber(QStringView value, int limit) {
    qsizetype i = 0;
    while (i < value.size() && isSpace(value[i]))
        ++i;
    if (i < value.size() && (value[i] == u'+' || value[i] == u'-'))
        ++i;
    const qsizetype start = i;
    while (i < value.size() && isDigit(value[i]))
        ++i;
    const qsizetype whole = i;
    if (i < value.size() && value[i] == u'.') {
        ++i;
        while (i < value.size() && isDigit(value[i]))
            ++i;
    }
    if (whole == start)
        return value.toString();
    if (limit == kMaxLength && i < value.size() && value[i] == u'%')
        limit = 100;
    if (wholeOf(value.sliced(start, whole - start)) < limit)
        return value.toString();
    return value.first(start).toString() + QString::number(limit) + value.sliced(i).toString();
}

// One past the end of the word that starts at i, as the page's reader reads the words of a tag: a
// word in quotes runs to its closing quote, any other ends before a space, '<', '=', '>' or "/>".
qsizetype wordEnd(const QString& html, qsizetype i) {
    const qsizetype n = html.size();
    if (i < n && (html[i] == u'"' || html[i] == u'\'')) {
        const qsizetype close = html.indexOf(html[i], i + 1);
        return close < 0 ? n : close + 1;
    }
    while (i < n) {
        const QChar c = html[i];
        if (c == u'>' || c == u'<' || c == u'=' || isSpace(c) ||
            (c == u'/' && i + 1 < n && html[i + 1] == u'>'))
            break;
        ++i;
    }
    return i;
}

qsizetype spacesEnd(const QString& html, qsizetype i) {
    while (i < html.size() && isSpace(html[i]))
        ++i;
    return i;
}

// One past the end of the tag that starts at lt, as the page's reader finds it: its name and
// attributes are read word by word (a quoted value may hold a '>'); where they stop, the tag runs
// to the next '>', quotes or not.
qsizetype tagEnd(const QString& html, qsizetype lt) {
    const qsizetype n = html.size();
    qsizetype i = spacesEnd(html, lt + 1);
    if (QStringView(html).sliced(i).startsWith(u"!--")) {
        const qsizetype close = html.indexOf(QLatin1String("-->"), i + 3);
        return close < 0 ? n : close + 3;
    }
    const bool plain = i < n && (html[i] == u'!' || html[i] == u'?' || html[i] == u'/');
    if (i < n && html[i] == u'/')
        i = wordEnd(html, i + 1); // a closing tag: its name, then to the '>'
    if (!plain) {
        i = wordEnd(html, i); // the element's name
        for (;;) {
            i = spacesEnd(html, i);
            if (i >= n || html[i] == u'>' || html[i] == u'/')
                break;
            const qsizetype key = i;
            i = wordEnd(html, i);
            // No name here, or an empty one in quotes: the rest of the tag is skipped.
            if (i == key || (i - key == 2 && (html[key] == u'"' || html[key] == u'\'')))
                break;
            i = spacesEnd(html, i);
            if (i < n && html[i] == u'=')
                i = wordEnd(html, spacesEnd(html, i + 1));
        }
    }
    const qsizetype gt = html.indexOf(QLatin1Char('>'), i);
    return gt < 0 ? n : gt + 1;
}

struct Level {
    int open = 0;    // kept open tags
    int dropped = 0; // dropped open tags still awaiting their end
};

} // namespace

QString boundStyleLengths(QStringView css) {
    QString out;
    qsizetype copied = 0;
    const qsizetype n = css.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = css[i];
        if (c == u'"' || c == u'\'') { // a string: a font's name, an address
            const qsizetype end = css.indexOf(c, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c == u'#' || c == u'_' || c == u'\\' || c.isLetter()) {
            // A name, a colour: its digits are no number.
            ++i;
            while (i < n && (css[i].isLetterOrNumber() || css[i] == u'-' || css[i] == u'_'))
                ++i;
        } else if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(css[i + 1]))) {
            const qsizetype start = i;
            while (i < n && isDigit(css[i]))
                ++i;
            const qsizetype whole = i;
            if (i < n && css[i] == u'.') {
                ++i;
                while (i < n && isDigit(css[i]))
                    ++i;
            }
            const qsizetype number = i;
            while (i < n && (css[i].isLetter() || css[i] == u'%'))
                ++i;
            const QStringView unit = css.sliced(number, i - number);
            const int limit = unit == u"%"                             ? 10 * kMaxLength
                              : named(unit, {"em", "ex", "rem", "ch"}) ? kMaxRelative
                                                                       : kMaxLength;
            if (wholeOf(css.sliced(start, whole - start)) >= limit) {
                out += css.sliced(copied, start - copied);
                out += QString::number(limit);
                copied = number;
            }
        } else {
            ++i;
        }
    }
    if (copied == 0)
        return css.toString();
    out += css.sliced(copied);
    return out;
}

QString boundLengths(QStringView tag) {
    const qsizetype n = tag.size();
    qsizetype i = 1;
    while (i < n && (tag[i].isLetterOrNumber() || tag[i] == u'-' || tag[i] == u':'))
        ++i;
    QString out;
    qsizetype copied = 0;
    while (i < n) {
        while (i < n && (isSpace(tag[i]) || tag[i] == u'/'))
            ++i;
        if (i >= n || tag[i] == u'>')
            break;
        const qsizetype nameStart = i;
        if (tag[i] == u'"' || tag[i] == u'\'') { // a name in quotes, read whole as the page's is
            const qsizetype close = tag.indexOf(tag[i], i + 1);
            i = close < 0 ? n : close + 1;
        }
        while (i < n && !isSpace(tag[i]) && tag[i] != u'=' && tag[i] != u'>')
            ++i;
        const QStringView name = tag.sliced(nameStart, i - nameStart);
        while (i < n && isSpace(tag[i]))
            ++i;
        if (i >= n || tag[i] != u'=')
            continue;
        ++i;
        while (i < n && isSpace(tag[i]))
            ++i;
        qsizetype start = i;
        qsizetype end = i;
        if (i < n && (tag[i] == u'"' || tag[i] == u'\'')) {
            start = i + 1;
            end = tag.indexOf(tag[i], start);
            end = end < 0 ? n : end;
            i = std::min(n, end + 1);
        } else {
            while (i < n && !isSpace(tag[i]) && tag[i] != u'>')
                ++i;
            end = i;
        }
        const QStringView value = tag.sliced(start, end - start);
        QString bounded;
        if (named(name, {"width", "height", "cellpadding", "cellspacing", "border", "hspace",
                         "vspace", "marginwidth", "marginheight"}))
            bounded = boundNumber(value, kMaxLength);
        else if (named(name, {"colspan", "rowspan"}))
            bounded = boundNumber(value, kMaxSpan);
        else if (named(name, {"size"}))
            bounded = boundNumber(value, 7);
        else if (named(name, {"style"}))
            bounded = boundStyleLengths(value);
        else
            continue;
        if (bounded == value)
            continue;
        out += tag.sliced(copied, start - copied);
        out += bounded;
        copied = end;
    }
    if (copied == 0)
        return tag.toString();
    out += tag.sliced(copied);
    return out;
}

QString boundNesting(const QString& html) {
    constexpr std::array<int, 4> limits = {kMaxTableDepth, kMaxListDepth, kMaxBlockDepth,
                                           kMaxInlineDepth};
    std::array<Level, 4> levels{};
    int cells = 0;
    bool tablesFull = false;
    int elements = 0;
    int pictures = 0;
    bool inStyle = false; // the text is a style sheet
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        const QStringView text = QStringView(html).sliced(i, (lt < 0 ? n : lt) - i);
        if (inStyle)
            out += boundStyleLengths(text);
        else
            out += text;
        if (lt < 0)
            break;
        const qsizetype gt = tagEnd(html, lt);
        const QStringView written = QStringView(html).sliced(lt, gt - lt);
        i = gt;
        qsizetype p = 1;
        while (p < written.size() && isSpace(written[p]))
            ++p;
        const bool closing = p < written.size() && written[p] == QLatin1Char('/');
        if (closing)
            ++p;
        while (p < written.size() && isSpace(written[p]))
            ++p;
        qsizetype e = p;
        while (e < written.size() && written[e].isLetterOrNumber())
            ++e;
        const QStringView element = written.sliced(p, e - p);
        const Kind kind = kindOf(element);
        // Every picture laid out costs the layout dearly, even one that shows nothing: past the
        // page's share, the rest are left out.
        if (!closing && named(element, {"img"}) && ++pictures > kMaxPictures) {
            out += u' ';
            continue;
        }
        const QString bounded = closing ? written.toString() : boundLengths(written);
        const QStringView tag = bounded;
        // Every element costs the layout; past the page's share, new ones are text.
        const bool spent = !closing && e > p && ++elements > kMaxElements;
        if (spent && (kind == TablePart || kind == ListItem || kind == Other)) {
            out += u' ';
            continue;
        }
        if (kind == TablePart || kind == ListItem) {
            // The rows, cells and items of a table or list that lost its tags are plain text;
            // so are all cells past the page's share.
            const QStringView name = element;
            const bool cell = !closing && (name.compare(u"td", Qt::CaseInsensitive) == 0 ||
                                           name.compare(u"th", Qt::CaseInsensitive) == 0);
            if (cell && ++cells > kMaxTableCells)
                tablesFull = true;
            const Level& owner = levels[kind == TablePart ? Table : List];
            const bool plain = owner.dropped > 0 || (kind == TablePart && tablesFull);
            out += plain ? QStringView(u" ") : tag;
            continue;
        }
        if (kind == Other) {
            if (named(element, {"style"}))
                inStyle = !closing;
            out += tag;
            continue;
        }
        Level& level = levels[kind];
        if (closing) {
            // The dropped ones are the innermost: their ends come first.
            if (level.dropped > 0) {
                --level.dropped;
                continue;
            }
            level.open = std::max(0, level.open - 1);
        } else if (tag.endsWith(u"/>")) {
            // Opens and closes at once: nothing nests.
        } else if (spent || level.open >= limits[kind] || level.dropped > 0 ||
                   (kind == Table && tablesFull)) {
            ++level.dropped;
            continue;
        } else {
            ++level.open;
        }
        out += tag;
    }
    return out;
}

} // namespace ortavina
