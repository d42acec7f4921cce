// A whole DVD title through the conversion manager (KWVideoConverterStart, as the job loop calls
// it) against the very engine commands that conversion ran, started bare one after another from
// here, per road: AVI, H.264 MP4, MPEG-2 and the main-title backup. The title is PAL 16:9 at real
// rates (MPEG-2 at 4 Mbit/s, 8 Mbit/s at most, AC-3 at 192 kbit/s), made once and kept in the
// user's cache folder. Each side runs best of N, in turn; the ratio is best against best.
//
// The commands are read from the log of an untimed first conversion (the core logs each one it
// runs); the copied AC-3 track's cut, which the core makes in-process, is made here in-process
// too. Besides the ratio, the bench shows where the time outside the engine's steps went: the
// manager's whole call against the sum of the steps' own times that the core logged.
//
// usage: bench_dvd_convert [rounds] [seconds of title]

#include "KWBenchSupport.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWMEncoderCommand.h"
#include "model/KWDVDNode.h"
#include "platform/KWTemporaryFolder.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

#include "mencoderArgv/DVDShippedProfiles.h"
#include "support/DVDItem.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace velmora::bench;

namespace {

constexpr int kDefaultRounds = 3;
constexpr int kDefaultTitleSeconds = 60;
constexpr double kOverheadTarget = 1.05;
// The disc's recipe; a new recipe makes a new cache entry.
const QString kDiscRecipe = QStringLiteral("pal-16x9-mpeg2-4000k-ac3-192k-v1");

struct Road {
    const char *name;
    const char *builder;
};

const Road kRoads[] = {
    {"AVI", "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder"},
    {"H.264 MP4", "DVD_To_MacGen_MP4_H264_With_MEncoder"},
    {"MPEG-2", "DVD_To_PCGen_MPEG2_MP2_With_MEncoder"},
    {"main-title backup", "DVD_To_DVDMainBackup_MPEG_With_MEncoder"},
};

const QByteArray kRunningMarker = "EncoderCore: running ";
const QByteArray kStepEndMarker = "EncoderCore: ";
// What the core's copied AC-3 route names its files in the run's folder.
const QByteArray kCopiedTrack = "/copied-track.ac3";
const QByteArray kTrimmedTrack = "/track.ac3";

// ---- The disc ----

// The user's cache folder, read before this process points its own folders elsewhere.
QString cacheFolder()
{
    const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
    const QString base = !xdg.isEmpty() ? QFile::decodeName(xdg) : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/velmora-bench");
}

// The disc (its VIDEO_TS parent) of one title of the given length; made when the cache has none.
QString cachedDisc(const QString &cache, int seconds)
{
    const QString entry = cache + QStringLiteral("/dvd-%1-%2s").arg(kDiscRecipe).arg(seconds);
    const QString disc = entry + QStringLiteral("/disc");
    if (QFileInfo(disc + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")).isFile())
        return disc;
    const QString making = entry + QStringLiteral(".making");
    QDir(making).removeRecursively();
    QDir().mkpath(making);
    std::printf("making a %d s PAL title at DVD rates into %s...\n", seconds, qPrintable(entry));
    if (!makeTestDisc(QStringLiteral("ffmpeg"), making, seconds, "4000k", "8000k"))
        return QString();
    QFile::remove(making + QStringLiteral("/title.mpg"));
    QDir(entry).removeRecursively();
    return QDir().rename(making, entry) ? disc : QString();
}

// ---- The commands of a conversion ----

enum class Program { MEncoder, FFmpeg, AC3Trim };

struct Command {
    Program program;
    QList<QByteArray> arguments;
};

// The words of a command as the log renders them: blanks between words, a word with a blank or a
// quote in single quotes, a quote inside one as '\''.
QList<QByteArray> splitLogged(const QByteArray &text)
{
    QList<QByteArray> words;
    QByteArray word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\'')
                quoted = false;
            else
                word += c;
        } else if (c == '\'') {
            quoted = inWord = true;
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else if (c == ' ') {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

QByteArray logSince(qint64 offset)
{
    QFile log(KWCurrentLogFilePath());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return QByteArray();
    return log.readAll();
}

qint64 logSize()
{
    return QFileInfo(KWCurrentLogFilePath()).size();
}

// The commands the core ran, in order, from its log lines; the copied AC-3 track's cut after the
// command that took the track out.
QList<Command> commandsIn(const QByteArray &log)
{
    QList<Command> commands;
    for (const QByteArray &line : log.split('\n')) {
        const qsizetype at = line.indexOf(kRunningMarker);
        if (at < 0)
            continue;
        const QByteArray rest = line.mid(at + kRunningMarker.size());
        const qsizetype blank = rest.indexOf(' ');
        const QByteArray name = rest.left(blank);
        Command command{name == "mencoder" ? Program::MEncoder : Program::FFmpeg, splitLogged(rest.mid(blank + 1))};
        commands.append(command);
        const QByteArray output = command.arguments.value(command.arguments.size() - 1);
        if (command.program == Program::FFmpeg && output.endsWith(kCopiedTrack)) {
            const QByteArray folder = output.left(output.size() - kCopiedTrack.size());
            commands.append(Command{Program::AC3Trim, {output, folder + kTrimmedTrack}});
        }
    }
    return commands;
}

// The milliseconds of the steps the core logged as ended ("EncoderCore: mencoder exited with 0
// after N ms").
double loggedStepSeconds(const QByteArray &log)
{
    double total = 0;
    for (const QByteArray &line : log.split('\n')) {
        if (!line.contains(kStepEndMarker) || !line.endsWith(" ms"))
            continue;
        const qsizetype after = line.lastIndexOf(" after ");
        if (after < 0)
            continue;
        total += line.mid(after + 7, line.size() - after - 10).toDouble() / 1000;
    }
    return total;
}

// The commands with the program's folders replaced by the reference's.
QList<Command> relocated(QList<Command> commands, const QList<QPair<QByteArray, QByteArray>> &folders)
{
    for (Command &command : commands) {
        for (QByteArray &argument : command.arguments) {
            for (const auto &[from, to] : folders) {
                if (argument.startsWith(from + '/'))
                    argument = to + argument.mid(from.size());
            }
        }
    }
    return commands;
}

bool runCommands(const QList<Command> &commands, const QString &scratch)
{
    for (const Command &command : commands) {
        for (const QByteArray &argument : command.arguments) {
            if (argument.startsWith(QFile::encodeName(scratch) + '/'))
                QDir().mkpath(QFileInfo(QFile::decodeName(argument)).path());
        }
        if (command.program == Program::AC3Trim) {
            QString reason;
            if (!KWMEncoderTrimProbedAC3(QFile::decodeName(command.arguments[0]), QFile::decodeName(command.arguments[1]),
                                         &reason))
                return false;
            continue;
        }
        QList<QByteArray> words{command.program == Program::MEncoder ? QByteArray("mencoder") : QByteArray("ffmpeg")};
        words.append(command.arguments);
        if (!runQuietly(words))
            return false;
    }
    return true;
}

void emptyFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// ---- One road ----

struct RoadResult {
    double program = 0;   // best of the rounds
    double bare = 0;
    double steps = 0;     // the steps' own times in the program's best round
};

class RoadBench {
public:
    RoadBench(const Road &road, const QString &disc, const QString &work, int rounds)
        : m_road(road), m_disc(disc), m_programOut(work + QStringLiteral("/program")),
          m_bareOut(work + QStringLiteral("/bare")), m_bareScratch(work + QStringLiteral("/bare-scratch")),
          m_rounds(rounds)
    {
    }

    std::optional<RoadResult> run()
    {
        m_profile = velmora::test::shippedDVDProfile(m_road.builder);
        if (!m_profile) {
            std::fprintf(stderr, "%s: no shipped profile of %s\n", m_road.name, m_road.builder);
            return std::nullopt;
        }
        // The first conversion is untimed: it warms the caches and gives the commands.
        QByteArray log;
        double seconds = 0;
        if (!convert(&seconds, &log))
            return std::nullopt;
        const QList<Command> commands = commandsIn(log);
        if (commands.isEmpty()) {
            std::fprintf(stderr, "%s: no command in the log\n", m_road.name);
            return std::nullopt;
        }
        const QList<QPair<QByteArray, QByteArray>> folders = {
            {QFile::encodeName(m_programOut), QFile::encodeName(m_bareOut)},
            {QFile::encodeName(KWTemporaryFolder::processFolder()), QFile::encodeName(m_bareScratch)},
        };
        m_bare = relocated(commands, folders);
        for (const Command &command : m_bare)
            std::printf("  %s\n", command.program == Program::AC3Trim
                                      ? qPrintable(QStringLiteral("(AC-3 cut) ") + QString::fromUtf8(command.arguments.join(' ')))
                                      : qPrintable(QString::fromUtf8((command.program == Program::MEncoder ? "mencoder " : "ffmpeg ")
                                                                     + command.arguments.join(' '))));

        RoadResult result{1e9, 1e9, 0};
        for (int round = 0; round < m_rounds; ++round) {
            double program = 0, bare = 0, steps = 0;
            for (int side = 0; side < 2; ++side) {
                const bool programSide = (side == 0) == (round % 2 == 0);
                bool ok;
                if (programSide) {
                    ok = convert(&program, &log);
                    steps = loggedStepSeconds(log);
                } else {
                    ok = runBare(&bare);
                }
                if (!ok)
                    return std::nullopt;
            }
            std::printf("  round %d: manager %.3f s (its steps %.3f s), bare %.3f s, ratio %.4f\n", round + 1, program,
                        steps, bare, program / bare);
            if (program < result.program) {
                result.program = program;
                result.steps = steps;
            }
            result.bare = std::min(result.bare, bare);
        }
        return result;
    }

private:
    bool convert(double *seconds, QByteArray *log)
    {
        emptyFolder(m_programOut);
        KWSetting::shareSetting()->appSetting()->setVideoOutputDirectory(m_programOut);
        auto node = velmora::test::readDisc(m_disc, m_profile->copy());
        if (!node || node->titles().isEmpty()) {
            std::fprintf(stderr, "%s: the disc cannot be read\n", m_road.name);
            return false;
        }
        const QString runFolder = KWTemporaryFolder::createRunFolder();
        const qint64 logStart = logSize();
        KWVideoConverterBeginRun(runFolder);
        const Clock::time_point start = Clock::now();
        const int result = KWVideoConverterStart(node, 0, nullptr, nullptr);
        *seconds = secondsSince(start);
        KWVideoConverterEndRun();
        KWTemporaryFolder::removeFolder(runFolder);
        *log = logSince(logStart);
        const QString output = node->titleAtIndex(0)->outputName();
        if (result != kKWVideoConverterSucceeded || QFileInfo(output).size() <= 0) {
            std::fprintf(stderr, "%s: the conversion failed; see %s\n", m_road.name, qPrintable(KWCurrentLogFilePath()));
            return false;
        }
        return true;
    }

    bool runBare(double *seconds)
    {
        emptyFolder(m_bareOut);
        emptyFolder(m_bareScratch);
        const Clock::time_point start = Clock::now();
        const bool ok = runCommands(m_bare, m_bareScratch);
        *seconds = secondsSince(start);
        if (!ok)
            std::fprintf(stderr, "%s: a bare command failed\n", m_road.name);
        return ok;
    }

    Road m_road;
    QString m_disc;
    QString m_programOut;
    QString m_bareOut;
    QString m_bareScratch;
    int m_rounds;
    std::shared_ptr<KWProfile> m_profile;
    QList<Command> m_bare;
};

} // namespace

int main(int argc, char **argv)
{
    const int rounds = numberArgument(argc, argv, 1, kDefaultRounds);
    const int titleSeconds = numberArgument(argc, argv, 2, kDefaultTitleSeconds, 2);
    const QString cache = cacheFolder();

    KWBenchApplication application(argc, argv, VELMORA_BENCH_BUNDLE_DIR);
    if (!application.isValid())
        return 1;
    const QString work = application.workPath();

    const QString disc = cachedDisc(cache, titleSeconds);
    if (disc.isEmpty()) {
        std::fprintf(stderr, "the disc could not be made (ffmpeg, dvdauthor)\n");
        return 1;
    }

    int failures = 0;
    std::vector<std::pair<const char *, RoadResult>> results;
    for (const Road &road : kRoads) {
        std::printf("%s (%s), %d s title, best of %d:\n", road.name, road.builder, titleSeconds, rounds);
        std::fflush(stdout);
        const std::optional<RoadResult> result = RoadBench(road, disc, work, rounds).run();
        if (!result) {
            ++failures;
            continue;
        }
        results.emplace_back(road.name, *result);
    }
    std::printf("\nwhole %d s title through the conversion manager against its engine commands run bare (best of %d):\n",
                titleSeconds, rounds);
    for (const auto &[name, result] : results) {
        std::printf("  %-18s manager %7.3f s  bare %7.3f s  ratio %.4f (target <= %.2f); outside the engine's steps "
                    "%.3f s\n",
                    name, result.program, result.bare, result.program / result.bare, kOverheadTarget,
                    result.program - result.steps);
    }
    KWTemporaryFolder::cleanup();
    return failures == 0 ? 0 : 1;
}
