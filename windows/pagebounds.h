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
// elements in all, the rest of the page is its text alone. Past kMaxPictures pictures, the rest
// are left out. The lengths the page gives in its tags and styles are bounded as boundLengths
// bounds them.
QString boundNesting(const QString& html);

// A tag with the lengths it gives bounded before layout: picture, table and cell sizes, spacing,
// borders and margins to kMaxLength pixels (or 100 per cent), cell spans to kMaxSpan, font sizes
// to 7, and the lengths of its style attribute as boundStyleLengths does. Names and values are read
// as the page's reader reads them (quotes, escapes, characters by number); a bounded value is
// written anew in double quotes. A tag within bounds comes back as it was. An endless width makes
// the layout of what follows endless too.
QString boundLengths(QStringView tag);
// Style sheet text with every length bounded: kMaxLength in absolute units, kMaxRelative
// in em, ex and rem, ten times kMaxLength in per cent.
QString boundStyleLengths(QStringView css);

inline constexpr int kMaxTableDepth = 4;
inline constexpr int kMaxListDepth = 12;
inline constexpr int kMaxBlockDepth = 32;
inline constexpr int kMaxInlineDepth = 100;
inline constexpr int kMaxTableCells = 1000;
inline constexpr int kMaxElements = 20000;
inline constexpr int kMaxPictures = 1000;
inline constexpr int kMaxLength = 4000;
inline constexpr int kMaxRelative = 100;
inline constexpr int kMaxSpan = 100;

} // namespace ortavina
