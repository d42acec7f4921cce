// The online preview's reading of the player's output: mplayer's own output recorded from a
// served clip (and from one served slower than it plays), cut anywhere; the loaded mark.

#include "youtube/KWOnlinePreviewState.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

namespace {

using Event = KWOnlinePreviewState::Event;
constexpr Event A = Event::CacheAvailable;
constexpr Event U = Event::CacheUnavailable;

QByteArray recording(const char *name)
{
    QFile file(velmora::test::testSourceDir() + QStringLiteral("/youtube/data/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// What reading the output gave: the events, the statuses seen after each chunk one after the
// other (repeats left out; read byte by byte, that is every status), and the state at the end.
struct Outcome {
    QList<Event> events;
    QList<int> statuses;
    double duration = 0;
    double position = 0;
    double cacheFill = 0;
};

Outcome read(const QByteArray &output, qsizetype chunkSize)
{
    KWOnlinePreviewState state;
    state.start();
    Outcome outcome;
    outcome.statuses << state.status();
    for (qsizetype at = 0; at < output.size(); at += chunkSize) {
        outcome.events += state.readOutput(output.mid(at, chunkSize));
        if (outcome.statuses.last() != state.status())
            outcome.statuses << state.status();
    }
    outcome.duration = state.duration();
    outcome.position = state.currentPlaybackTime();
    outcome.cacheFill = state.cacheFillPercent();
    return outcome;
}

TEST(KWOnlinePreviewStateTest, RecordedOutputGivesTheSameStatesWhereverItIsCut)
{
    const QByteArray status0 = "A:   0.0 V:   0.0 A-V:  0.000 ct:  0.000   0/  0 ??% ??% ??,?% 0 0 0% \x1b[J\r";
    const QByteArray status5 = "A:   0.4 V:   0.4 A-V: -0.012 ct: -0.012   0/  0 ??% ??% ??,?% 0 0 5% \x1b[J\r";
    struct {
        const char *label;
        QByteArray output;
        QList<Event> events;
        QList<int> statuses;
        double duration, position, cacheFill;
    } cases[] = {
        // The cache is filled before the first status line; it empties as the stream ends.
        {"served clip", recording("mplayer-served-clip.txt"), {A, U}, {2, 1, 2}, 6, 6.0, 0},
        // Served at 30 kB/s for a clip of 44 kB/s: the cache runs dry and fills again, each time
        // told once however many status lines repeat it.
        {"served slower than it plays", recording("mplayer-served-clip-slow.txt"),
         {A, U, A, U, A, U, A, U, A, U}, {2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, 6, 6.0, 0},
        {"0 % right after the start keeps waiting, 5 % ends it once", status0 + status0 + status5 + status5, {A},
         {2, 1}, 0, 0.4, 5},
        {"1 % still counts as empty", status0 + QByteArray(status5).replace(" 5% ", " 1% "), {}, {2}, 0, 0.4, 1},
        {"the identified length", "ID_LENGTH=212.00\n" + status5, {A}, {2, 1}, 212, 0.4, 5},
        {"cache fill lines change nothing", "Cache fill:  0.00% (0 bytes)   \rCache fill: 17.19% (180224 bytes)   \r",
         {}, {2}, 0, 0, 0},
        {"a stream without sound: its V: lines alone", "V:   0.0   0/  0 ??% ??% ??,?% 0 0 0% \x1b[J\r"
                                                       "V:   1.2  30/ 30  5%  1%  0.0% 0 0 12% \x1b[J\r",
         {A}, {2, 1}, 0, 1.2, 12},
        {"a status line without a cache fill leaves the waiting as it is",
         "A:   1.0 V:   1.0 A-V:  0.000 ct:  0.000   0/  0  3%  7%  0.5% 0 0 \x1b[J\r", {}, {2}, 0, 1.0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.output.isEmpty());
        for (const qsizetype chunkSize : {c.output.size(), qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(83),
                                          qsizetype(1000)}) {
            SCOPED_TRACE(chunkSize);
            const Outcome outcome = read(c.output, chunkSize);
            EXPECT_EQ(outcome.events, c.events);
            if (chunkSize == 1) {
                EXPECT_EQ(outcome.statuses, c.statuses);
            }
            EXPECT_EQ(outcome.statuses.last(), c.statuses.last());
            EXPECT_EQ(outcome.duration, c.duration);
            EXPECT_EQ(outcome.position, c.position);
            EXPECT_EQ(outcome.cacheFill, c.cacheFill);
        }
    }
}

TEST(KWOnlinePreviewStateTest, PausingTwiceReturnsToPlayingAndTheEndIsIdle)
{
    KWOnlinePreviewState state;
    EXPECT_EQ(state.status(), 0);
    state.start();
    EXPECT_EQ(state.status(), 2);
    EXPECT_EQ(state.readOutput("ID_LENGTH=212.00\nA:  53.0 V:  53.0 A-V:  0.000 ct:  0.000   0/  0 ??% ??% ??,?% 0 0 "
                               "40% \x1b[J\r"),
              QList<Event>{A});
    EXPECT_EQ(state.status(), 1);
    EXPECT_EQ(state.pauseOrContinue(), Event::Paused);
    EXPECT_EQ(state.status(), 3);
    EXPECT_EQ(state.pauseOrContinue(), Event::Continued);
    EXPECT_EQ(state.status(), 1);
    EXPECT_EQ(state.currentPlaybackPercent(), 25);
    EXPECT_EQ(state.currentLeftTime(), 159);
    state.end();
    EXPECT_EQ(state.status(), 0);
}

TEST(KWOnlinePreviewStateTest, LoadedMarkIsAShareOfTheVideoInPercent)
{
    struct {
        double played, fill, cacheMiB, videoMiB, expected;
    } cases[] = {
        {10, 50, 2, 10, 20},       // the cache holds half of 2 MiB ahead: 10 % of the video
        {90, 100, 10, 20, 100},    // never beyond the end
        {0, 22, 1, 4, 5.5},
        {30, 50, 2, 0, 0},         // no video size
        {30, 50, 2, -1, 0},
        {30, 50, 0, 10, 0},        // no cache
        {30, 50, -1, 10, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.played << " " << c.fill << " " << c.cacheMiB << " " << c.videoMiB);
        EXPECT_DOUBLE_EQ(KWOnlineLoadedPercent(c.played, c.fill, c.cacheMiB, c.videoMiB), c.expected);
    }

    // The state puts the position and the last cache fill into it.
    KWOnlinePreviewState state;
    state.setCacheBufferSizeInMB(1);
    state.setVideoSizeInMB(4);
    state.start();
    state.readOutput("ID_LENGTH=6.00\nA:   3.0 V:   3.0 A-V:  0.000 ct:  0.000   0/  0 ??% ??% ??,?% 0 0 22% \x1b[J\r");
    EXPECT_DOUBLE_EQ(state.currentLoadingPercent(), 50 + 5.5);
}

} // namespace
