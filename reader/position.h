#pragma once

#include <QString>

namespace ortavina::reader {

// The player's second argument, "per-mille%length": where the listener is, in thousandths of
// the fragment, and the fragment's length in milliseconds.
struct PositionArgument {
    int perMille = 0;    // always within 0..1000
    qint64 lengthMs = 0; // 0 or less: unknown
    bool valid = false;  // false: the argument was malformed and both values are 0
};
PositionArgument parsePositionArgument(QStringView argument);

// The character a proportion of the text falls on, within 0..textLength.
qsizetype charAtPerMille(qsizetype textLength, int perMille);
qsizetype charAtPlayback(qsizetype textLength, qint64 position, qint64 length);

// A stretch of the text, [start, end).
struct Passage {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const Passage&) const = default;
    bool empty() const { return end <= start; }
};

// Whether a sentence ends right after character i of text.
bool sentenceEndsAfter(QStringView text, qsizetype i);

// The sentence around character index, without the blanks around it; a stretch of at most
// maxLength characters around index, broken at blanks, when the sentence is longer (a text
// without punctuation, or not a text at all).
Passage passageAt(QStringView text, qsizetype index, qsizetype maxLength = 600);

} // namespace ortavina::reader
