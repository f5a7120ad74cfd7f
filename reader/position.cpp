#include "reader/position.h"

#include <algorithm>
#include <limits>

namespace ortavina::reader {
namespace {

bool isTerminator(QChar c) {
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u2026';
}

// Closing quotes and brackets that may follow the end of a sentence.
bool isCloser(QChar c) {
    return c == u'"' || c == u'\'' || c == u')' || c == u']' || c == u'\u00BB' || c == u'\u201D' ||
           c == u'\u2019' || c == u'\u201C';
}

bool isBlank(QChar c) {
    return c.isSpace();
}

qsizetype clampIndex(qint64 value, qsizetype length) {
    return static_cast<qsizetype>(std::clamp<qint64>(value, 0, length));
}

// A "." after a lone letter is an initial or an abbreviation ("А. С. Пушкин", "т. е."), not the
// end of a sentence.
bool isInitial(QStringView text, qsizetype dot) {
    return dot >= 1 && text[dot - 1].isLetter() && (dot == 1 || !text[dot - 2].isLetterOrNumber());
}

} // namespace

PositionArgument parsePositionArgument(QStringView argument) {
    PositionArgument result;
    const qsizetype percent = argument.indexOf(u'%');
    if (percent < 0)
        return result;
    bool perMilleOk = false;
    bool lengthOk = false;
    const qlonglong perMille = argument.first(percent).trimmed().toLongLong(&perMilleOk);
    const qlonglong length = argument.sliced(percent + 1).trimmed().toLongLong(&lengthOk);
    if (!perMilleOk || !lengthOk)
        return result;
    result.perMille = static_cast<int>(std::clamp<qlonglong>(perMille, 0, 1000));
    result.lengthMs = length;
    result.valid = true;
    return result;
}

qsizetype charAtPerMille(qsizetype textLength, int perMille) {
    if (textLength <= 0)
        return 0;
    const qint64 pm = std::clamp(perMille, 0, 1000);
    return clampIndex(static_cast<qint64>(textLength) * pm / 1000, textLength);
}

qsizetype charAtPlayback(qsizetype textLength, qint64 position, qint64 length) {
    if (textLength <= 0 || length <= 0)
        return 0;
    const qint64 pos = std::clamp<qint64>(position, 0, length);
    // In floating point: microsecond lengths times a few million characters overflow 64 bits.
    const double share = static_cast<double>(pos) / static_cast<double>(length);
    return clampIndex(static_cast<qint64>(share * static_cast<double>(textLength)), textLength);
}

bool sentenceEndsAfter(QStringView text, qsizetype i) {
    const qsizetype n = text.size();
    if (i < 0 || i >= n)
        return false;
    const QChar c = text[i];
    const bool nextIsBreak = i + 1 >= n || isBlank(text[i + 1]);
    if (c == u'\n') {
        // A blank line always ends a paragraph; a line break ends a sentence unless the next
        // line carries it on in lower case (a hard-wrapped paragraph).
        qsizetype j = i + 1;
        while (j < n && isBlank(text[j]) && text[j] != u'\n')
            ++j;
        return j >= n || text[j] == u'\n' || !text[j].isLower();
    }
    if (!nextIsBreak)
        return false;
    if (isTerminator(c))
        return !(c == u'.' && isInitial(text, i));
    if (isCloser(c)) {
        qsizetype j = i;
        while (j >= 0 && isCloser(text[j]))
            --j;
        return j >= 0 && isTerminator(text[j]) && !(text[j] == u'.' && isInitial(text, j));
    }
    return false;
}

Passage passageAt(QStringView text, qsizetype index, qsizetype maxLength) {
    const qsizetype n = text.size();
    if (n == 0)
        return {};
    maxLength = std::max<qsizetype>(maxLength, 16);
    index = std::clamp<qsizetype>(index, 0, n - 1);
    // Between two sentences the next one is meant; after the last, the last.
    qsizetype word = index;
    while (word < n && isBlank(text[word]))
        ++word;
    if (word == n) {
        word = index;
        while (word >= 0 && isBlank(text[word]))
            --word;
        if (word < 0)
            return {};
    }
    index = word;
    const qsizetype scan = 4 * maxLength; // a runaway "sentence" is not searched to its ends
    qsizetype start = -1;
    for (qsizetype j = index - 1; j >= 0 && j >= index - scan; --j) {
        if (sentenceEndsAfter(text, j)) {
            start = j + 1;
            break;
        }
    }
    if (start < 0 && index - scan <= 0)
        start = 0;
    qsizetype end = -1;
    for (qsizetype j = index; j < n && j < index + scan; ++j) {
        if (sentenceEndsAfter(text, j)) {
            end = j + 1;
            break;
        }
    }
    if (end < 0 && index + scan >= n)
        end = n;
    if (start >= 0 && end >= 0) {
        while (start < end && isBlank(text[start]))
            ++start;
        while (end > start && isBlank(text[end - 1]))
            --end;
        if (end - start <= maxLength)
            return {start, end};
    }
    // Too long, or no end in reach: a stretch around index, cut at blanks where there are some.
    qsizetype from = std::max<qsizetype>(index - maxLength / 2, start >= 0 ? start : 0);
    qsizetype to = std::min<qsizetype>(from + maxLength, end >= 0 ? end : n);
    from = std::max<qsizetype>(std::min(from, to - maxLength), 0);
    for (qsizetype j = from; j < index && j < from + maxLength / 4; ++j) {
        if (isBlank(text[j])) {
            from = j + 1;
            break;
        }
    }
    for (qsizetype j = to - 1; j > index && j > to - maxLength / 4; --j) {
        if (isBlank(text[j])) {
            to = j;
            break;
        }
    }
    return {from, std::max(from, to)};
}

} // namespace ortavina::reader
