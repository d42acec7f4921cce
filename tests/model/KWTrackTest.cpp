#include "model/KWTrack.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(KWTrack, CreationValues)
{
    KWTVideo video;
    EXPECT_EQ(video.vid(), -1);
    EXPECT_EQ(video.bitRate(), -1);
    EXPECT_EQ(video.bitRateMode(), 0);
    KWTAudio audio;
    EXPECT_EQ(audio.aid(), -1);
    EXPECT_EQ(audio.bitRate(), 0);
    KWTSubtitle subtitle;
    EXPECT_EQ(subtitle.sid(), -1);
    KWTExtSubtitle ext;
    EXPECT_EQ(ext.fontSize(), 12u);
    EXPECT_EQ(ext.codePage(), "UTF-8");
    EXPECT_TRUE(ext.language().isNull());
}

TEST(KWTrack, TextSubtitlesAreToldByTheirCodecID)
{
    const struct { const char *codecID; bool text; } cases[] = {
        {"S_TEXT/UTF8", true}, {"S_TEXT/ASS", true}, {"S_TEXT/SSA", true}, {"S_VOBSUB", false},
        {"S_HDMV/PGS", false}, {"s_text/utf8", false}, {nullptr, false},
        {"tx3g", true}, {"mp4s", false},   // MP4 timed text; MP4 picture subtitles
        {"text", true},                    // QuickTime's text track
    };
    for (const auto &c : cases) {
        KWTSubtitle s;
        s.setCodecID(c.codecID ? QString::fromLatin1(c.codecID) : QString());
        EXPECT_EQ(s.isTextformat(), c.text) << (c.codecID ? c.codecID : "nil");
    }
}

TEST(KWTrack, ExternalTracks)
{
    const auto audio = KWTExtAudio::extAudioTrack(QStringLiteral("/music/Song One.mp3"));
    EXPECT_EQ(audio->language(), "Song One.mp3");
    EXPECT_EQ(audio->path(), "/music/Song One.mp3");
    EXPECT_EQ(audio->aid(), -1);

    // A file whose character set cannot be told keeps UTF-8.
    const auto missing = KWTExtSubtitle::extSubtitleTrack(QStringLiteral("/nowhere/sub.srt"));
    EXPECT_EQ(missing->codePage(), "UTF-8");
    EXPECT_EQ(missing->fontSize(), 12u);
    EXPECT_TRUE(missing->language().isNull());

    const QString empty = velmora::test::writeFile(velmora::test::makeTempDir() + "/empty.srt", QByteArray());
    EXPECT_EQ(KWTExtSubtitle::extSubtitleTrack(empty)->codePage(), "UTF-8");

    KWTExtSubtitle changed;
    changed.setLanguage(QStringLiteral("fr"));
    changed.setFontSize(30);
    changed.setCodePage(QStringLiteral("BIG5"));
    changed.resetSubtitleTrackAtt();
    EXPECT_EQ(changed.fontSize(), 12u);
    EXPECT_EQ(changed.codePage(), "UTF-8");
    EXPECT_EQ(changed.language(), "fr");
}

} // namespace
