// The download manager's time for one job of five parts over loopback (no speed limit) against
// the curl command fetching the same five addresses from the same local test server. Prints the
// medians and their ratio (target: at most 1.1).
//
// usage: bench_youtube_download [megabytes per part] [rounds]

#include "KWBenchSupport.h"

#include "support/KWTestHTTPServer.h"
#include "youtube/KWYoutubeDownloadManager.h"
#include "youtube/KWYoutubeNode.h"

#include <QtCore/QDir>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <cstdio>
#include <cstdlib>

using namespace velmora::bench;
using velmora::test::KWTestHTTPServer;

// Each round times curl first and then a newly built manager on the same addresses, so both lists
// gain one sample per round. A failure on either side returns 1 before any result is printed.
int main(int argc, char **argv)
{
    // atoi() gives 0 for text that is not a number and max() lifts it to 1, so "abc" runs with 1
    // MB per part; the default of 50 applies only when the argument is missing.
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    constexpr int kParts = 5;

    // A private home: the settings and the partial files of the run stay out of the user's.
    QTemporaryDir home;
    // Set before QGuiApplication is built, since its constructor reads QT_QPA_PLATFORM to pick the
    // platform plugin.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    velmora::test::clearProxyVariables();
    QGuiApplication app(argc, argv);

    KWTestHTTPServer server(3600 * 1000);
    QStringList urls;
    // With -f curl exits with an error on an HTTP status of 400 or more, instead of saving the
    // error page as if it were the part.
    QList<QByteArray> curlCommand{"curl", "-s", "-f"};
    for (int i = 0; i < kParts; ++i) {
        // The cast comes before the multiplication, so 2048 MB or more does not overflow int. The
        // size is a multiple of 4, so filling size / 4 words leaves no byte uninitialized.
        QByteArray body(qsizetype(megabytes) * 1024 * 1024, Qt::Uninitialized);
        // A fixed seed per part: the bytes repeat from run to run, but differ between parts.
        QRandomGenerator generator(quint32(i + 1));
        generator.fillRange(reinterpret_cast<quint32 *>(body.data()), body.size() / 4);
        KWTestHTTPServer::Resource resource;
        resource.body = body;
        resource.etag = "\"part" + QByteArray::number(i) + "\"";
        const QByteArray path = "/part" + QByteArray::number(i);
        server.setResource(path, resource);
        urls << server.url(QString::fromLatin1(path));
        curlCommand << "-o" << QFile::encodeName(home.path() + "/curl" + QString::number(i)) << urls.last().toUtf8();
    }

    std::vector<double> curlSeconds;
    std::vector<double> managerSeconds;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        if (!runQuietly(curlCommand)) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlSeconds.push_back(secondsSince(start));

        const QString folder = home.path() + "/out" + QString::number(round);
        QDir().mkpath(folder);
        auto segment = std::make_shared<KWYoutubeVideoSegment>();
        segment->setContainerFormat("mp4");
        segment->setVideoURLs(urls);
        segment->setIsSelected(true);
        auto link = KWYoutubeLinkNode::linkNode();
        link->setTitle("Bench");
        link->setVideosSegments({segment});
        auto job = KWYoutubeNode::youtubeNode();
        job->setYoutubeLink(link);
        KWYoutubeDownloadManager manager;
        manager.setTempDownloadDir(home.path() + "/Downloads");
        // Restarted here so that building the nodes and the manager is not counted.
        start = Clock::now();
        manager.addJob(job, folder);
        while (manager.isDownloading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        managerSeconds.push_back(secondsSince(start));
        // The loop above ends when downloading stops for whatever reason, so the state decides
        // whether the sample counts.
        if (job->state() != KWYoutubeNodeStateFinished) {
            std::fprintf(stderr, "the download failed\n");
            return 1;
        }
        // Removed after the clock was read; with the defaults each round would otherwise leave 250
        // MB behind.
        QDir(folder).removeRecursively();
    }
    const double curlMedian = median(curlSeconds);
    const double managerMedian = median(managerSeconds);
    std::printf("five parts of %d MB over loopback, median of %d rounds\n", megabytes, rounds);
    std::printf("curl command:     %.3f s\n", curlMedian);
    std::printf("download manager: %.3f s\n", managerMedian);
    std::printf("ratio manager/curl: %.2f (target <= 1.1)\n", managerMedian / curlMedian);
    return 0;
}
