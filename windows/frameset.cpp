/*
 * Reads the frameset of an HTML page into a tree of nodes and works out how many pixels each row
 * or column gets. The parser scans the page once for the few tags that matter and keeps a stack of
 * the framesets still open, adding each new node to the innermost one. Row and column lists stay
 * as text in the tree, because their sizes depend on the space available; the size function takes
 * such a list together with a total.
 */
#include "windows/frameset.h"

#include <QRegularExpression>

#include <numeric>

namespace ortavina {

namespace {

// Returns the first attribute of that name, in any letter case, without its quotes and outer
// spaces. A missing attribute and an empty one both come back empty.
QString attribute(const QString& attributes, const QString& name) {
    static const QRegularExpression attributeRe(
        QStringLiteral(R"(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*=\s*("[^"]*"|'[^']*'|[^\s"'>]+))"));
    auto it = attributeRe.globalMatch(attributes);
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.captured(1).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QString value = match.captured(2);
        // An unquoted match cannot contain a quote, so a value that starts with one also ends with
        // one.
        if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

QStringList sizeList(const QString& value) {
    QStringList specs;
    // "50%,,*" gives two sizes, but a part made only of spaces stays as an empty string, which
    // frameSizes() takes as "*".
    for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        specs << part.trimmed();
    return specs;
}

} // namespace

std::optional<FrameNode> parseFrameset(const QString& html) {
    if (!html.contains(QLatin1String("<frameset"), Qt::CaseInsensitive))
        return std::nullopt;
    // The comment alternative swallows a whole comment, over several lines if need be, so tags
    // inside it are not seen.
    static const QRegularExpression tagRe(
        QStringLiteral(R"(<!--.*?-->|<(/?)(frameset|frame|noframes|body)\b([^>]*)>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    std::optional<FrameNode> root;
    std::vector<FrameNode*> open; // the framesets being filled, innermost last
    int ignoredDepth = 0;         // framesets nested too deep, skipped with their frames
    bool inNoFrames = false;
    auto it = tagRe.globalMatch(html);
    while (it.hasNext()) {
        const auto tag = it.next();
        if (tag.capturedLength(2) == 0)
            continue; // a comment
        const QString name = tag.captured(2).toLower();
        const bool closing = tag.capturedLength(1) > 0;
        if (name == QLatin1String("noframes")) {
            inNoFrames = !closing;
            continue;
        }
        // Skipping here also keeps a body inside noframes from making the page look like an
        // ordinary one.
        if (inNoFrames)
            continue;
        if (name == QLatin1String("body")) {
            if (!root)
                return std::nullopt; // the body comes first: an ordinary page
            continue;
        }
        if (name == QLatin1String("frameset") && closing) {
            if (ignoredDepth > 0)
                --ignoredDepth;
            else if (!open.empty())
                open.pop_back();
            if (open.empty() && root)
                break;
            continue;
        }
        if (ignoredDepth > 0 || (root && open.empty()))
            continue;
        if (name == QLatin1String("frameset")) {
            if (int(open.size()) >= kMaxFramesetDepth) {
                ++ignoredDepth;
                open.back()->children.push_back(FrameNode{}); // its place stays, empty
                continue;
            }
            FrameNode node;
            node.isFrameset = true;
            node.rows = sizeList(attribute(tag.captured(3), QStringLiteral("rows")));
            node.cols = sizeList(attribute(tag.captured(3), QStringLiteral("cols")));
            if (!root) {
                root = std::move(node);
                open.push_back(&*root);
            } else {
                open.back()->children.push_back(std::move(node));
                // The pointers on the stack stay valid because only the innermost frameset's
                // children grow, and none of those is open at that moment.
                open.push_back(&open.back()->children.back());
            }
        } else if (name == QLatin1String("frame") && !closing && !open.empty()) {
            FrameNode frame;
            frame.src = attribute(tag.captured(3), QStringLiteral("src"));
            frame.name = attribute(tag.captured(3), QStringLiteral("name"));
            if (frame.name.isEmpty())
                frame.name = attribute(tag.captured(3), QStringLiteral("title"));
            open.back()->children.push_back(std::move(frame));
        }
    }
    return root;
}

// Plain numbers are pixels, percentages are parts of `total`, and starred values share what is
// left by weight.
QList<int> frameSizes(const QStringList& specs, int total) {
    const qsizetype n = specs.size();
    QList<double> fixed(n, 0.0);
    QList<double> weight(n, 0.0);
    static const QRegularExpression numberRe(QStringLiteral(R"(^\s*(\d*(?:\.\d+)?)\s*([%*]?))"));
    for (qsizetype i = 0; i < n; ++i) {
        const auto match = numberRe.match(specs[i]);
        const QString digits = match.captured(1);
        const QString unit = match.captured(2);
        const double value = digits.isEmpty() ? -1.0 : digits.toDouble();
        if (unit == QLatin1String("%") && value >= 0)
            fixed[i] = total * value / 100.0;
        else if (unit == QLatin1String("*") || value < 0)
            weight[i] = value < 0 ? 1.0 : value; // "*", "2*", or nonsense taken as "*"
        else
            fixed[i] = value;
    }
    const double fixedSum = std::accumulate(fixed.begin(), fixed.end(), 0.0);
    const double weightSum = std::accumulate(weight.begin(), weight.end(), 0.0);
    QList<double> sizes(n, 0.0);
    if (weightSum > 0) {
        // Fixed sizes come first and shrink if they exceed the total. With 400 pixels, "100,*,2*"
        // gives 100, 100, 200, while "300,300,*" gives 200, 200, 0.
        const double scale = fixedSum > total ? total / fixedSum : 1.0;
        const double rest = std::max(0.0, total - fixedSum * scale);
        for (qsizetype i = 0; i < n; ++i)
            sizes[i] = fixed[i] * scale + rest * weight[i] / weightSum;
    } else if (fixedSum > 0) {
        // With nothing to take up the slack, fixed sizes stretch or shrink in proportion:
        // "25%,25%" of 400 gives 200 and 200.
        for (qsizetype i = 0; i < n; ++i)
            sizes[i] = fixed[i] * total / fixedSum;
    } else {
        for (qsizetype i = 0; i < n; ++i)
            sizes[i] = n > 0 ? double(total) / double(n) : 0.0;
    }
    // Whole pixels that add up to the total: each edge rounded, not each size.
    QList<int> result;
    // Three equal parts of 100 have edges at 33.3, 66.7 and 100, so the sizes are 33, 34 and 33;
    // rounding each size would lose a pixel.
    double edge = 0;
    int previous = 0;
    for (qsizetype i = 0; i < n; ++i) {
        edge += sizes[i];
        const int rounded = int(edge + 0.5);
        result << rounded - previous;
        previous = rounded;
    }
    return result;
}

} // namespace ortavina
