/*
 * Decoding tries strict UTF-8 first and falls back to Windows-1251, whose table has an entry for
 * every upper byte and so takes whatever the check refuses. For text cut by a length limit, an
 * unfinished last sequence is looked for before that choice is made, since it alone would make the
 * whole text fail the check. Encoding searches the same table backwards.
 */
#include "platform/textcodec.h"

#include <algorithm>
#include <array>

namespace ortavina {
namespace {

// Upper half of Windows-1251 (0x80..0xFF); 0x98 is unassigned.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

} // namespace

bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        // Leads 0xC0 and 0xC1 could only begin overlong forms, and those from 0xF5 up would pass
        // U+10FFFF; they are refused below, as is a continuation byte without a lead.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The whole sequence must fit: with a lead at i = 4, extra = 2 and n = 6, the last byte
        // would lie at 6, past the end.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: 0xD0 0x96 starts as 0x10 and becomes 0x10 << 6
            // | 0x16 = 0x416.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString decodeCp1251(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out.append(c < 0x80 ? QChar(c) : QChar(kCp1251High[c - 0x80]));
    }
    return out;
}

QByteArray encodeCp1251(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        char b = '?';
        for (std::size_t k = 0; k < kCp1251High.size(); ++k) {
            // U+FFFD fills the table's unassigned slot; without the second test it would be
            // written as byte 0x98 instead of '?'.
            if (kCp1251High[k] == u && u != 0xFFFD) {
                b = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.append(b);
    }
    return out;
}

QString decodeBookText(QByteArrayView bytes) {
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return decodeCp1251(bytes);
}

QString decodeCutBookText(QByteArrayView bytes) {
    // A sequence has at most four bytes, so a cut one leaves at most three to look through.
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        // Text ending in 0xE2 0x82 has its lead at back = 2 with length = 3, so both bytes are a
        // cut end; ending in 0xD0 0x96, length = 2 equals back and nothing is missing.
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length <= back)
            break; // the last sequence is whole
        // Windows-1251 letters look like cut leads too: only text that is UTF-8 up to there, with
        // a letter beyond ASCII to show it, loses its cut end.
        const QByteArrayView kept = bytes.first(bytes.size() - back);
        const bool wide = std::any_of(kept.begin(), kept.end(), [](char ch) {
            return static_cast<unsigned char>(ch) >= 0x80;
        });
        if (wide && isValidUtf8(kept))
            return QString::fromUtf8(kept);
        break;
    }
    return decodeBookText(bytes);
}

} // namespace ortavina
