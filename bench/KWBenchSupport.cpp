/*
 * Gives the benchmark programs their common steps: settings redirected, test media generated,
 * commands spawned and waited for, and wall times gathered and reduced to a median. The process
 * environment is the shared state: the isolation step writes it before the Qt application object
 * exists, and a child started without an environment of its own inherits it. File items need that
 * application object, because their pending events are processed here. Failures come back as false
 * or an empty list, so a caller can stop before it reports figures from a broken run.
 */
#include "KWBenchSupport.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWFileNode.h"
#include "model/KWThumbnailCapture.h"
#include "platform/KWBundle.h"
#include "platform/KWProcessRunner.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velmora::bench {

namespace {

// The result borrows the buffers of texts, so the list must outlive it and stay unchanged while it
// is in use. The closing null is how posix_spawn finds the end; an empty list gives just that
// null.
std::vector<char *> pointers(QList<QByteArray> &texts)
{
    std::vector<char *> list;
    for (QByteArray &text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

} // namespace

int numberArgument(int argc, char **argv, int index, int fallback, int minimum)
{
    // atoi yields 0 for text that is no number, so with a minimum of 1 both "abc" and "-3" give 1;
    // the fallback is used only when the argument is absent.
    return argc > index ? std::max(minimum, std::atoi(argv[index])) : fallback;
}

void isolateSettingsIn(const QString &workPath, const char *bundleDir)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(workPath + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(workPath + QStringLiteral("/config")));
    // The final 0 keeps a value already set in the environment, so a caller can choose another
    // bundle from the shell; the two XDG folders above are replaced regardless.
    if (bundleDir)
        setenv("VELMORA_BUNDLE_PATH", bundleDir, 0);
}

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
}

namespace {

// Returns a value so that it can run as the initializer of m_isolated, between the folder and the
// application. Without a valid folder the environment stays untouched.
bool isolateSettingsInFolder(const QTemporaryDir &work, const char *bundleDir)
{
    if (!work.isValid())
        return false;
    isolateSettingsIn(work.path(), bundleDir);
    return true;
}

} // namespace

// The members are made in their order: the folder, the settings pointed into it, the application.
KWBenchApplication::KWBenchApplication(int &argc, char **argv, const char *bundleDir)
    : m_isolated(isolateSettingsInFolder(m_work, bundleDir))
    , m_application(argc, argv)
{
    nameApplication();
}

bool timeAlternately(int rounds, const std::function<std::optional<KWBenchPair>(int round)> &makeRound,
                     std::vector<double> &firstTimes, std::vector<double> &secondTimes)
{
    for (int round = 0; round <= rounds; ++round) {
        // Preparing the pair happens before the clock starts, so its cost is in neither side's
        // time.
        const std::optional<KWBenchPair> pair = makeRound(round);
        if (!pair)
            return false;
        const bool firstFirst = round % 2;
        for (int step = 0; step < 2; ++step) {
            // In round 1 firstFirst is true, so step 0 runs first and step 1 runs second; in round
            // 2 it is false and the order is reversed.
            const bool first = (step == 0) == firstFirst;
            const Clock::time_point start = Clock::now();
            if (!(first ? pair->first() : pair->second()))
                return false;
            // A failure in a later round leaves the times gathered so far in both vectors, so they
            // count only when the result is true.
            if (round > 0)
                (first ? firstTimes : secondTimes).push_back(secondsSince(start));
        }
    }
    return true;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Needs at least one value, since n / 2 - 1 would wrap around for n = 0. For 10, 1, 3, 2 the
    // sorted middle pair is 2 and 3, giving 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double cpuSeconds(int who)
{
    struct rusage usage;
    getrusage(who, &usage);
    // User and system time are added together. With 1 s + 900000 us and 0 s + 300000 us the result
    // is 1 + 1.2 = 2.2.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool runQuietly(const QList<QByteArray> &command, const QList<QByteArray> *environment)
{
    if (command.isEmpty())
        return false;
    // posix_spawnp takes non-const char pointers, so they point into local copies, which live
    // until the function returns.
    QList<QByteArray> words = command;
    std::vector<char *> argv = pointers(words);
    QList<QByteArray> entries = environment ? *environment : QList<QByteArray>();
    std::vector<char *> envp = pointers(entries);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // With no environment given, envp holds only its closing null and would start the child with
    // no variables at all; environ is passed instead.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                                   environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    // A signal arriving here can interrupt the wait, which is then simply resumed. Collecting the
    // child also adds its CPU time to what cpuSeconds(RUSAGE_CHILDREN) reports.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ZQMediaList makeGeneralH264Items(const QStringList &sources)
{
    const QString profileFile =
        KWBundleResourcePath(QStringLiteral("configFiles/Profiles/Video/Video_MP4_H264_General_Profile.plist"));
    ZQMediaList items;
    for (const QString &source : sources) {
        auto item = KWFileNode::fileNodeWithFile(source);
        auto profile = KWProfile::parserFromContentOfFile(profileFile);
        // One bad source discards the whole list, so a benchmark never times fewer items than it
        // asked for.
        if (!item || !profile) {
            std::fprintf(stderr, "could not make an item for %s\n", qPrintable(source));
            return {};
        }
        item->setProfile(profile);
        items.append(item);
    }
    // The order matters: only once the grabs have ended are all their events queued, and
    // processing them earlier could leave some to be delivered during a timed run.
    KWCaptureController::shareCaptureQueue()->waitForDone();
    QCoreApplication::processEvents();
    return items;
}

bool makeTestSource(const QString &ffmpeg, const QString &path, int seconds, int frequency)
{
    // Picture and tone get the same duration, so both streams end together. At 25 fps, -g 25 below
    // puts a keyframe at least once a second.
    const QString duration = QString::number(seconds);
    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.expectedOutputFile = path;
    const KWProcessResult result = runner.run(
        ffmpeg,
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=640x360:rate=25:duration=") + duration, QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(duration), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"),
         QStringLiteral("25"), QStringLiteral("-c:a"), QStringLiteral("aac"), path},
        options);
    if (!result.succeeded())
        std::fprintf(stderr, "could not make %s: %s\n", qPrintable(path), qPrintable(result.description()));
    return result.succeeded();
}

bool makeTestDisc(const QString &ffmpeg, const QString &folder, int seconds, const QByteArray &videoRate,
                  const QByteArray &maxRate)
{
    const QString title = folder + QStringLiteral("/title.mpg");
    QList<QByteArray> encode = {
        QFile::encodeName(ffmpeg), "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
        "testsrc2=size=720x576:rate=25:duration=" + QByteArray::number(seconds), "-f", "lavfi", "-i",
        "sine=frequency=440:duration=" + QByteArray::number(seconds), "-target", "pal-dvd", "-aspect", "16:9",
        "-b:v", videoRate};
    // Left out when empty, so that the peak rate set by -target pal-dvd stays in force.
    if (!maxRate.isEmpty())
        encode << "-maxrate" << maxRate;
    // ffmpeg applies output options to the next output named, so the title's path has to come
    // last.
    encode << "-c:a" << "ac3" << "-b:a" << "192k" << "-ac" << "2" << QFile::encodeName(title);
    if (!runQuietly(encode))
        return false;
    const QString xml = folder + QStringLiteral("/dvd.xml");
    QFile file(xml);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("<dvdauthor><vmgm/><titleset><titles><video format=\"pal\" aspect=\"16:9\" widescreen=\"nopanscan\"/>"
               "<audio lang=\"en\"/><pgc><vob file=\"" + QFile::encodeName(title) + "\"/></pgc></titles></titleset>"
               "</dvdauthor>\n");
    // Closing flushes the text to disk before dvdauthor, a separate process, reads it.
    file.close();
    // dvdauthor takes its default video format from this variable. It reaches the child because
    // runQuietly is given no environment, and it stays set for later children of this process too.
    qputenv("VIDEO_FORMAT", "PAL");
    return runQuietly({"dvdauthor", "-o", QFile::encodeName(folder + QStringLiteral("/disc")), "-x", QFile::encodeName(xml)});
}

} // namespace velmora::bench
