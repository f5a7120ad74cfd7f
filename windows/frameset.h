#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ortavina {

// A frameset page's layout: a frameset divides its space into rows or columns (a grid when it
// has both), each holding a frame or a nested frameset.
struct FrameNode {
    bool isFrameset = false;
    QStringList rows; // size specifications as written: "120", "30%", "*", "2*"
    QStringList cols;
    std::vector<FrameNode> children;
    QString src;  // a frame's page, as written
    QString name; // a frame's name, else its title: what a screen reader calls it
};

// Framesets nested deeper than this are left empty.
inline constexpr int kMaxFramesetDepth = 8;

// The page's outermost frameset, or nothing when the page is an ordinary one (it has a body
// before any frameset, or no frameset at all). The content of <noframes> is ignored.
std::optional<FrameNode> parseFrameset(const QString& html);

// Pixel sizes for size specifications sharing `total` pixels: fixed pixels and percentages
// first, the rest by the weights of "*" entries; everything scaled when it does not fit, or
// stretched when there is no "*" to take the rest.
QList<int> frameSizes(const QStringList& specs, int total);

} // namespace ortavina
