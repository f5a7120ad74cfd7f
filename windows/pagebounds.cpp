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
// word in double quotes runs to the next double quote, one in single quotes to the next single
// quote that no backslash escapes, any other ends before a space, '<', '=', '>' or "/>".
qsizetype wordEnd(QStringView html, qsizetype i) {
    const qsizetype n = html.size();
    if (i < n && html[i] == u'"') {
        const qsizetype close = html.indexOf(u'"', i + 1);
        return close < 0 ? n : close + 1;
    }
    if (i < n && html[i] == u'\'') {
        for (qsizetype j = i + 1; j < n; ++j) {
            if (html[j] == u'\'' && (j == i + 1 || html[j - 1] != u'\\'))
                return j + 1;
        }
        return n;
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

qsizetype spacesEnd(QStringView html, qsizetype i) {
    while (i < html.size() && isSpace(html[i]))
        ++i;
    return i;
}

// The character an entity's name (what stands between '&' and ';') stands for, as the page's
// reader resolves it, as far as a length or a name can be made of it: numbers exactly, the named
// spaces as spaces, any other name as a character that is neither. Null when it stands for nothing
// and the '&' is kept as written.
QChar entityChar(QStringView name) {
    if (name.size() > 1 && name[0] == u'#') {
        QStringView digits = name.sliced(1);
        int base = 10;
        if (digits.startsWith(u'x', Qt::CaseInsensitive)) {
            digits = digits.sliced(1);
            base = 16;
        }
        bool ok = false;
        const uint code = digits.toUInt(&ok, base);
        if (!ok)
            return {};
        // 0x80 to 0x9F stand for the characters Windows-1252 has there, none of them a space.
        if (code >= 0x10000 || (code >= 0x80 && code < 0xA0) || QChar::isSurrogate(code))
            return QChar(QChar::ReplacementCharacter);
        return QChar(char16_t(code));
    }
    if (name == u"nbsp")
        return QChar(0x00A0);
    if (name == u"ensp" || name == u"emsp" || name == u"thinsp")
        return QChar(0x2002);
    return name.isEmpty() ? QChar() : QChar(QChar::ReplacementCharacter);
}

// A tag's word as the page's reader takes it: without its quotes, its entities resolved (not in
// single quotes).
QString wordText(QStringView word) {
    if (word.isEmpty())
        return {};
    const QChar quote = word[0];
    if (quote == u'"' || quote == u'\'') {
        word = word.sliced(1);
        if (!word.isEmpty() && word.back() == quote)
            word.chop(1);
        if (quote == u'\'')
            return word.toString();
    }
    QString text;
    const qsizetype n = word.size();
    for (qsizetype i = 0; i < n;) {
        if (word[i] != u'&') {
            text += word[i++];
            continue;
        }
        // Up to nine characters to a ';', without a space.
        qsizetype end = i + 1;
        while (end < n && end - i <= 9 && word[end] != u';' && !isSpace(word[end]))
            ++end;
        const bool closed = end < n && end - i <= 9 && word[end] == u';';
        const QChar c = closed ? entityChar(word.sliced(i + 1, end - i - 1)) : QChar();
        if (c.isNull()) {
            text += word[i++];
            continue;
        }
        text += c;
        i = end + 1;
    }
    return text;
}

// Reads the attributes of a tag from i, as the page's reader does, calling `attribute` with the
// name's and the value's words (the value empty when there is none); returns where the reading
// stopped.
template <typename Attribute>
qsizetype readAttributes(QStringView html, qsizetype i, Attribute attribute) {
    const qsizetype n = html.size();
    for (;;) {
        i = spacesEnd(html, i);
        if (i >= n || html[i] == u'>' || html[i] == u'/')
            return i;
        const qsizetype key = i;
        i = wordEnd(html, i);
        // No name here, or an empty one in quotes: the rest of the tag is skipped.
        if (i == key || (i - key == 2 && (html[key] == u'"' || html[key] == u'\'')))
            return i;
        const QStringView name = html.sliced(key, i - key);
        i = spacesEnd(html, i);
        qsizetype value = i;
        if (i < n && html[i] == u'=') {
            value = spacesEnd(html, i + 1);
            i = wordEnd(html, value);
        }
        attribute(name, html.sliced(value, i - value));
    }
}

// One past the end of the tag that starts at lt, as the page's reader finds it: its name and
// attributes are read word by word (a quoted value may hold a '>'); where they stop, the tag runs
// to the next '>', quotes or not.
qsizetype tagEnd(QStringView html, qsizetype lt) {
    const qsizetype n = html.size();
    qsizetype i = spacesEnd(html, lt + 1);
    if (html.sliced(i).startsWith(u"!--")) {
        const qsizetype close = html.indexOf(QLatin1String("-->"), i + 3);
        return close < 0 ? n : close + 3;
    }
    const bool plain = i < n && (html[i] == u'!' || html[i] == u'?' || html[i] == u'/');
    if (i < n && html[i] == u'/')
        i = wordEnd(html, i + 1); // a closing tag: its name, then to the '>'
    if (!plain) {
        i = wordEnd(html, i); // the element's name
        // Attributes follow the name only after a space.
        if (i < n && isSpace(html[i]))
            i = readAttributes(html, i, [](QStringView, QStringView) {});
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
    qsizetype i = spacesEnd(tag, 1);
    if (i < n && tag[i] == u'/')
        return tag.toString(); // a closing tag gives no lengths
    i = wordEnd(tag, i);
    if (i >= n || !isSpace(tag[i]))
        return tag.toString(); // the page's reader takes no attributes without a space
    QString out;
    qsizetype copied = 0;
    readAttributes(tag, i, [&](QStringView nameWord, QStringView valueWord) {
        if (valueWord.isEmpty())
            return;
        const QString name = wordText(nameWord);
        int limit = 0; // a number's bound; none for a style, whose lengths are bound each
        if (named(name, {"width", "height", "cellpadding", "cellspacing", "border", "hspace",
                         "vspace", "marginwidth", "marginheight"}))
            limit = kMaxLength;
        else if (named(name, {"colspan", "rowspan"}))
            limit = kMaxSpan;
        else if (named(name, {"size"}))
            limit = 7;
        else if (!named(name, {"style"}))
            return; // no length: its value is not read
        const QString value = wordText(valueWord);
        const QString bounded = limit > 0 ? boundNumber(value, limit) : boundStyleLengths(value);
        if (bounded == value)
            return;
        // Written anew in double quotes, read back as it is meant.
        const qsizetype start = valueWord.data() - tag.data();
        out += tag.sliced(copied, start - copied);
        out += u'"';
        out += bounded.toHtmlEscaped();
        out += u'"';
        copied = start + valueWord.size();
    });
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
        // The element's name as the page's reader reads it: its first word, entities and all; a
        // closing tag's right after its '/'.
        qsizetype p = spacesEnd(written, 1);
        const bool closing = p < written.size() && written[p] == QLatin1Char('/');
        if (closing)
            ++p;
        const qsizetype e = wordEnd(written, p);
        QString element = wordText(written.sliced(p, e - p));
        if (closing)
            element = element.trimmed();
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
