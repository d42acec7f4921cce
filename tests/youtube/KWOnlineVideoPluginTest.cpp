// Our online-video plug-in on pages served by the local test server: the exact record of a
// page, the link made from it, refused addresses and pages, the field limits, the proxy, two
// analyses at once in one loaded copy, the cap on candidates, the deadline and Cancel on
// addresses that never answer, why a page could not be read, and sizes beyond belief.

#include "support/KWTestHTTPServer.h"
#include "support/TestSupport.h"
#include "youtube/KWOnlineVideoPlugin.h"
#include "youtube/KWYoutubeParseController.h"
#include "youtube/KWYoutubeParser.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtNetwork/QTcpServer>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using velmora::test::KWTestHTTPServer;

// Both ways into the plug-in take their path from here: the Plugin class loads it directly and the
// link tests pass it to KWYoutubeParser, so the two halves of a test exercise the same file.
QString pluginPath()
{
    return KWYoutubeParseController::youtubeParseDylibPath(true);
}

// The loaded plug-in's entry points.
class Plugin {
public:
    // RTLD_NOW resolves the plug-in's undefined functions at load time, so a missing one shows up
    // here with its dlerror() text and not in the middle of an analysis. RTLD_LOCAL keeps its
    // symbols out of the lookup of later loaded libraries. If the load fails, the test is marked
    // failed and the entry points stay null, which makes analyse() return an empty list.
    Plugin() : m_handle(dlopen(pluginPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle) {
            ADD_FAILURE() << dlerror();
            return;
        }
        // dlsym() finds a function by its exact exported name and returns null for an unknown one.
        // Nothing checks that a signature matches, so these names and the function types of the
        // plug-in's header have to change together.
        initialize = reinterpret_cast<KWOnlineVideoInitializeFn>(dlsym(m_handle, "initialize"));
        setProxy = reinterpret_cast<KWOnlineVideoSetProxyFn>(dlsym(m_handle, "SetProxy"));
        getInfo = reinterpret_cast<KWOnlineVideoGetInfoFn>(dlsym(m_handle, "get_online_video_info_20120922"));
        freeInfo = reinterpret_cast<KWOnlineVideoFreeInfoFn>(dlsym(m_handle, "free_online_video_info_20120922"));
        uninstall = reinterpret_cast<KWOnlineVideoUninstallFn>(dlsym(m_handle, "uninstall"));
        setCancelFlag = reinterpret_cast<KWOnlineVideoSetCancelFlagFn>(dlsym(m_handle, "SetCancelFlag"));
        getLastFailure = reinterpret_cast<KWOnlineVideoGetLastFailureFn>(dlsym(m_handle, "GetLastFailure"));
    }
    // dlclose() gives back one reference. While a second Plugin holds the same file, the library
    // stays loaded and that object's pointers stay valid.
    ~Plugin()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    void *handle() const { return m_handle; }

    // One analysis as the program runs it; the record as text lines, empty when NULL.
    QStringList analyse(const QString &address, const char *proxy = nullptr, const int32_t *cancelFlag = nullptr)
    {
        // The calls follow a fixed order: initialize, then the optional proxy and cancel flag,
        // then the analysis, the failure reason, the release of the record and uninstall. When
        // initialize refuses, nothing has been set up, so the function leaves without the closing
        // calls.
        if (!initialize || !initialize())
            return {};
        // Without a proxy, SetProxy is not called at all rather than called with an empty text.
        // ProxyOfTheAnalysis depends on this to see whether the proxy of an earlier analysis
        // lingers.
        if (proxy)
            setProxy(proxy);
        // The plug-in gets the address of the flag, not its value, so another thread can raise it
        // while getInfo() is running. The variable must therefore outlive the analysis.
        if (cancelFlag)
            setCancelFlag(cancelFlag);
        online_video_info *info = getInfo(address.toUtf8().constData());
        // Cleared on every run, so that a successful analysis does not show the reason of the
        // failed one before it.
        lastFailure = {};
        // The reason is the return value and the HTTP status comes back through the pointer. It is
        // read straight after getInfo(), on the same thread and before uninstall().
        if (!info && getLastFailure)
            lastFailure.reason = getLastFailure(&lastFailure.httpStatus);
        // The text is copied into Qt strings here because freeInfo() releases the record on the
        // next line. A failed analysis passes its null record to freeInfo() as well.
        const QStringList lines = info ? describe(*info) : QStringList();
        freeInfo(info);
        uninstall();
        return lines;
    }

    // The result is five header lines (title, two covers, duration, status) followed by one line
    // per stream. Tests rely on that: record[5] is the first stream and the size minus 5 is the
    // number of streams. Unknown text fields stay empty between the bars, as in
    // "4000||flv||http...".
    static QStringList describe(const online_video_info &info)
    {
        QStringList lines;
        lines << "title " + QString::fromUtf8(info.title) << "cover1 " + QString::fromUtf8(info.cover1)
              << "cover2 " + QString::fromUtf8(info.cover2) << QStringLiteral("duration %1").arg(info.duration)
              << QStringLiteral("status %1").arg(info.status);
        for (uint32_t i = 0; i < info.stream_count; ++i) {
            const online_video_stream &s = *info.streams[i];
            QStringList urls;
            for (uint32_t u = 0; u < s.url_count; ++u)
                urls << QString::fromUtf8(s.urls[u]);
            // The size is filled in first, then the four texts in a single call. That call
            // replaces its markers in one pass, so a percent sequence inside an address, such as
            // %20, is not taken for a marker by a later replacement.
            lines << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(s.size)
                         .arg(QString::fromUtf8(s.codec), QString::fromUtf8(s.container), QString::fromUtf8(s.quality),
                              urls.join(' '));
        }
        return lines;
    }

    // The entry points are null until the constructor finds them, and stay null when the library
    // could not be loaded.
    KWOnlineVideoInitializeFn initialize = nullptr;
    KWOnlineVideoSetProxyFn setProxy = nullptr;
    KWOnlineVideoGetInfoFn getInfo = nullptr;
    KWOnlineVideoFreeInfoFn freeInfo = nullptr;
    KWOnlineVideoUninstallFn uninstall = nullptr;
    KWOnlineVideoSetCancelFlagFn setCancelFlag = nullptr;
    KWOnlineVideoGetLastFailureFn getLastFailure = nullptr;
    // Why the last analyse() got no record.
    KWYoutubePageFailure lastFailure;

private:
    // Holds one dlopen() reference, given back by the destructor, or null after a failed load.
    void *m_handle;
};

// GoogleTest builds a new fixture for each test, so served pages and the request log start empty.
// Members are destroyed in reverse order: the plug-in reference goes first, while the server still
// exists.
class KWOnlineVideoPluginTest : public ::testing::Test {
protected:
    // A proxy taken from the machine's environment could draw requests away from the local server,
    // and would upset the check that an analysis without a proxy cannot reach the made-up host.
    void SetUp() override { velmora::test::clearProxyVariables(); }

    // Publishes a page and returns the full address to analyse. A gated page is accepted by the
    // server but held back until releaseGate(), which lets a test catch several analyses in
    // mid-request.
    QString servePage(const QByteArray &path, const QByteArray &html, bool gzip = false, bool gated = false)
    {
        KWTestHTTPServer::Resource page;
        page.body = html;
        page.contentType = "text/html; charset=utf-8";
        page.gzip = gzip;
        page.gated = gated;
        m_server.setResource(path, page);
        return url(path);
    }
    // The body's length is the size the plug-in has to discover. Turning off head and then ranges
    // takes away one way of learning it after the other. No address is returned because the pages
    // name their media by path.
    void serveMedia(const QByteArray &path, int size, bool head = true, bool ranges = true)
    {
        KWTestHTTPServer::Resource media;
        media.body = QByteArray(size, 'm');
        media.head = head;
        media.ranges = ranges;
        m_server.setResource(path, media);
    }
    QString url(const QByteArray &path) const { return m_server.url(QString::fromLatin1(path)); }

    KWTestHTTPServer m_server;
    Plugin m_plugin;
};

// One page with many variants side by side: two titles, a poster relative to the page, heights on
// the video, on a source and under two attribute names, codecs in three spellings, sources without
// a type, and v720.mp4 listed twice. ExactRecordOfAPage spells out what must become of them.
const QByteArray kFullPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<title>  The page title </title>
<meta property="og:title" content="Ünïcode clip">
<meta property="og:image" content="/img/cover.jpg">
<meta property="og:video:duration" content="125">
<meta property="og:video" content="/media/og.mp4">
<meta property="og:video:type" content="video/mp4">
</head><body>
<video poster="poster.png" data-height="720">
  <source src="/media/v720.mp4" type='video/mp4; codecs="avc1.64001F, mp4a.40.2"'>
  <source src="/media/v360.webm" type='video/webm; codecs="vp8, vorbis"' data-height="360">
  <source src="/media/v1080.webm" type='video/webm; codecs="vp09.00.40.08"' height="1080">
  <source src="/media/v720.mp4" type="video/mp4">
</video>
<video src="clip.flv"></video>
<audio><source src="/media/a.m4a"></audio>
<audio><source src="/media/a.ogg" type="audio/ogg; codecs=vorbis"></audio>
</body></html>
)";

// Each file gets a different size, so a size attached to the wrong stream changes the record. The
// page lies under /youtube/ on purpose: "poster.png" and "clip.flv" resolve to that folder, while
// paths with a leading slash resolve from the root.
TEST_F(KWOnlineVideoPluginTest, ExactRecordOfAPage)
{
    const QString page = servePage("/youtube/watch", kFullPage);
    serveMedia("/media/v720.mp4", 1000);
    serveMedia("/media/v360.webm", 2000);
    serveMedia("/media/v1080.webm", 3000);
    serveMedia("/youtube/clip.flv", 4000, false);            // no HEAD: from the range's total
    serveMedia("/media/a.m4a", 5000, false, false);          // no HEAD, no ranges: the whole length
    serveMedia("/media/a.ogg", 6000);
    serveMedia("/media/og.mp4", 7000);

    // og:title wins over the title element. v720.mp4 takes its height 720 from the video element,
    // but v360.webm's own 360 beats that 720. "avc1..." becomes h264 and "vp09..." becomes vp9,
    // and a.m4a, which has no type, is still aac. The repeated v720.mp4 gives one line, and the
    // og:video stream comes last although its tag stands first in the page.
    const QStringList expected = {
        "title Ünïcode clip",
        "cover1 " + url("/img/cover.jpg"),
        "cover2 " + url("/youtube/poster.png"),
        "duration 125",
        "status 0",
        "1000|h264|mp4|720|" + url("/media/v720.mp4"),
        "2000|vp8|webm|360|" + url("/media/v360.webm"),
        "3000|vp9|webm|1080|" + url("/media/v1080.webm"),
        "4000||flv||" + url("/youtube/clip.flv"),
        "5000|aac|m4a|audio|" + url("/media/a.m4a"),
        "6000|vorbis|ogg|audio|" + url("/media/a.ogg"),
        "7000||mp4||" + url("/media/og.mp4"),
    };
    EXPECT_EQ(m_plugin.analyse(page), expected);

    // The program's link: VP9 dropped, the AAC stream merged into every segment's size.
    bool tryAgain = false;
    const auto link = KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(page, pluginPath(), &tryAgain);
    // An ASSERT, since the lines below dereference the link and a null one would crash the test
    // program instead of failing this test.
    ASSERT_TRUE(link);
    QStringList segments;
    for (const auto &segment : link->videosSegments())
        segments << segment->description() + ' ' + segment->containerFormat() + ' ' + segment->videoFormat();
    // With the 5000 bytes of audio added, the four sizes are 6000, 7000, 9000 and 12000 bytes,
    // which all round to 0.01 MB. A stream without a known height is shown as 0P.
    EXPECT_EQ(segments, QStringList({"720P 0.01mb mp4 h264", "360P 0.01mb webm vp8", "0P 0.01mb flv ",
                                     "0P 0.01mb mp4 "}));
    // 1000 bytes of video plus 5000 of AAC. The Vorbis stream is larger, at 6000 bytes, but is not
    // the one chosen; with it the sum would be 7000.
    EXPECT_EQ(link->videosSegments()[0]->videoSize(), 6000);
    EXPECT_EQ(link->biggestSizeOfAudioStream(), QStringList({url("/media/a.m4a")}));
    EXPECT_EQ(link->audioStreamSize(), 5000);
    EXPECT_EQ(link->title(), QStringLiteral("Ünïcode clip"));
    EXPECT_EQ(link->duration(), 125);
}

// A table of addresses, each with the expected number of streams and, where no record may come
// back, the reason and HTTP status. No record (-1) and a record without streams (0) are different
// results: a readable page without video is not a failure.
TEST_F(KWOnlineVideoPluginTest, RefusedAddressesAndPages)
{
    // The one good source. The hostile page lists it after the refused ones, so finding it shows
    // that a refused source does not end the search.
    serveMedia("/media/ok.mp4", 100);
    const QByteArray video = R"(<video src="/media/ok.mp4"></video>)";
    const qsizetype tenMiB = 10 * 1024 * 1024;
    // Builds a page of exactly the given size by filling with spaces. The 14 is the length of the
    // closing "</body></html>", which is appended afterwards. The size must be larger than the
    // fixed parts; the smallest used here is 4096.
    auto padded = [&](qsizetype size) {
        QByteArray html = "<html><body>" + video;
        html += QByteArray(size - html.size() - 14, ' ');
        return html + "</body></html>";
    };
    // A port nobody listens on: the connection is refused.
    quint16 closedPort = 0;
    {
        // listen() without a port number lets the system pick a free one. The probe is destroyed
        // at the end of this block, which closes the port again and leaves its number for the
        // refused connection.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    KWTestHTTPServer::Resource failing;
    failing.status = 500;
    m_server.setResource("/youtube/broken", failing);
    failing.status = 410;
    m_server.setResource("/youtube/gone", failing);
    // Rows that expect a record leave out the last two fields, whose defaults mean no failure and
    // no HTTP status.
    struct Row {
        const char *name;
        QString address;
        int streams;                       // -1: no record
        int32_t reason = KW_ONLINE_VIDEO_FAILURE_NONE;   // why, when there is none
        int32_t httpStatus = 0;
    };
    // The first page needs the delimiter html in its raw string, because alert(1)" contains the
    // two characters that would end a plain one. The size limit is tested at its edge: 10485760
    // bytes pass and 10485761 do not. The gzip row is mostly spaces and small on the wire, so it
    // shows that the unpacked size counts. Status 200 beside TOO_LARGE means the server answered
    // well and the page was still refused; status 0 means there was no HTTP answer.
    const QList<Row> rows = {
        {"hostile sources skipped",
         servePage("/youtube/hostile", R"html(<html><body><video src="file:///etc/passwd"></video>
             <video><source src="javascript:alert(1)" type="video/mp4"><source src="data:video/mp4;base64,AAAA"></video>
             <video src="ftp://127.0.0.1/x.mp4"></video>)html" + video + "</body></html>"),
         1},
        {"no video", servePage("/youtube/plain", "<html><head><title>Text only</title></head><body><p>hi</p></body></html>"), 0},
        {"exactly 10 MiB", servePage("/youtube/ten", padded(tenMiB)), 1},
        {"past 10 MiB", servePage("/youtube/big", padded(tenMiB + 1)), -1, KW_ONLINE_VIDEO_FAILURE_TOO_LARGE, 200},
        {"small gzip page", servePage("/youtube/small-gzip", padded(4096), true), 1},
        {"gzip inflating past 10 MiB", servePage("/youtube/bomb", padded(tenMiB + 4096), true), -1,
         KW_ONLINE_VIDEO_FAILURE_TOO_LARGE, 200},
        {"not found", url("/youtube/missing"), -1, KW_ONLINE_VIDEO_FAILURE_NOT_FOUND, 404},
        {"gone", url("/youtube/gone"), -1, KW_ONLINE_VIDEO_FAILURE_NOT_FOUND, 410},
        {"server error", url("/youtube/broken"), -1, KW_ONLINE_VIDEO_FAILURE_HTTP_ERROR, 500},
        {"connection refused", QStringLiteral("http://127.0.0.1:%1/watch").arg(closedPort), -1,
         KW_ONLINE_VIDEO_FAILURE_NO_ANSWER, 0},
        {"not http", QStringLiteral("file:///etc/passwd"), -1, KW_ONLINE_VIDEO_FAILURE_OTHER, 0},
    };
    // The first address is a proper HTTP one, so the check of the address passed in cannot catch
    // this case; the redirect target has to be checked too. The status reported is that of the
    // redirect itself, 302.
    KWTestHTTPServer::Resource redirect;
    redirect.status = 302;
    redirect.location = "file:///etc/passwd";
    m_server.setResource("/youtube/to-file", redirect);
    for (const Row &row : rows + QList<Row>{{"redirect to file:", url("/youtube/to-file"), -1,
                                             KW_ONLINE_VIDEO_FAILURE_OTHER, 302}}) {
        // Adds the row's name to every failure message inside the loop, which would otherwise look
        // the same for each row.
        SCOPED_TRACE(row.name);
        const QStringList record = m_plugin.analyse(row.address);
        // Takes off the five header lines: six lines are one stream, five are none, and an empty
        // list is -1.
        EXPECT_EQ(record.isEmpty() ? -1 : int(record.size()) - 5, row.streams);
        // Without streams the last line would be the status line, so this check is limited to rows
        // that expect one. The codec is blank because the source states no type; the container
        // comes from the address.
        if (row.streams > 0) {
            EXPECT_EQ(record.last(), "100||mp4||" + url("/media/ok.mp4"));
        }
        EXPECT_EQ(m_plugin.lastFailure.reason, row.reason);
        EXPECT_EQ(m_plugin.lastFailure.httpStatus, row.httpStatus);
    }
}

TEST_F(KWOnlineVideoPluginTest, FieldLimits)
{
    // A 300-byte cover address is left out, never cut; a long title is cut at a character.
    const QByteArray longCover = "/img/" + QByteArray(300 - url("/img/").size(), 'c') + ".jpg";
    // Whatever the length of the server's address, the filling brings it to 300 bytes and ".jpg"
    // makes it 304. This line guards that sum, since a shorter address would fit and the test
    // would prove nothing.
    ASSERT_GE(url(QByteArray(longCover)).toUtf8().size(), 300);
    const QString title = QString(200, QChar(0x00e9));   // 400 bytes of UTF-8
    const QString page = servePage("/youtube/long", "<html><head><meta property=\"og:image\" content=\"" + longCover
                                                       + "\"><title>" + title.toUtf8()
                                                       + "</title></head><body><video poster=\"/p.png\"></video></body></html>");
    const QStringList record = m_plugin.analyse(page);
    // Five lines mean no stream: a video element that has a poster but no source contributes its
    // cover only.
    ASSERT_EQ(record.size(), 5);
    // 127 of these two-byte characters take 254 bytes and one more would need 256. Cutting at byte
    // 255 would leave half a character at the end.
    EXPECT_EQ(record[0], "title " + title.left(127));
    // The poster moves up into the first cover field, so a cover that is left out leaves no gap.
    EXPECT_EQ(record[1], "cover1 " + url("/p.png"));
    EXPECT_EQ(record[2], QStringLiteral("cover2 "));
}

TEST_F(KWOnlineVideoPluginTest, ProxyOfTheAnalysis)
{
    // Names under .invalid are reserved and do not resolve, so this page can be reached only by
    // asking the local server as a proxy.
    m_server.setProxyHost("site.youtube.invalid");
    servePage("/watch", "<html><head><title>Proxied</title></head><body></body></html>");
    const QString address = QStringLiteral("http://site.youtube.invalid/watch");
    const QByteArray proxy = "127.0.0.1:" + QByteArray::number(m_server.port());
    // value(0) gives an empty string for an empty list, so a failed analysis shows as a mismatch
    // and not as a crash.
    EXPECT_EQ(m_plugin.analyse(address, proxy.constData()).value(0), QStringLiteral("title Proxied"));
    // The next analysis on this thread sets no proxy and cannot reach the host.
    EXPECT_TRUE(m_plugin.analyse(address).isEmpty());
}

// Both pages are gated, which keeps the two analyses inside getInfo() at the same moment. Anything
// the plug-in kept once for the whole process, such as a current page, would then show up as mixed
// results.
TEST_F(KWOnlineVideoPluginTest, TwoAnalysesAtOnceInOneLoadedCopy)
{
    // Loading the same file again gives the same copy.
    Plugin second;
    // Equal handles prove that the threads below share one set of the plug-in's global variables.
    // With two copies the test would pass without testing anything.
    EXPECT_EQ(second.handle(), m_plugin.handle());
    serveMedia("/media/ok.mp4", 100);
    const QString first = servePage("/youtube/one", "<html><head><title>One</title></head><body>"
                                                    "<video src=\"/media/ok.mp4\"></video></body></html>", false, true);
    const QString other = servePage("/youtube/two", "<html><head><title>Two</title></head><body>"
                                                    "<video src=\"/media/ok.mp4\"></video></body></html>", false, true);
    QStringList one;
    QStringList two;
    // Each thread has its own Plugin object and its own result list, so the threads share nothing
    // on the test's side. The lists are read after join().
    std::thread a([&] { one = m_plugin.analyse(first); });
    std::thread b([&] { two = second.analyse(other); });
    // The outcome is stored and asserted only after the joins. A failing ASSERT here would return
    // from the test with running threads, and destroying a joinable std::thread ends the program.
    // The gate is opened in either case so that both threads can finish.
    const bool bothHeld = velmora::test::waitFor([&] { return m_server.heldCount() == 2; }, 30000);
    m_server.releaseGate();
    a.join();
    b.join();
    ASSERT_TRUE(bothHeld);
    EXPECT_EQ(one.value(0), QStringLiteral("title One"));
    EXPECT_EQ(two.value(0), QStringLiteral("title Two"));
    EXPECT_EQ(one.value(5), "100||mp4||" + url("/media/ok.mp4"));
    EXPECT_EQ(two.value(5), "100||mp4||" + url("/media/ok.mp4"));
}

TEST_F(KWOnlineVideoPluginTest, OnlyTheStreamsTheProgramReadsAreSized)
{
    // 3,000 sources: the first 256 are described and sized, the rest never asked for.
    QByteArray html = "<html><body>";
    // The size is 100 plus the index, so it identifies the stream: the last one kept, number 255,
    // must show 355 bytes.
    for (int i = 0; i < 3000; ++i) {
        const QByteArray path = "/media/m" + QByteArray::number(i) + ".mp4";
        serveMedia(path, 100 + i);
        html += "<video src=\"" + path + "\"></video>";
    }
    const QString page = servePage("/many", html + "</body></html>");
    const QStringList record = m_plugin.analyse(page);
    ASSERT_EQ(record.size(), 5 + KW_ONLINE_VIDEO_MAX_STREAMS);
    EXPECT_EQ(record[5], "100||mp4||" + url("/media/m0.mp4"));
    EXPECT_EQ(record.last(), "355||mp4||" + url("/media/m255.mp4"));
    const auto requests = m_server.requests();
    // Every file answers HEAD, so one request is enough for its size: 1 page and 256 streams make
    // 257 requests.
    EXPECT_EQ(requests.size(), 1 + KW_ONLINE_VIDEO_MAX_STREAMS);   // the page, one HEAD per stream
    for (const auto &request : requests) {
        if (request.method == "HEAD") {
            // Gets the index back from the path: "/media/m255.mp4" without its first 8 and last 4
            // characters is 255.
            EXPECT_LT(request.path.mid(8).chopped(4).toInt(), KW_ONLINE_VIDEO_MAX_STREAMS) << request.path.constData();
        }
    }
}

TEST_F(KWOnlineVideoPluginTest, AddressesThatNeverAnswerEndByTheDeadlineAndCancelEndsSooner)
{
    // Two analyses at once, each of a page whose two streams are accepted and never answered.
    for (const QByteArray name : {"a1", "a2", "b1", "b2"}) {
        // The gate is not opened in this test, so these requests stay unanswered until the
        // analyses give up by themselves.
        KWTestHTTPServer::Resource silent;
        silent.body = "never";
        silent.gated = true;
        m_server.setResource("/silent/" + name, silent);
    }
    const QString waited = servePage("/waited", "<html><body><video src=\"/silent/a1\"></video>"
                                                "<video src=\"/silent/a2\"></video></body></html>");
    const QString cancelled = servePage("/cancelled", "<html><body><video src=\"/silent/b1\"></video>"
                                                      "<video src=\"/silent/b2\"></video></body></html>");
    int32_t cancelFlag = 0;
    std::atomic<bool> waitedDone{false};
    std::atomic<bool> cancelledDone{false};
    QStringList waitedRecord;
    QStringList cancelledRecord;
    const auto begin = std::chrono::steady_clock::now();
    double waitedSeconds = 0;
    // Thread a has no cancel flag and runs into the deadline. It writes its record and time before
    // setting waitedDone; the main thread reads those two after join(), and only the atomic flag
    // earlier.
    std::thread a([&] {
        waitedRecord = m_plugin.analyse(waited);
        waitedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        waitedDone = true;
    });
    std::thread b([&] {
        cancelledRecord = m_plugin.analyse(cancelled, nullptr, &cancelFlag);
        cancelledDone = true;
    });
    // Both streams of both pages are asked for at once.
    const bool allHeld = velmora::test::waitFor([&] { return m_server.heldCount() == 4; }, 30000);
    // The plug-in takes a pointer to a plain int32_t, so the store uses the compiler's atomic
    // builtin in place of std::atomic. The value is written while thread b's analysis is reading
    // it.
    __atomic_store_n(&cancelFlag, 1, __ATOMIC_RELEASE);
    const bool cancelEnded = velmora::test::waitFor([&] { return cancelledDone.load(); }, 60000);
    // Both analyses started together, so if the other one is still waiting, it was the flag and
    // not the deadline that ended this one.
    const bool cancelEndedFirst = cancelEnded && !waitedDone.load();
    a.join();
    b.join();
    EXPECT_TRUE(allHeld);
    EXPECT_TRUE(cancelEndedFirst);
    // One deadline of about 30 s for the whole analysis, not 30 s per request (generous bound).
    EXPECT_LT(waitedSeconds, 60);
    // Five header lines and two streams: running out of time leaves the sizes unknown but keeps
    // the record. The container is blank too, as "/silent/a1" has no suffix and the source no
    // type.
    ASSERT_EQ(waitedRecord.size(), 7);
    EXPECT_EQ(waitedRecord[5], "0||||" + url("/silent/a1"));
    EXPECT_EQ(waitedRecord[6], "0||||" + url("/silent/a2"));
    EXPECT_EQ(m_server.heldCount(), 4);   // nothing asked again after the deadline or the cancel
}

TEST_F(KWOnlineVideoPluginTest, SizesBeyondBeliefAreUnknownAndTheirStreamsStay)
{
    // Totals a server announces for the range 0-0 (no HEAD): beyond 1 TiB, or none, is unknown.
    const struct {
        // The limit of 1 TiB is 2 to the power of 40, which a double holds exactly, so both sides
        // of the limit can be compared without a tolerance.
        QByteArray total;
        double size;
    } totals[] = {
        {QByteArray(400, '9'), 0},            // reads as infinity
        {"1099511627777", 0},                 // 1 TiB and a byte
        {"1099511627776", 1099511627776.0},   // 1 TiB
        {"*", 0},
    };
    QByteArray html = "<html><body>";
    for (size_t i = 0; i < std::size(totals); ++i) {
        KWTestHTTPServer::Resource media;
        // The body's own 10 bytes must not appear as a size anywhere: if the announced total is
        // refused, the result is 0 and not the length of what was sent.
        media.body = QByteArray(10, 'h');
        media.head = false;
        media.rangeTotal = totals[i].total;
        const QByteArray path = "/media/s" + QByteArray::number(qulonglong(i)) + ".mp4";
        m_server.setResource(path, media);
        html += "<video src=\"" + path + "\"></video>";
    }
    const QString page = servePage("/sizes", html + "</body></html>");
    const QStringList record = m_plugin.analyse(page);
    ASSERT_EQ(record.size(), 5 + int(std::size(totals)));
    for (size_t i = 0; i < std::size(totals); ++i)
        EXPECT_EQ(record[5 + int(i)], QStringLiteral("%1||mp4||").arg(totals[i].size)
                                          + url("/media/s" + QByteArray::number(qulonglong(i)) + ".mp4"));

    // The program keeps every stream; the unknown ones with size 0.
    bool tryAgain = false;
    const auto link = KWYoutubeParser::analysisYoutubeWebSourceDylibPathTryAgain(page, pluginPath(), &tryAgain);
    ASSERT_TRUE(link);
    // Checked with ASSERT before the loop indexes the list. The page has no audio stream, so each
    // size must come through unchanged, with nothing added.
    ASSERT_EQ(link->videosSegments().size(), qsizetype(std::size(totals)));
    for (size_t i = 0; i < std::size(totals); ++i)
        EXPECT_EQ(link->videosSegments()[qsizetype(i)]->videoSize(), totals[i].size);
}

} // namespace
