/*
 * Checks that book text decodes to the same characters from UTF-8 and from Windows-1251, and which
 * byte sequences count as valid UTF-8.
 */
#include "platform/textcodec.h"

#include <gtest/gtest.h>

using namespace ortavina;

TEST(TextCodec, BookTextIsUtf8WhereValidElseWindows1251) {
    const QString russian = QStringLiteral("Ёлка и ёж: «Привет»");
    EXPECT_EQ(decodeBookText(russian.toUtf8()), russian);
    EXPECT_EQ(decodeBookText(encodeCp1251(russian)), russian);
    // Windows-1251 has one byte for each of these characters, the guillemets and Ё included, so
    // equal sizes show that none was dropped or spelled out.
    EXPECT_EQ(encodeCp1251(russian).size(), russian.size());
    EXPECT_EQ(decodeBookText("plain ascii"), QStringLiteral("plain ascii"));
}

TEST(TextCodec, RejectsMalformedUtf8) {
    struct Case {
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {QByteArray("\xD0\x9F"), true},          // П
        {QByteArray("\xD0"), false},             // cut short
        {QByteArray("\xC0\xAF"), false},         // overlong
        {QByteArray("\xED\xA0\x80"), false},     // surrogate
        {QByteArray("\xF4\x90\x80\x80"), false}, // past U+10FFFF
        {QByteArray("\xF0\x9F\x98\x80"), true},  // emoji
        {QByteArray("\xCF\xF0\xE8"), false},     // "При" in Windows-1251
    };
    // A failing row is named by its bytes in hex, since most of them do not print.
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().constData();
}
