#pragma once

#include <QString>

#include <vector>

namespace ortavina::reader {

// The text as the window lays it out. Laying out costs far more than the characters' count for
// some texts: a long word is broken quadratically, a long paragraph is shaped whole, a pile of
// combining marks is one cluster shaped again and again, and every line is a block of its own.
// So a word gets a break opportunity (U+200B) every kLongWord characters, a paragraph is cut
// into pieces of about kPieceCharacters (at a space when there is one), a base character keeps
// at most kMaxMarks combining marks, and past kMaxLines line ends the rest join their lines with
// a space. Ordinary prose comes through unchanged.
struct ShownText {
    QString shown;
    // Positions map both ways; a place in what was dropped or added maps to where it was.
    qsizetype toShown(qsizetype textIndex) const;
    qsizetype toText(qsizetype shownIndex) const;

    // Runs copied one for one, in order; what lies between them was added or dropped.
    struct Run {
        qsizetype text;
        qsizetype shown;
        qsizetype length;
    };
    std::vector<Run> runs;
    qsizetype textSize = 0;
};

ShownText boundForLayout(const QString& text);

inline constexpr int kLongWord = 100;
inline constexpr int kPieceCharacters = 4000;
inline constexpr int kMaxMarks = 8;
inline constexpr int kMaxLines = 50000;

} // namespace ortavina::reader
