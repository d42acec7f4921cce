// The online-video model's figures and the names a download gives its files.

#include "support/TestSupport.h"
#include "youtube/KWYoutubeDownloader.h"
#include "youtube/KWYoutubeNode.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

// Builds one stream with its size in bytes. It is left unselected, so a test that needs a chosen
// stream must call setIsSelected itself.
std::shared_ptr<KWYoutubeVideoSegment> segment(int resolution, double size, const QString &container = "mp4",
                                               const QStringList &urls = {"http://127.0.0.1:1/v"})
{
    auto s = std::make_shared<KWYoutubeVideoSegment>();
    s->setResolution(resolution);
    s->setVideoSize(size);
    s->setContainerFormat(container);
    s->setVideoURLs(urls);
    return s;
}

// Wraps the streams in a link and a job. The duration is in seconds; the default of 60 is below
// the two minutes from which a preview cache is given.
std::shared_ptr<KWYoutubeNode> job(const QString &title, QList<std::shared_ptr<KWYoutubeVideoSegment>> segments,
                                   int32_t duration = 60)
{
    auto link = KWYoutubeLinkNode::linkNode();
    link->setTitle(title);
    link->setDuration(duration);
    link->setVideosSegments(segments);
    auto node = KWYoutubeNode::youtubeNode();
    node->setYoutubeLink(link);
    return node;
}

TEST(KWYoutubeModel, PreviewCacheSizes)
{
    // The size is expected in MiB, and -1 means that no cache is used.
    struct Row {
        int32_t duration;
        double lastSegmentBytes;
        float expectedMiB;
    };
    // The second row works out as 30 MiB / 600 s * 20 s = 1 MiB. The third would be 3 * 20 / 7200,
    // about 0.008 MiB, and is raised to 64 KiB, or 0.0625 MiB. 119 seconds and 2097151 bytes each
    // lie one below their limit.
    const Row rows[] = {
        {119, 30.0 * 1048576, -1},                 // under two minutes: no cache
        {600, 30.0 * 1048576, 1.0f},               // twenty seconds of 30 MiB over 600 s
        {7200, 3.0 * 1048576, 0.0625f},            // never below 64 KiB
        {600, 2097151, -1},                        // under 2 MiB: no cache
    };
    for (const Row &row : rows) {
        // The last segment counts, not the selected one.
        auto selected = segment(1080, 900.0 * 1048576);
        // If this 900 MiB stream were used instead, the 600 second row would give 30 MiB rather
        // than 1.
        selected->setIsSelected(true);
        const auto node = job("Clip", {selected, segment(360, row.lastSegmentBytes)}, row.duration);
        EXPECT_FLOAT_EQ(node->bestCacheSizeForVideo(), row.expectedMiB) << row.duration << " s";
    }
}

TEST(KWYoutubeModel, SelectedSegmentAndDescription)
{
    // Two streams with sizes but none selected: the job reports a null segment and a size of 0 and
    // does not fall back to the first one.
    const auto none = job("Clip", {segment(720, 10485760), segment(360, 1048576)});
    EXPECT_EQ(none->selectedSgmt(), nullptr);
    EXPECT_EQ(none->videoSize(), 0.0f);

    auto chosen = segment(360, 3 * 1048576.0);
    chosen->setIsSelected(true);
    const auto some = job("Clip", {segment(720, 10485760), chosen});
    EXPECT_EQ(some->selectedSgmt(), chosen);
    // videoSize is in MiB, although the segment was given its size in bytes.
    EXPECT_FLOAT_EQ(some->videoSize(), 3.0f);

    EXPECT_EQ(segment(720, 10485760)->description(), QStringLiteral("720P 10.00mb"));
    // 1572864 / 1048576 = 1.50. The description prints an unknown resolution as 0P, unlike the
    // list's pop-up.
    EXPECT_EQ(segment(0, 1572864)->description(), QStringLiteral("0P 1.50mb"));
}

TEST(KWYoutubeModel, ObservableKeysAreSignalled)
{
    auto node = KWYoutubeNode::youtubeNode();
    QList<QString> seen;
    // The notifier and the lambdas run in this thread, so a direct call appends to the list before
    // the setter returns, and the order of entries is the order of the setters.
    QObject::connect(node->notifier(), &ZQYoutubeNodeNotifier::stateChanged, [&](int v) { seen << QString("state %1").arg(v); });
    QObject::connect(node->notifier(), &ZQYoutubeNodeNotifier::downloadSizeChanged,
                     [&](qint64 v) { seen << QString("size %1").arg(v); });
    QObject::connect(node->notifier(), &ZQYoutubeNodeNotifier::isPlayingChanged,
                     [&](bool v) { seen << QString("playing %1").arg(v); });
    node->setState(2);
    // 5 * 2^32 = 21474836480. Cut to 32 bits this would be 0, so a narrower type in the setter,
    // the signal or the getter would show.
    node->setDownloadSize(qint64(5) << 32);   // beyond 32 bits
    node->setIsPlaying(true);
    EXPECT_EQ(seen, (QList<QString>{"state 2", "size 21474836480", "playing 1"}));
    EXPECT_EQ(node->downloadSize(), qint64(5) << 32);
}

TEST(KWFileNameFromTitle, CleansTitlesFromPages)
{
    const QString cjk = QString::fromUtf8("\xe6\x97\xa5");   // three bytes of UTF-8
    struct Row {
        QString title;
        QString expected;
    };
    // A slash becomes an underscore, while double dots, leading dots and control characters are
    // dropped: "../x" loses its dots and becomes "_x". If nothing is left, as with "..", the name
    // is "video".
    const Row rows[] = {
        {"a/b", "a_b"},
        {"../x", "_x"},
        {"..", "video"},
        {"...hidden", "hidden"},
        {"a..b", "ab"},
        {QString("line\nbreak\ttab") + QChar(0) + "nul" + QChar(0x7f), "linebreaktabnul"},
        {"", "video"},
        {QString(), "video"},
        {QString(300, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
        // 67 characters of 3 bytes would be 201 bytes: the cut stays on a character boundary.
        {cjk.repeated(100), cjk.repeated(66)},
    };
    for (const Row &row : rows) {
        const QString name = KWFileNameFromTitle(row.title);
        EXPECT_EQ(name, row.expected) << row.title.toStdString();
        // The limit counts UTF-8 bytes, not characters: 66 characters of three bytes take 198, and
        // one more would take 201.
        EXPECT_LE(name.toUtf8().size(), 200);
    }
}

TEST(KWYoutubeDownloader, NamesTheJobsFiles)
{
    const QString folder = velmora::test::makeTempDir();
    const QString downloads = velmora::test::homeDir() + "/Downloads";

    // The container is given in capitals to show that the extension is lowered to .mp4. The two
    // addresses are two parts, one for each downloader below.
    auto mp4 = segment(720, 1000, "MP4", {"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"});
    mp4->setIsSelected(true);
    const auto ab = job("a/b", {mp4});
    // The second argument picks the address by index, here /a. Index 0 adds no number to the file
    // name.
    KWYoutubeDownloader first(ab, 0);
    first.setOutPutDir(folder);
    first.setTempFileDownloadDir(downloads);
    EXPECT_EQ(ab->outputFile(), folder + "/a_b.mp4");
    EXPECT_EQ(ab->tempVideoFile(), folder + "/a_b[VideoStream].mp4");
    // The video stream is saved under its own temporary name, not directly as the output file.
    EXPECT_EQ(first.destinationPath(), ab->tempVideoFile());
    EXPECT_EQ(first.temporaryPath(), downloads + "/a_b.mp4.zelkdownload");
    EXPECT_EQ(first.url(), QStringLiteral("http://127.0.0.1:1/a"));

    // Part 1 takes /b and gets a 2 after the name. The paths are kept in the job, so setting the
    // folder here replaces the outputFile that the first downloader had set.
    KWYoutubeDownloader second(ab, 1);
    second.setOutPutDir(folder);
    EXPECT_EQ(ab->outputFile(), folder + "/a_b2.mp4");
    EXPECT_EQ(second.url(), QStringLiteral("http://127.0.0.1:1/b"));

    // The audio downloader takes the last address of this list, so the list must be ordered with
    // the biggest stream at the end.
    ab->youtubeLink()->setBiggestSizeOfAudioStream({"http://127.0.0.1:1/small", "http://127.0.0.1:1/big"});
    ZQYoutubeAudioDownloader audio(ab);
    audio.setOutPutDir(folder);
    audio.setTempFileDownloadDir(downloads);
    EXPECT_EQ(ab->tempAudioFile(), folder + "/a_b[AudioStream].data");
    EXPECT_EQ(audio.temporaryPath(), downloads + "/a_b.[AudioStream].zelkdownload");
    EXPECT_EQ(audio.url(), QStringLiteral("http://127.0.0.1:1/big"));

    // A name already taken gets a counter.
    velmora::test::writeFile(folder + "/Clip.mp4", "taken");
    auto one = segment(720, 1000);
    one->setIsSelected(true);
    const auto clip = job("Clip", {one});
    KWYoutubeDownloader third(clip, 0);
    third.setOutPutDir(folder);
    // The counter goes before the extension, so the file keeps its type.
    EXPECT_EQ(clip->outputFile(), folder + "/Clip (1).mp4");

    // Hostile titles stay in the folder.
    for (const QString &title : {QString("../x"), QString("a\nb"), QString(300, QLatin1Char('y')),
                                 QString("/../../etc/passwd")}) {
        auto s = segment(720, 1000);
        s->setIsSelected(true);
        const auto hostile = job(title, {s});
        KWYoutubeDownloader request(hostile, 0);
        request.setOutPutDir(folder);
        request.setTempFileDownloadDir(downloads);
        // A slash left in the title would give the path another parent. The cleaned title takes up
        // to 200 bytes, and both "[VideoStream].mp4" and ".mp4.zelkdownload" add 17, so 217 stays
        // within the 255 bytes checked here.
        for (const QString &path : {hostile->outputFile(), hostile->tempVideoFile(), request.temporaryPath()}) {
            const QString parent = QFileInfo(path).absolutePath();
            EXPECT_TRUE(parent == folder || parent == downloads) << path.toStdString();
            EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 255) << path.toStdString();
        }
    }
}

} // namespace
