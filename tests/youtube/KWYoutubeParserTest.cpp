// The plug-in interface against the test plug-in: records into links (with hostile records),
// the calling order and its failures, the proxy hand-over, the stream choice and the version
// check.

#include "platform/KWUserDefaults.h"
#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "support/KWTestOnlineVideo.h"
#include "support/TestSupport.h"
#include "youtube/KWYoutubeParseController.h"
#include "youtube/KWYoutubeParser.h"

#include <gtest/gtest.h>

#include <QtCore/QDate>

namespace {

using velmora::test::KWTestPluginControl;
using velmora::test::testPluginPage;
using velmora::test::testPluginPath;

// Runs scripted plug-in records through the YouTube parser and compares the link, the index or the
// yes/no answer that comes back. A fixture text becomes a page address, the parser opens the
// plug-in at the given path, and the control object then reports how often the entry points were
// called. Proxy and stream preferences are not arguments: they reach the parser through the
// program's shared settings, so a test writes them before the call and they outlive it. The date
// of the version check is kept in the user defaults in the same way.
constexpr double MB = 1000000;

// The same settings object is handed to every caller, so a value set in one test is still there
// for the next one in this process.
std::shared_ptr<ZQVideoDownloadSetting> downloadSetting()
{
    return KWSetting::shareSetting()->downloadSetting();
}

// "720P mp4 h264 1.5 a,b": a segment in one line.
QString describe(const KWYoutubeVideoSegment &segment)
{
    // The size is printed with six significant digits: 6000000 bytes become "6", an unknown size
    // "0", and 1099511627776 bytes "1.09951e+06". Smaller differences do not show in the text.
    return QStringLiteral("%1P %2 %3 %4 %5")
        .arg(segment.resolution())
        .arg(segment.containerFormat(), segment.videoFormat())
        .arg(segment.videoSize() / MB)
        .arg(segment.videoURLs().join(QLatin1Char(',')));
}

// One plug-in record and what must come of it. The fixture holds one directive per line with its
// fields parted by tabs. A row with linkExpected false leaves the last three fields unchecked,
// since the test returns before it reaches them.
struct RecordCase {
    const char *name;
    QString fixture;
    bool linkExpected;
    bool tryAgain;
    QStringList segments;        // describe() of each segment
    // Despite the accessor's name these are addresses, not sizes: the whole address list of the
    // chosen audio stream.
    QStringList audio;           // biggestSizeOfAudioStream
    // In millions of bytes, like the sizes in describe(); it is scaled back when compared. Rows
    // without audio leave it out and expect 0.
    double audioSize = 0;
};

class KWYoutubeParserRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(KWYoutubeParserRecordTest, RecordBecomesLink)
{
    const RecordCase &row = GetParam();
    KWTestPluginControl plugin;
    bool tryAgain = false;
    const QString page = testPluginPage(row.fixture);
    const auto link = KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(page, plugin.path(), &tryAgain);
    EXPECT_EQ(tryAgain, row.tryAgain);
    // This has to be an ASSERT: a missing link that the row expects would otherwise be
    // dereferenced below.
    ASSERT_EQ(link != nullptr, row.linkExpected);
    // Every analysis that got past initialize is uninstalled once.
    EXPECT_EQ(plugin.initializeCalls(), 1);
    // This holds for rows without a link too: a null record or a status asking for a newer plug-in
    // must still be followed by the uninstall.
    EXPECT_EQ(plugin.uninstallCalls(), 1);
    if (!link)
        return;
    EXPECT_EQ(link->sourceURL(), page);
    QStringList segments;
    for (const auto &segment : link->videosSegments()) {
        segments << describe(*segment);
        EXPECT_FALSE(segment->isSelected());
    }
    EXPECT_EQ(segments, row.segments);
    EXPECT_EQ(link->biggestSizeOfAudioStream(), row.audio);
    EXPECT_DOUBLE_EQ(link->audioStreamSize(), row.audioSize * MB);
}

// In the audio row the 5 MB stream wins over the 3 MB one, "AAC" counting as aac, while the larger
// opus stream is ignored; its 5 MB turn the segments of 1 and 2 MB into 6 and 7. A resolution
// without a number, "hd", reads as 0. In the last row the format has 33 characters and 32 are
// kept. Row names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, KWYoutubeParserRecordTest,
    ::testing::Values(
        RecordCase{"NeedsNewerPlugin", "status\t3\nstream\t5000000\th264\tmp4\t720\thttp://v/1\n", false, true, {}, {}},
        RecordCase{"NullRecord", "null\n", false, false, {}, {}},
        RecordCase{"NoStreams", "title\tNothing\n", true, false, {}, {}},
        RecordCase{"TinyStreamOfUnknownSizeKeptAndVp9Dropped",
                   "stream\t0.5\th264\tmp4\t720\thttp://v/tiny\n"
                   "stream\t4000000\tVP9\twebm\t1080\thttp://v/vp9\n"
                   "stream\t2000000\th264\tmp4\t360\thttp://v/ok\n",
                   true, false, {"720P mp4 h264 0 http://v/tiny", "360P mp4 h264 2 http://v/ok"}, {}},
        RecordCase{"BiggestAacAudioAddedToEverySegment",
                   "stream\t1000000\th264\tmp4\t720\thttp://v/720\n"
                   "stream\t3000000\taac\tm4a\taudio\thttp://a/3\n"
                   "stream\t5000000\tAAC\tm4a\taudio\thttp://a/5a http://a/5b\n"
                   "stream\t9000000\topus\twebm\taudio\thttp://a/opus\n"
                   "stream\t2000000\tvp8\twebm\thd\thttp://v/hd\n",
                   true, false, {"720P mp4 h264 6 http://v/720", "0P webm vp8 7 http://v/hd"},
                   {"http://a/5a", "http://a/5b"}, 5},
        // Sizes beyond 1 TiB are bogus: unknown, and the audio's size is not added to them.
        RecordCase{"ImplausibleSizesAreUnknown",
                   "stream\tinf\th264\tmp4\t720\thttp://v/inf\n"
                   "stream\tnan\th264\tmp4\t480\thttp://v/nan\n"
                   "stream\t1099511627777\th264\tmp4\t360\thttp://v/big\n"
                   "stream\t1099511627776\th264\tmp4\t240\thttp://v/tib\n"
                   "stream\t1000000\taac\tm4a\taudio\thttp://a/1\n",
                   true, false,
                   {"720P mp4 h264 0 http://v/inf", "480P mp4 h264 0 http://v/nan", "360P mp4 h264 0 http://v/big",
                    "240P mp4 h264 1.09951e+06 http://v/tib"},
                   {"http://a/1"}, 1},
        RecordCase{"AacAudioIsNeverASegment", "stream\t3000000\taac\tm4a\taudio\thttp://a/3\n", true, false, {},
                   {"http://a/3"}, 3},
        RecordCase{"NullEntriesSkipped",
                   "nullstream\n"
                   "stream\t1000000\th264\tmp4\t480\tNULL http://v/a NULL http://v/b\n"
                   "stream\t1000000\th264\tmp4\t240\t-\n"
                   "stream\t1000000\th264\tmp4\t144\tNULL\n",
                   true, false, {"480P mp4 h264 1 http://v/a,http://v/b"}, {}},
        RecordCase{"AddressesCappedAt64",
                   "stream\t1000000\th264\tmp4\t480\thttp://v/part*70\n", true, false,
                   {"480P mp4 h264 1 " + QStringList(QList<QString>(64, "http://v/part")).join(',')}, {}},
        RecordCase{"UnterminatedShortFieldsStayInside",
                   "stream\t1000000\th264h264h264h264h264h264h264h264x\tmp4\t1080p1080p1080p1080p1080p1080p1080\thttp://v/x\n",
                   true, false, {"1080P mp4 h264h264h264h264h264h264h264h264 1 http://v/x"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KWYoutubeParserTest, FieldsAreReadWithinTheirWidthAndCountsAreCapped)
{
    KWTestPluginControl plugin;
    const QString longTitle = QString(300, QLatin1Char('T'));
    // The cover of exactly 256 characters must come back whole, with none given up to a terminator
    // and without running on into the second cover. The title is longer than that and is cut to
    // 256.
    const QString fixture = "title\t" + longTitle + "\ncover1\t" + QString(256, QLatin1Char('c'))
        + "\ncover2\thttp://c/2\nduration\t321\nrepeat\t300\nstream\t1000000\th264\tmp4\t360\thttp://v/1\n";
    bool tryAgain = false;
    const auto link = KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(testPluginPage(fixture),
                                                                                 plugin.path(), &tryAgain);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->title(), longTitle.left(256));
    EXPECT_EQ(link->covers(), QStringList({QString(256, QLatin1Char('c')), "http://c/2"}));
    EXPECT_EQ(link->duration(), 321);
    // The repeat count in the fixture has to stay above this limit, or the cap would no longer be
    // what decides the number of segments.
    EXPECT_EQ(link->videosSegments().size(), kKWMaxPluginStreams);
}

TEST(KWYoutubeParserTest, FailuresOfTheCallingOrder)
{
    // A missing required entry point: nothing is called, nothing returned.
    for (const char *entry : {"GetVersion", "initialize", "get_online_video_info_20120922",
                              "free_online_video_info_20120922", "uninstall"}) {
        SCOPED_TRACE(entry);
        // Each variant of the plug-in lacks just the entry point named, so a failure can be traced
        // to it.
        KWTestPluginControl plugin(QStringLiteral("no_") + entry);
        bool tryAgain = false;
        // This page carries an ordinary mp4 stream, so a null result can only come from the
        // missing entry point and not from the record.
        EXPECT_FALSE(KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(
            testPluginPage("stream\t1000000\th264\tmp4\t360\thttp://v/1\n"), plugin.path(), &tryAgain));
        EXPECT_EQ(plugin.answers(), 0);
        // At most 0 rather than equal to 0, so a negative count from the control passes as well.
        EXPECT_LE(plugin.initializeCalls(), 0);
        EXPECT_FALSE(tryAgain);
    }
    // initialize refusing: no request, no uninstall.
    {
        KWTestPluginControl plugin;
        plugin.setInitializeResult(false);
        bool tryAgain = false;
        EXPECT_FALSE(KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(
            testPluginPage("stream\t1000000\th264\tmp4\t360\thttp://v/1\n"), plugin.path(), &tryAgain));
        EXPECT_EQ(plugin.initializeCalls(), 1);
        EXPECT_EQ(plugin.answers(), 0);
        // Uninstall belongs to a successful initialize; after a refusal there is nothing to undo.
        EXPECT_EQ(plugin.uninstallCalls(), 0);
    }
    // No library, no address.
    bool tryAgain = false;
    EXPECT_FALSE(KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(
        QStringLiteral("https://www.youtube.com/"), velmora::test::homeDir() + "/missing.so", &tryAgain));
    KWTestPluginControl plugin;
    EXPECT_FALSE(KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(QString(), plugin.path(), &tryAgain));
    // An empty page address is turned down before the plug-in is initialized, though the library
    // itself is there.
    EXPECT_EQ(plugin.initializeCalls(), 0);
}

TEST(KWYoutubeParserTest, ProxyIsHandedOverOnlyWithAnAddress)
{
    struct Row {
        bool enabled;
        QString address;
        QString port;
        int calls;
        QString proxy;
    };
    // An address of blanks counts as none, and a port alone is not enough. With both set and the
    // proxy enabled they are joined by a colon, "proxy.example:8080".
    const Row rows[] = {
        {true, "proxy.example", "8080", 1, "proxy.example:8080"},
        {true, QString(), "8080", 0, QString()},
        {true, "  ", "8080", 0, QString()},
        {false, "proxy.example", "8080", 0, QString()},
    };
    const auto setting = downloadSetting();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.address.toStdString());
        setting->setIsProxyEnabled(row.enabled);
        setting->setProxyAddress(row.address);
        setting->setProxyPort(row.port);
        // A fresh control for each row: the second row expects 0 calls right after the first one
        // made 1.
        KWTestPluginControl plugin;
        bool tryAgain = false;
        EXPECT_TRUE(KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(testPluginPage("title\tx\n"),
                                                                               plugin.path(), &tryAgain));
        EXPECT_EQ(plugin.proxyCalls(), row.calls);
        EXPECT_EQ(plugin.lastProxy(), row.proxy);
    }
    // SetProxy is optional.
    KWTestPluginControl plugin(QStringLiteral("noproxy"));
    bool tryAgain = false;
    setting->setProxyAddress(QStringLiteral("proxy.example"));
    setting->setIsProxyEnabled(true);
    EXPECT_TRUE(KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(testPluginPage("title\tx\n"),
                                                                           plugin.path(), &tryAgain));
    // The settings are shared, so the proxy is switched off again; otherwise later analyses would
    // be given it.
    setting->setIsProxyEnabled(false);
}

TEST(KWYoutubeParserTest, StreamChoice)
{
    struct Row {
        const char *favFormat;
        const char *favResolution;
        QList<QPair<QString, int>> segments;   // container, resolution
        // An index into the whole list, not among the entries of the wanted container: in the
        // first row the first mp4 is entry 1.
        int expected;
    };
    // In the third row 240 lies 480 away from 720 and 480 lies 240 away, so entry 2 wins. With
    // "Highest Definition" the first entry of the container is taken, so the order of the list
    // decides. The container is compared without regard to case, as the second row shows.
    const QList<Row> rows = {
        // No mp4 within 1 of 720; distances 360 and 360: the earlier one.
        {"mp4", "720P", {{"webm", 720}, {"mp4", 360}, {"mp4", 1080}}, 1},
        {"mp4", "720P", {{"webm", 720}, {"MP4", 360}, {"mp4", 720}}, 2},
        {"mp4", "720P", {{"webm", 1080}, {"mp4", 240}, {"mp4", 480}}, 2},
        {"mp4", "Highest Definition", {{"webm", 1080}, {"flv", 240}}, 0},
        {"mp4", "Highest Definition", {{"webm", 1080}, {"mp4", 240}, {"mp4", 1080}}, 1},
        // No match of the container: the first of the whole list at the resolution, else 0.
        {"flv", "480P", {{"webm", 720}, {"mp4", 480}, {"webm", 480}}, 1},
        {"flv", "480P", {{"webm", 720}, {"mp4", 360}}, 0},
        // Defaults: mp4 at 480.
        {nullptr, nullptr, {{"webm", 480}, {"mp4", 720}, {"mp4", 480}}, 2},
    };
    const auto setting = downloadSetting();
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << (row.favFormat ? row.favFormat : "default") << " "
                                          << (row.favResolution ? row.favResolution : "default"));
        // A null pointer stores a null string, which clears the preference left by the row before;
        // as the defaults row comes last, the test also ends with both preferences cleared.
        setting->setFavFormat(row.favFormat ? QString::fromLatin1(row.favFormat) : QString());
        setting->setFavResolution(row.favResolution ? QString::fromLatin1(row.favResolution) : QString());
        QList<std::shared_ptr<KWYoutubeVideoSegment>> segments;
        for (const auto &[container, resolution] : row.segments) {
            auto segment = std::make_shared<KWYoutubeVideoSegment>();
            segment->setContainerFormat(container);
            segment->setResolution(resolution);
            segments << segment;
        }
        EXPECT_EQ(KWYoutubeParser::foundBestOneForApplePlatform(segments), row.expected);
    }
    // For an empty list 0 is not a valid index, so a caller has to check for entries before using
    // the answer.
    EXPECT_EQ(KWYoutubeParser::foundBestOneForApplePlatform({}), 0);
}

TEST(KWYoutubeParserTest, VersionCheck)
{
    KWUserDefaults &defaults = KWUserDefaults::standardUserDefaults();
    // Yesterday's date makes a check due now; the text must keep the yyyy-MM-dd form that is
    // compared below.
    defaults.setObject(kKWYoutubeDylibCheckDateKey, QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
    int fetches = 0;
    // Stands in for the download, counts its calls and reports failure, so the check must answer
    // that no update is needed.
    const auto fetch = [&fetches](const QString &address) {
        ++fetches;
        EXPECT_TRUE(address.isEmpty());
        return false;
    };
    EXPECT_FALSE(KWYoutubeParser::needUpdateYoutubeDownloader(fetch));
    EXPECT_EQ(fetches, 1);
    // The date moves to today although the fetch failed, so a failed fetch is not tried again
    // before the next day.
    EXPECT_EQ(defaults.stringForKey(kKWYoutubeDylibCheckDateKey), QDate::currentDate().toString("yyyy-MM-dd"));
    // The same day again: no fetch.
    EXPECT_FALSE(KWYoutubeParser::needUpdateYoutubeDownloader(fetch));
    EXPECT_EQ(fetches, 1);
    // The program's own fetcher fetches nothing in this build.
    EXPECT_FALSE(KWYoutubeParseController::downloadLatestYoutubeParseLib(QStringLiteral("https://example.invalid/p.so")));

    // Structure versions: 101 is current; newer or unknown needs a newer program; no library
    // answers no.
    EXPECT_FALSE(KWYoutubeParser::needUpdateYoutubeDownloaderForLib(testPluginPath()));
    EXPECT_TRUE(KWYoutubeParser::needUpdateYoutubeDownloaderForLib(testPluginPath("v102")));
    EXPECT_TRUE(KWYoutubeParser::needUpdateYoutubeDownloaderForLib(testPluginPath("noversion")));
    EXPECT_FALSE(KWYoutubeParser::needUpdateYoutubeDownloaderForLib(velmora::test::homeDir() + "/missing.so"));
}

} // namespace
