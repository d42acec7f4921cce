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

// The grid a track's frames are laid on: a constant rate's own; a variable rate's base rate where
// it is a common rate that fits the track, else its largest rate rounded to the nearest common rate
// within a few per cent, else its largest rate; where its time stamps were read, theirs.
TEST(KWTrack, AVariableRateTrackLiesOnACommonRateNearItsLargest)
{
    const struct {
        const char *name;
        float fps, maximumFps;
        double baseFps;
        double grid;
        double stampFps = 0;
    } cases[] = {
        // A constant rate is its own, whatever libavformat guesses.
        {"constant 25", 25, 0, 50, 25},
        {"constant 12.5", 12.5f, 0, 0, 12.5},
        {"constant 59.94", 59.94f, 0, 60, 59.94f},
        // Phone clips at 30 with dropped frames and time stamps a millisecond off the grid.
        {"jittery 31.6", 27.4f, 31.6f, 0, 30},
        {"jittery 31.8, base 30", 27.4f, 31.8f, 30, 30},
        {"jittery 31.4 on the NTSC grid", 27.4f, 31.4f, 30000.0 / 1001, 30000.0 / 1001},
        {"largest 29.97 stated", 27.3f, 29.97f, 0, 30000.0 / 1001},
        {"largest 23.976 stated", 22.0f, 23.976f, 0, 24000.0 / 1001},
        {"largest 25.2: 25, not 24", 24.1f, 25.2f, 0, 25},
        {"largest 61.2", 55.0f, 61.2f, 0, 60},
        {"largest 50.3", 48.5f, 50.3f, 0, 50},
        // An odd base rate, as a variable-rate Matroska's can be, is no grid.
        {"Matroska base 1000/33 ignored", 27.4f, 31.6f, 1000.0 / 33, 30},
        {"Matroska base 31.25 ignored", 27.4f, 31.25f, 31.25, 30},
        // A base rate the frames cannot lie on: above the largest (a finer clock) or below the
        // average.
        {"base 60 above a largest of 31.6", 27.4f, 31.6f, 60, 30},
        {"base 24 below an average of 27.4", 27.4f, 31.6f, 24, 30},
        // A largest rate far off any grid (two frames a millisecond apart) leaves the base rate.
        {"glitch: largest 1000, base 30", 29.5f, 1000, 30, 30},
        {"glitch without a base", 29.5f, 1000, 0, 1000},
        // Nothing common within a few per cent: the largest as it is.
        {"largest 15", 12, 15, 0, 15},
        {"largest 36", 30, 36, 0, 36},
        // A common rate below the average is not the grid.
        {"average above 30", 30.8f, 31.6f, 0, 31.6f},
        // The stamps' grid over a label: an average stated as a constant rate (a phone clip copied
        // into Matroska without a frame length), a variable rate, a constant rate with gaps.
        {"constant 30.141 stated, stamps on 30", 30.141f, 0, 30, 30, 30.0008},
        {"variable, stamps on 29.97", 27.4f, 31.6f, 30, 30000.0 / 1001, 29.9702},
        {"constant 25 with gaps, stamps on 25", 25, 0, 25, 25, 25.0003},
        {"stamps at 12.5 fps", 12.5f, 0, 12.5, 12.5, 12.500005},
        // Stamps a whole multiple of the label's: each field stamped on its own.
        {"constant 25, fields stamped at 50", 25, 0, 50, 25, 50},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(KWTrackGridFrameRate(c.fps, c.maximumFps, c.baseFps, c.stampFps), c.grid, c.grid * 1e-6) << c.name;
        if (c.stampFps == 0) {
            EXPECT_NEAR(KWGridFrameRate(c.fps, c.maximumFps, c.baseFps), c.grid, c.grid * 1e-6) << c.name;
        }
    }

    KWTVideo track;
    track.setFps(27.4f);
    track.setMaximumFps(31.6f);
    track.setBaseFps(30);
    EXPECT_FLOAT_EQ(track.gridFps(), 30);
}

// A stream whose probe states no rate: its base rate where that is a common one, else the rate its
// time stamps lie on, on a common rate within 1 %, else as it is; else its base rate.
TEST(KWTrack, AStreamWithoutAStatedRateHasItsBaseOrItsTimeStampsRate)
{
    const struct {
        const char *name;
        double baseFps, stampFps;
        double rate;
    } cases[] = {
        {"MPEG-TS base 50", 50, 0, 50},
        {"base 29.97 as a ratio", 30000.0 / 1001, 29.1, 30000.0 / 1001},
        {"a common base wins over the stamps", 25, 50, 25},
        // A common base rate that is a whole multiple of the stamps' is a clock, not the frames'
        // (a browser's WebM on a 1 ms clock: 120 for 30 fps with stamps up to 8 ms late).
        {"WebM base 120, stamps 30.02", 120, 30.02, 30},
        {"base 50, stamps 25", 50, 25.0001, 25},
        // A variable-rate Matroska's base rate is odd; its stamps lie on 30 within their jitter.
        {"Matroska base 29941/1159, stamps 30.001", 29941.0 / 1159, 30.001, 30},
        {"Matroska base 7106/237, stamps 29.99", 7106.0 / 237, 29.99, 30},
        {"stamps 29.975: nearer 29.97", 27.2, 29.975, 30000.0 / 1001},
        {"stamps 60.4", 0, 60.4, 60},
        // Nothing common within 1 %: the stamps' rate as it is (a screen recording at 15).
        {"stamps 15", 1000, 15, 15},
        {"stamps 31.5 are no 30", 29.5, 31.5, 31.5},
        // No stamps read: the base rate, whatever it is.
        {"odd base without stamps", 12.5, 0, 12.5},
        {"nothing known", 0, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(KWStreamFrameRate(c.baseFps, c.stampFps), c.rate, c.rate * 1e-6 + 1e-9) << c.name;

    // Whole multiples within 1 %; the rate itself or a fraction is none.
    EXPECT_TRUE(KWIsWholeMultipleFrameRate(120, 30.02));
    EXPECT_TRUE(KWIsWholeMultipleFrameRate(50, 25));
    EXPECT_FALSE(KWIsWholeMultipleFrameRate(30, 30));
    EXPECT_FALSE(KWIsWholeMultipleFrameRate(25, 50));
    EXPECT_FALSE(KWIsWholeMultipleFrameRate(75, 30));
    EXPECT_FALSE(KWIsWholeMultipleFrameRate(50, 0));
}

} // namespace
