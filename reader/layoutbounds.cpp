#include "reader/layoutbounds.h"

#include <algorithm>

namespace ortavina::reader {
namespace {

bool isMark(QChar c) {
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Builds the shown text and its runs as characters are copied, added and dropped.
class Builder {
public:
    explicit Builder(qsizetype size) { out_.shown.reserve(size + size / kLongWord + 16); }
    void copy(qsizetype textIndex, QChar c) {
        if (out_.runs.empty() || !open_) {
            out_.runs.push_back({textIndex, out_.shown.size(), 0});
            open_ = true;
        }
        out_.shown += c;
        ++out_.runs.back().length;
    }
    void add(QChar c) {
        out_.shown += c;
        open_ = false;
    }
    void drop() { open_ = false; }
    ShownText take() { return std::move(out_); }

private:
    ShownText out_;
    bool open_ = false;
};

} // namespace

ShownText boundForLayout(const QString& text) {
    Builder out(text.size());
    int lines = 0;
    qsizetype piece = 0; // characters since the last line end
    qsizetype word = 0;  // characters since the last break opportunity
    int marks = 0;       // combining marks in a row
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (isMark(c)) {
            if (++marks > kMaxMarks) {
                out.drop();
                continue;
            }
        } else {
            marks = 0;
        }
        if (c == QLatin1Char('\n') && ++lines > kMaxLines)
            c = QLatin1Char(' ');
        if (c.isSpace() && c != QLatin1Char('\n') && piece >= kPieceCharacters) {
            c = QLatin1Char('\n'); // a piece ends at a space where it can
        } else if (piece >= kPieceCharacters + kLongWord && !c.isLowSurrogate() && marks == 0) {
            out.add(QLatin1Char('\n'));
            piece = 0;
            word = 0;
        } else if (word >= kLongWord && !c.isSpace() && !c.isLowSurrogate() && marks == 0) {
            out.add(QChar(0x200B));
            word = 0;
            ++piece;
        }
        out.copy(i, c);
        if (c == QLatin1Char('\n')) {
            piece = 0;
            word = 0;
        } else {
            ++piece;
            word = c.isSpace() ? 0 : word + 1;
        }
    }
    ShownText shown = out.take();
    shown.textSize = text.size();
    return shown;
}

namespace {

// Maps a place through the runs from one side (`from`) to the other (`to`): inside a run one for
// one, in a stretch only one side has, to the end of the run before it.
qsizetype mapThrough(const std::vector<ShownText::Run>& runs, qsizetype index,
                     qsizetype ShownText::Run::*from, qsizetype ShownText::Run::*to) {
    auto it =
        std::upper_bound(runs.begin(), runs.end(), index,
                         [from](qsizetype i, const ShownText::Run& r) { return i < r.*from; });
    if (it == runs.begin())
        return std::min<qsizetype>(index, runs.empty() ? 0 : runs.front().*to);
    --it;
    return (*it).*to + std::min(index - (*it).*from, it->length);
}

} // namespace

qsizetype ShownText::toShown(qsizetype textIndex) const {
    return mapThrough(runs, textIndex, &Run::text, &Run::shown);
}

qsizetype ShownText::toText(qsizetype shownIndex) const {
    if (shownIndex >= shown.size())
        return textSize; // the end is the end, whatever was dropped before it
    return mapThrough(runs, shownIndex, &Run::shown, &Run::text);
}

} // namespace ortavina::reader
