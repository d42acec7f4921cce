// Probing cost: 50 generated media files made into file items (KWFileNode, no thumbnail) against
// the `mediainfo` command run on each of the same files. Prints the medians and their ratio
// (target <= 1.0), and for reference the ratio against one `mediainfo` call given all 50 files.
//
// usage: bench_probe [rounds]

#include "KWBenchSupport.h"

#include "model/KWFileNode.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace velmora::bench;

namespace {

constexpr int kDefaultRounds = 5;
constexpr int kFileCount = 50;
constexpr double kRatioTarget = 1.0;

// Runs a program with its output discarded; true on exit status 0.
bool run(const QString &program, const QStringList &arguments)
{
    QList<QByteArray> command{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        command << argument.toUtf8();
    return runQuietly(command);
}

// Containers and streams the task list meets: 2 s of 320x240 picture and tone each.
struct SourceKind {
    const char *name;
    QStringList options;
};

// Five kinds of source, each copied under ten names: 50 files in one folder.
QStringList makeFiles(const QString &ffmpeg, const QString &folder)
{
    const QStringList input{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc2=size=320x240:rate=25:duration=2"), QStringLiteral("-f"),
                            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=2")};
    const QStringList x264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                           QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac")};
    const SourceKind kinds[] = {
        {"mp4", x264},
        {"mkv", x264},
        {"ts", x264},
        {"mov", {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac")}},
        {"avi", {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}},
    };
    QStringList files;
    for (const SourceKind &kind : kinds) {
        const QString source = folder + QStringLiteral("/source.") + QLatin1String(kind.name);
        const QStringList arguments = QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                                  QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")}
                                    + input + kind.options + QStringList{source};
        if (!run(ffmpeg, arguments))
            return {};
        for (int copy = 0; copy < kFileCount / int(std::size(kinds)); ++copy) {
            const QString file = folder + QStringLiteral("/clip-%1-%2.").arg(QLatin1String(kind.name)).arg(copy)
                               + QLatin1String(kind.name);
            if (!QFile::copy(source, file))
                return {};
            files << file;
        }
        QFile::remove(source);
    }
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    // Settings, log and profiles of this run stay in its own folder, not the user's.
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(work.path() + QLatin1Char('/') + QLatin1String(variable)));
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString mediainfo = QStandardPaths::findExecutable(QStringLiteral("mediainfo"));
    if (ffmpeg.isEmpty() || mediainfo.isEmpty()) {
        std::fprintf(stderr, "ffmpeg and mediainfo are needed\n");
        return 1;
    }
    const QString folder = work.path() + QStringLiteral("/media");
    QDir().mkpath(folder);
    std::printf("making %d files (mp4, mkv, ts, mov, avi)...\n", kFileCount);
    const QStringList files = makeFiles(ffmpeg, folder);
    if (files.size() != kFileCount) {
        std::fprintf(stderr, "could not make the files\n");
        return 1;
    }

    const auto probeAll = [&files] {
        for (const QString &file : files)
            if (!KWFileNode::fileNodeWithFileSnapshot(file, false))
                return false;
        return true;
    };
    const auto commandEach = [&files, &mediainfo] {
        for (const QString &file : files)
            if (!run(mediainfo, {file}))
                return false;
        return true;
    };
    const auto commandOnce = [&files, &mediainfo] { return run(mediainfo, files); };

    // The first probe loads the libraries and the settings: measured apart, then every round
    // alternates the order so that drift hits both alike.
    const Clock::time_point first = Clock::now();
    const bool firstOk = KWFileNode::fileNodeWithFileSnapshot(files.first(), false) != nullptr;
    const double firstProbe = secondsSince(first);
    if (!firstOk || !commandEach() || !probeAll()) {
        std::fprintf(stderr, "a probe failed\n");
        return 1;
    }
    std::vector<double> probes, each, once;
    for (int round = 0; round < rounds; ++round) {
        const bool probeFirst = round % 2 == 0;
        for (int step = 0; step < 3; ++step) {
            const int which = probeFirst ? step : (2 - step);
            const Clock::time_point start = Clock::now();
            const bool ok = which == 0 ? probeAll() : which == 1 ? commandEach() : commandOnce();
            if (!ok) {
                std::fprintf(stderr, "a probe failed\n");
                return 1;
            }
            (which == 0 ? probes : which == 1 ? each : once).push_back(secondsSince(start));
        }
        std::printf("round %d: KWFileNode %.3f s, mediainfo per file %.3f s, mediainfo once %.3f s\n", round + 1,
                    probes.back(), each.back(), once.back());
    }
    const double ratio = median(probes) / median(each);
    std::printf("first probe of the run (libraries loading): %.1f ms\n", firstProbe * 1000);
    std::printf("probing %d files through KWFileNode vs the mediainfo command per file (median of %d): "
                "%.3f s / %.3f s = ratio %.3f (target <= %.1f)\n",
                kFileCount, rounds, median(probes), median(each), ratio, kRatioTarget);
    std::printf("for reference, vs one mediainfo call with all %d files: %.3f s / %.3f s = ratio %.3f\n", kFileCount,
                median(probes), median(once), median(probes) / median(once));
    return 0;
}
