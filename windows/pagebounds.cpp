#include "windows/pagebounds.h"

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

struct Level {
    int open = 0;    // kept open tags
    int dropped = 0; // dropped open tags still awaiting their end
};

} // namespace

QString boundNesting(const QString& html) {
    constexpr std::array<int, 4> limits = {kMaxTableDepth, kMaxListDepth, kMaxBlockDepth,
                                           kMaxInlineDepth};
    std::array<Level, 4> levels{};
    int cells = 0;
    bool tablesFull = false;
    int elements = 0;
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0) {
            out += QStringView(html).sliced(i);
            break;
        }
        out += QStringView(html).sliced(i, lt - i);
        qsizetype gt = html.indexOf(QLatin1Char('>'), lt + 1);
        gt = gt < 0 ? n : gt + 1;
        const QStringView tag = QStringView(html).sliced(lt, gt - lt);
        i = gt;
        qsizetype p = 1;
        const bool closing = p < tag.size() && tag[p] == QLatin1Char('/');
        if (closing)
            ++p;
        qsizetype e = p;
        while (e < tag.size() && tag[e].isLetterOrNumber())
            ++e;
        const Kind kind = kindOf(tag.sliced(p, e - p));
        // Every element costs the layout; past the page's share, new ones are text.
        const bool spent = !closing && e > p && ++elements > kMaxElements;
        if (spent && (kind == TablePart || kind == ListItem || kind == Other)) {
            out += u' ';
            continue;
        }
        if (kind == TablePart || kind == ListItem) {
            // The rows, cells and items of a table or list that lost its tags are plain text;
            // so are all cells past the page's share.
            const QStringView name = tag.sliced(p, e - p);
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
