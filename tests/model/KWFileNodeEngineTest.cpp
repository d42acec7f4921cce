// Probing generated media files into file items through libmediainfo and the av encoder.

#include "model/KWFileNode.h"

#include "Utilities/KWLog.h"
#include "model/KWMediaNodePredicates.h"
#include "platform/KWMediaInfo.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <chrono>
#include <clocale>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using velmora::test::fixturePath;
using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

// A probe that is still running after this time counts as blocked. A working probe does not wait
// it out, because wait_for returns as soon as the result is ready.
constexpr auto kProbeTimeout = std::chrono::seconds(30);

// The size taken before a step is the offset that logSince reads from afterwards, so a check sees
// the lines written from that point on and not those of earlier tests.
qint64 logSize()
{
    return QFileInfo(KWCurrentLogFilePath()).size();
}

// The offset counts bytes, so the cut is made on the raw bytes before decoding. Cutting the
// decoded text at the same number would land elsewhere once the log holds a non-ASCII path.
QString logSince(qint64 offset)
{
    return QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(offset));
}

// An embedded track gives a null string, so a track of the wrong kind at some position fails the
// name comparison instead of dereferencing a null pointer.
QString fileName(const std::shared_ptr<KWTSubtitle> &track)
{
    auto external = std::dynamic_pointer_cast<KWTExtSubtitle>(track);
    return external ? QFileInfo(external->path()).fileName() : QString();
}

// The setting is shared by the whole process. The destructor puts the default language back, even
// when a failed ASSERT leaves the test early, so later tests do not inherit this choice.
class ScopedAudioLanguage {
public:
    explicit ScopedAudioLanguage(const QString &language)
    {
        KWSetting::shareSetting()->appSetting()->setAudioLanguage(language);
    }
    ~ScopedAudioLanguage() { KWSetting::shareSetting()->appSetting()->setAudioLanguage(kKWDefaultAudioLanguage); }
};

} // namespace

TEST(KWFileNodeEngineTest, TwoLanguageTransportStreamPicksThePreferredAudio)
{
    const QString path = fixturePath(QStringLiteral("media/two-audio.ts"));
    // Italian names neither track, and the expected choice is then index 0, the first track.
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("English"), 0}, {QStringLiteral("French"), 1}, {QStringLiteral("Italian"), 0}};
    for (const auto &[language, expected] : cases) {
        // This has to come before the probe, since the audio index is chosen while the file loads;
        // changing the language afterwards would not move it.
        ScopedAudioLanguage preferred(language);
        auto node = KWFileNode::fileNodeWithFileSnapshot(path, false);
        ASSERT_TRUE(node) << language.toStdString();
        EXPECT_EQ(node->fileFormat(), QStringLiteral("MPEG-TS"));
        EXPECT_TRUE(KWIsTransportStreamNode(node.get()));
        EXPECT_TRUE(node->sameStreams());
        ASSERT_EQ(node->videoTracks().size(), 1);
        EXPECT_EQ(node->videoTracks().at(0)->width(), 160);
        EXPECT_EQ(node->videoTracks().at(0)->height(), 120);
        EXPECT_NEAR(node->videoTracks().at(0)->duration(), 5.0f, 0.1f);
        ASSERT_EQ(node->audioTracks().size(), 2);
        EXPECT_EQ(node->audioTracks().at(0)->language(), QStringLiteral("English"));
        EXPECT_EQ(node->audioTracks().at(1)->language(), QStringLiteral("French"));
        EXPECT_EQ(node->setting()->audioIndex(), expected) << language.toStdString();
        // Transport streams give the player the stream id of the chosen track.
        EXPECT_EQ(node->ZQMPlayerPlaybackParameters().mid(3),
                  (QStringList{QStringLiteral("-aid"), QString::number(node->audioTracks().at(expected)->aid())}));
        // The comparison above would also hold if both sides carried the -1 of a track without an
        // id. A positive id rules that out.
        EXPECT_GT(node->audioTracks().at(expected)->aid(), 0);
    }
}

TEST(KWFileNodeEngineTest, MatroskaGetsItsTextSubtitleAndTheMatchingFilesBesideIt)
{
    auto node = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("probe/Movie.mkv")));
    ASSERT_TRUE(node);
    EXPECT_TRUE(KWIsMatroskaNode(node.get()));
    EXPECT_FALSE(KWUsesStreamIDMapping(node.get()));
    EXPECT_TRUE(node->sameStreams());
    EXPECT_EQ(node->videoTracks().at(0)->codec(), QStringLiteral("AVC"));
    EXPECT_FLOAT_EQ(node->videoTracks().at(0)->fps(), 25.0f);
    EXPECT_EQ(node->audioTracks().size(), 1);
    EXPECT_EQ(node->setting()->audioIndex(), 0);

    // One track comes from inside the file and three from files beside it. The assertion stops the
    // test before positions 1 to 3 are read from a shorter list.
    ASSERT_EQ(node->subtitleTracks().size(), 4);
    const KWTSubtitle &inner = *node->subtitleTracks().at(0);
    // typeid on the reference compares the exact class. A cast to KWTSubtitle would also accept
    // KWTExtSubtitle, which derives from it, and could not tell the embedded track from a file.
    EXPECT_EQ(typeid(inner), typeid(KWTSubtitle));
    EXPECT_EQ(inner.codecID(), QStringLiteral("S_TEXT/UTF8"));
    EXPECT_TRUE(inner.isTextformat());
    EXPECT_EQ(inner.language(), QStringLiteral("English"));
    // The files follow the embedded track in byte order: "MO" sorts before "Mo" because upper-case
    // letters have lower codes, and for the same reason "movie.srt" comes last.
    EXPECT_EQ(fileName(node->subtitleTracks().at(1)), QStringLiteral("MOVIE-forced.SRT"));
    EXPECT_EQ(fileName(node->subtitleTracks().at(2)), QStringLiteral("Movie.en.srt"));
    EXPECT_EQ(fileName(node->subtitleTracks().at(3)), QStringLiteral("movie.srt"));
    // Finding subtitles does not select one: -1 means that none is chosen.
    EXPECT_EQ(node->setting()->subtitleIndex(), -1);
    // The names cover the embedded tracks alone and count from 1, so the three files beside the
    // movie do not appear.
    EXPECT_EQ(node->innerSubtitlesName(), QStringList{QStringLiteral("Track1 [English]")});

    EXPECT_EQ(node->nodeInfo()->outputName(), QStringLiteral("Movie"));
    EXPECT_EQ(node->nodeInfo()->displayName(), QStringLiteral("Movie"));
    EXPECT_EQ(node->nodeInfo()->artist(), QStringLiteral("Velmora"));
}

// The process runs in the C locale here: the probe must not depend on it.
TEST(KWFileNodeEngineTest, NonAsciiPathAndTagsInAnyLocale)
{
    const QString path = fixturePath(QStringLiteral("probe/vidéo été 日本.mp4"));
    // With a null pointer setlocale only reports the current locale. The text is copied into a
    // string because the next call may overwrite the buffer it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    auto node = KWFileNode::fileNodeWithFileSnapshot(path, false);
    // The locale goes back before the first assertion; a failing ASSERT leaves the test at once
    // and would otherwise keep the C locale for the tests that follow.
    std::setlocale(LC_ALL, previous.c_str());

    ASSERT_TRUE(node);
    EXPECT_EQ(node->path(), path);
    EXPECT_EQ(node->fileFormat(), QStringLiteral("MPEG-4"));
    EXPECT_TRUE(node->sameStreams());
    EXPECT_EQ(node->nodeInfo()->displayName(), QStringLiteral("Café à Noël"));
    EXPECT_EQ(node->nodeInfo()->artist(), QStringLiteral("Zoë Ørsted"));
    EXPECT_EQ(node->nodeInfo()->comments(), QStringLiteral("première"));
    EXPECT_EQ(node->nodeInfo()->outputName(), QStringLiteral("vidéo été 日本"));
    EXPECT_EQ(node->videoTracks().at(0)->codecCC(), QStringLiteral("avc1"));
}

// Every one of these gives no item and a log line naming the file, and none of them may block
// the probing thread (a FIFO opened for reading would wait for a writer forever).
TEST(KWFileNodeEngineTest, UnusableFilesGiveNoItemAndNeverBlock)
{
    const QString folder = makeTempDir();
    const QString fifo = folder + QStringLiteral("/pipe.mp4");
    // Without the FIFO its case would test an absent file, which expects the same reason, and
    // would pass without proving anything about blocking.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // This folder is named like a movie and holds a playable one, so a probe that looked inside it
    // would return an item instead of refusing it.
    const QString videoFolder = folder + QStringLiteral("/clip.mp4");
    QDir().mkpath(videoFolder);
    writeFile(videoFolder + QStringLiteral("/inner.srt"), "1\n");
    QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), videoFolder + QStringLiteral("/inside.mp4"));
    const QString brokenLink = folder + QStringLiteral("/gone.mp4");
    ASSERT_EQ(symlink("/nonexistent/velmora/gone.mp4", QFile::encodeName(brokenLink).constData()), 0);
    const QString empty = writeFile(folder + QStringLiteral("/empty.mp4"), QByteArray());

    // A copy of the small movie stopped half-way: its index, written last, is missing.
    const QString halfCopied = folder + QStringLiteral("/half-copied.mp4");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), halfCopied));
    ASSERT_TRUE(QFile::resize(halfCopied, QFileInfo(halfCopied).size() / 2));

    using F = KWFileLoadFailure;
    const struct {
        QString path;
        KWFileLoadFailure reason;
    } cases[] = {
        {fixturePath(QStringLiteral("probe/audio-only.mp4")), F::NoPicture},
        {fixturePath(QStringLiteral("probe/truncated.mp4")), F::CutShort},
        {halfCopied, F::CutShort},
        {fixturePath(QStringLiteral("probe/not-media.mp4")), F::CannotBeRead},
        {empty, F::CannotBeRead},
        {fifo, F::CannotBeRead},
        {videoFolder, F::CannotBeRead},
        {brokenLink, F::CannotBeRead},
        {folder + QStringLiteral("/missing.mp4"), F::CannotBeRead},
    };
    for (const auto &c : cases) {
        const QString path = c.path;
        const qint64 offset = logSize();
        KWFileLoadFailure failure = F::None;
        // The async policy forces a separate thread; a deferred task would never become ready in
        // wait_for. The reference to failure stays valid because probe.get() waits for the thread
        // before failure is read.
        auto probe = std::async(std::launch::async, [path, &failure] { return KWFileNode::fileNodeWithFile(path, &failure); });
        if (probe.wait_for(kProbeTimeout) != std::future_status::ready) {
            // Release a reader stuck on the FIFO so the test ends with a failure instead of hanging.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            // A non-blocking open for writing fails when nobody reads the FIFO, and then there is
            // nothing to close. If a reader is stuck, the open releases it and the close gives it
            // end of file.
            if (fd >= 0)
                ::close(fd);
            ADD_FAILURE() << "probing blocked on " << path.toStdString();
        }
        EXPECT_EQ(probe.get(), nullptr) << path.toStdString();
        // Comparing the texts instead of the enum values makes a mismatch print as words.
        EXPECT_EQ(KWFileLoadFailureText(failure), KWFileLoadFailureText(c.reason)) << path.toStdString();
        const QString logged = logSince(offset);
        EXPECT_TRUE(logged.contains(QStringLiteral("Cannot load media file ") + path)) << logged.toStdString();
        // The wrong reason of old: a cut MP4 has no index, not no video.
        if (c.reason == F::CutShort) {
            EXPECT_TRUE(logged.contains(QStringLiteral("it is cut short (its end is missing)"))) << logged.toStdString();
        }
    }
}

TEST(KWFileNodeEngineTest, SymlinkToAVideoIsProbed)
{
    const QString link = makeTempDir() + QStringLiteral("/link.mp4");
    ASSERT_EQ(symlink(QFile::encodeName(fixturePath(QStringLiteral("media/small.mp4"))).constData(),
                      QFile::encodeName(link).constData()),
              0);
    auto node = KWFileNode::fileNodeWithFileSnapshot(link, false);
    ASSERT_TRUE(node);
    // The output name comes from the link itself and not from its target, which is called
    // small.mp4.
    EXPECT_EQ(node->nodeInfo()->outputName(), QStringLiteral("link"));
}

TEST(KWFileNodeEngineTest, ProbesFromSeveralThreadsAtOnce)
{
    const QString paths[] = {fixturePath(QStringLiteral("media/small.mp4")), fixturePath(QStringLiteral("media/two-audio.ts")),
                             fixturePath(QStringLiteral("probe/Movie.mkv")), fixturePath(QStringLiteral("media/2vuy.mov"))};
    std::vector<std::future<std::shared_ptr<KWFileNode>>> probes;
    // Three rounds over four files start twelve probes, each on its own thread, so every file can
    // be read by up to three probes at the same time.
    for (int round = 0; round < 3; ++round)
        for (const QString &path : paths)
            probes.push_back(std::async(std::launch::async, [path] { return KWFileNode::fileNodeWithFileSnapshot(path, false); }));
    for (size_t i = 0; i < probes.size(); ++i) {
        auto node = probes[i].get();
        // If this assertion leaves the loop, the destructors of the remaining futures still wait
        // for their threads, because the futures come from std::async.
        ASSERT_TRUE(node) << i;
        EXPECT_TRUE(node->sameStreams()) << node->path().toStdString();
    }
}

TEST(KWFileNodeEngineTest, UncompressedQuickTimeIsRecognised)
{
    auto node = KWFileNode::fileNodeWithFileSnapshot(fixturePath(QStringLiteral("media/2vuy.mov")), false);
    ASSERT_TRUE(node);
    EXPECT_TRUE(KWHas2vuyVideoTrack(node.get()));
    EXPECT_TRUE(KWHasNoProtectedVideoTrack(node.get()));
    EXPECT_EQ(node->setting()->audioIndex(), -1) << "no audio track";
    // Audio index -1 becomes -nosound at the end of the arguments, where a chosen track would put
    // -aid and its number.
    EXPECT_EQ(node->ZQMPlayerPlaybackParameters().last(), QStringLiteral("-nosound"));
}

TEST(KWFileNodeEngineTest, MissingMediaInfoLibraryFailsTheProbeWithALogLine)
{
    const QString path = fixturePath(QStringLiteral("media/small.mp4"));
    // This swaps the library for the whole process. Nothing up to the second reload can leave the
    // test early, so the default library is back before any check can fail.
    KWMediaInfo::reloadLibraryForTesting("libmediainfo-missing.so.0");
    const qint64 offset = logSize();
    auto node = KWFileNode::fileNodeWithFileSnapshot(path, false);
    const QString logged = logSince(offset);
    KWMediaInfo::reloadLibraryForTesting(KWMediaInfo::kDefaultLibraryName);

    EXPECT_EQ(node, nullptr);
    EXPECT_TRUE(logged.contains(QStringLiteral("the MediaInfo library libmediainfo-missing.so.0 could not be loaded")))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("Cannot load media file ") + path)) << logged.toStdString();
    EXPECT_TRUE(KWFileNode::fileNodeWithFileSnapshot(path, false)) << "the library loads again";
}
