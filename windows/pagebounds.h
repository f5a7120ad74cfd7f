#pragma once

#include <QString>

namespace ortavina {

// The page's text with its nesting bounded: the layout of nested tables doubles in time with
// each level, and deep lists or blocks cost the same in the end, so a small page could freeze
// the window (style rules are matched along each element's ancestors). Tables deeper than
// kMaxTableDepth, lists deeper than kMaxListDepth, other blocks deeper than kMaxBlockDepth and
// other elements (bold, fonts, ...) deeper than kMaxInlineDepth lose their own tags (a table's rows
// and cells become spaces); their text stays. Past kMaxTableCells cells in all, a page's tables
// take no more cells and no more tables: each cell costs the layout dearly. Past kMaxElements
// elements in all, the rest of the page is its text alone.
QString boundNesting(const QString& html);

inline constexpr int kMaxTableDepth = 4;
inline constexpr int kMaxListDepth = 12;
inline constexpr int kMaxBlockDepth = 32;
inline constexpr int kMaxInlineDepth = 100;
inline constexpr int kMaxTableCells = 1000;
inline constexpr int kMaxElements = 20000;

} // namespace ortavina
