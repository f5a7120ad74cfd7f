/*
 * Checks how frameset HTML becomes a tree of nodes and how size specifications become pixels. The
 * table of layouts flattens each parsed tree into one line of text with a recursive helper, so a
 * whole layout is compared as a single string. The nesting test walks the tree itself, and the
 * size test needs no tree, only lists of specifications and a total.
 */
#include "windows/frameset.h"

#include <gtest/gtest.h>

using namespace ortavina;

namespace {

// The layout in a short form: "cols(30%,*)[menu.htm|rows(*,*)[a.htm|b.htm]]".
QString shape(const FrameNode& node) {
    // A leaf ends the recursion and shows only its source, so a frame with no source appears as an
    // empty place between the bars.
    if (!node.isFrameset)
        return node.src;
    QString text;
    if (!node.rows.isEmpty())
        text += "rows(" + node.rows.join(',') + ")";
    if (!node.cols.isEmpty())
        text += "cols(" + node.cols.join(',') + ")";
    QStringList parts;
    for (const FrameNode& child : node.children)
        parts << shape(child);
    return text + "[" + parts.join('|') + "]";
}

} // namespace

TEST(Frameset, ParsesTheLayoutsBooksUse) {
    const struct {
        const char* name;
        QString html;
        QString shape; // empty: an ordinary page
    } cases[] = {
        {"two columns",
         R"(<html><head><title>x</title></head><frameset cols="40%,60%">
            <frame name="menu" src="menu.htm"><frame name=about src='about.htm'></frameset>)",
         "cols(40%,60%)[menu.htm|about.htm]"},
        {"nested, upper case, backslash source",
         R"(<FRAMESET ROWS="80,*"><FRAME SRC="top.htm">
            <FRAMESET COLS="*,2*"><FRAME SRC="pages\left.htm"><FRAME SRC="right.htm"></FRAMESET>
            </FRAMESET>)",
         "rows(80,*)[top.htm|cols(*,2*)[pages\\left.htm|right.htm]]"},
        {"no frames ignored when frames exist",
         R"(<frameset cols="*,*"><frame src="a.htm"><noframes><body><frame src="no.htm">
            </body></noframes><frame src="b.htm"></frameset>)",
         "cols(*,*)[a.htm|b.htm]"},
        {"commented-out frame", R"(<frameset rows="*"><!-- <frame src="old.htm"> -->
            <frame src="new.htm"></frameset>)",
         "rows(*)[new.htm]"},
        {"a grid", R"(<frameset rows="*,*" cols="*,*"><frame src=1><frame src=2><frame src=3>
            </frameset>)",
         "rows(*,*)cols(*,*)[1|2|3]"},
        {"ordinary page", "<html><body><p>Text</p></body></html>", ""},
        {"body before a frameset", R"(<body><frameset cols="*"><frame src="a.htm"></frameset>)",
         ""},
        {"the word in text only", "<body>use &lt;frameset&gt; tags</body>", ""},
        {"never closed", R"(<frameset cols="*,*"><frame src="a.htm">)", "cols(*,*)[a.htm]"},
    };
    for (const auto& c : cases) {
        // A page without a frameset yields no tree and is mapped to an empty string; a parsed
        // frameset gives at least the brackets, so the two cannot be confused.
        const auto parsed = parseFrameset(c.html);
        EXPECT_EQ(parsed ? shape(*parsed) : QString(), c.shape) << c.name;
    }
}

TEST(Frameset, NestingFiftyDeepStopsAtTheLimitWithAnEmptyPlace) {
    QString html;
    // Each level holds one plain frame and then the next level, so the second child leads
    // downward.
    for (int i = 0; i < 50; ++i)
        html += "<frameset rows=\"*,*\"><frame src=\"f" + QString::number(i) + ".htm\">";
    for (int i = 0; i < 50; ++i)
        html += "</frameset>";
    const auto parsed = parseFrameset(html);
    ASSERT_TRUE(parsed);
    int depth = 0;
    const FrameNode* node = &*parsed;
    // At the limit the second child is a plain node, which ends this walk. The file f0.htm belongs
    // to depth 1, hence depth - 1 in the name.
    while (node->isFrameset) {
        ++depth;
        ASSERT_EQ(node->children.size(), 2u);
        EXPECT_EQ(node->children[0].src, "f" + QString::number(depth - 1) + ".htm");
        node = &node->children[1];
    }
    EXPECT_EQ(depth, kMaxFramesetDepth);
    EXPECT_TRUE(node->src.isEmpty());
}

TEST(Frameset, SizesShareTheSpaceAsBrowsersDo) {
    // The expected sizes in each row add up to its total. With weights, 400 less 100 leaves 300
    // for three shares: 100 and 200. The thirds of 100 match rounding the running edges: 33.3,
    // 66.7 and 100 become 33, 67 and 100, so the widths are 33, 34 and 33.
    const struct {
        const char* name;
        QStringList specs;
        int total;
        QList<int> sizes;
    } cases[] = {
        {"percentages", {"40%", "60%"}, 500, {200, 300}},
        {"pixels then the rest", {"100", "*"}, 500, {100, 400}},
        {"weights", {"*", "2*", "100"}, 400, {100, 200, 100}},
        {"percent, pixels and rest", {"10%", "50", "*"}, 1000, {100, 50, 850}},
        {"too much is scaled down", {"300", "300", "*"}, 300, {150, 150, 0}},
        {"too little is stretched", {"100", "100"}, 400, {200, 200}},
        {"nonsense is a star", {"abc", "100"}, 300, {200, 100}},
        {"rounding adds up", {"*", "*", "*"}, 100, {33, 34, 33}},
        {"nothing to share", {"0", "0"}, 90, {45, 45}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameSizes(c.specs, c.total), c.sizes) << c.name;
}
