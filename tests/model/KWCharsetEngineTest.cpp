#include "model/KWLanguageHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The generated subtitle fixtures hold the same cues converted with iconv; uchardet must name
// the character set each was written in.
TEST(KWDetectFileCharset, NamesTheCharsetOfEachSubtitleFixture)
{
    const struct {
        const char *fixture;
        const char *expected;
    } cases[] = {
        {"subtitles/ascii.srt", "ASCII"},
        {"subtitles/utf8.srt", "UTF-8"},
        {"subtitles/utf8-bom.srt", "UTF-8"},
        {"subtitles/utf8-one-accent.srt", "UTF-8"},   // a guess alone says ISO-8859-1
        {"subtitles/utf16.srt", "UTF-16"},
        {"subtitles/latin1.srt", "ISO-8859-1"},
        {"subtitles/cp1251.srt", "WINDOWS-1251"},
        {"subtitles/cp1251.ass", "WINDOWS-1251"},
        {"subtitles/shiftjis.srt", "SHIFT_JIS"},
        {"subtitles/gb18030.srt", "GB18030"},
        {"subtitles/big5.srt", "BIG5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(KWDetectFileCharset(velmora::test::fixturePath(QString::fromUtf8(c.fixture))),
                  QString::fromUtf8(c.expected));
    }
}

TEST(KWDetectFileCharset, GivesNullForTheEmptySubtitleFixture)
{
    EXPECT_TRUE(KWDetectFileCharset(velmora::test::fixturePath(QStringLiteral("subtitles/empty.srt"))).isNull());
}

} // namespace
