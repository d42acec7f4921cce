#pragma once
// What the benchmark programs share: clocks and medians, CPU time, running a command with nothing
// read from it, the run's application and work folder, and the generated test source and disc.

#include "convertAndProfile/KWConvertRun.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::bench {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);
double median(std::vector<double> values);
// CPU seconds of this process (RUSAGE_SELF) or of its waited-for children (RUSAGE_CHILDREN).
double cpuSeconds(int who);

// Runs the command (its first word looked up on PATH unless it holds a '/') with standard input
// and output on /dev/null, nothing read, one waitpid; environment null: this process's own.
// True on exit status 0.
bool runQuietly(const QList<QByteArray> &command, const QList<QByteArray> *environment = nullptr);

// argv[index] as a whole number of at least minimum, or fallback when it is not given.
int numberArgument(int argc, char **argv, int index, int fallback, int minimum = 1);

// Points the data and configuration folders into the run's work folder and, when bundleDir is
// given, the application folder at the build's; call before the application object exists.
void isolateSettingsIn(const QString &workPath, const char *bundleDir = nullptr);
// The organisation and application names the settings are stored under.
void nameApplication();

// A benchmark's core application with its settings kept in a private work folder of the run:
// the settings are isolated in the folder (see isolateSettingsIn) before the application object
// exists, and the application is named once it does. Made first thing in main.
class KWBenchApplication {
public:
    KWBenchApplication(int &argc, char **argv, const char *bundleDir = nullptr);
    // False when the work folder could not be made; the run should end.
    bool isValid() const { return m_work.isValid(); }
    QString workPath() const { return m_work.path(); }

private:
    QTemporaryDir m_work;
    bool m_isolated;
    QCoreApplication m_application;
};

// Two ways of doing the same work in one round: each returns true on success.
struct KWBenchPair {
    std::function<bool()> first;
    std::function<bool()> second;
};

// Runs rounds + 1 rounds, each with the pair makeRound(round) gives (nothing: a failure). Round 0
// only warms the caches; then the order alternates so that drift hits both sides alike. The wall
// times go to firstTimes and secondTimes. False at the first failure.
bool timeAlternately(int rounds, const std::function<std::optional<KWBenchPair>(int round)> &makeRound,
                     std::vector<double> &firstTimes, std::vector<double> &secondTimes);

// Fresh file items of the sources (a builder stores each item's output path in it), as the loader
// makes them: probed, with a thumbnail grab queued, and the catalogue's general MP4 (H.264)
// profile as the application folder ships it. The grabs (ffmpeg children) and the delivery of
// their pictures are waited for, so that none of them runs beside a timed run. Empty on failure.
ZQMediaList makeGeneralH264Items(const QStringList &sources);

// A 640x360, 25 fps test picture with a sine tone of the frequency, H.264 and AAC.
bool makeTestSource(const QString &ffmpeg, const QString &path, int seconds, int frequency = 440);

// A one-title PAL disc (16:9, AC-3 at 192 kbit/s) of the given length, as folder/disc (VIDEO_TS
// parent), made with ffmpeg and dvdauthor; its parts stay in the folder. The video's bit rate
// and, when given, its peak rate are ffmpeg's -b:v and -maxrate values.
bool makeTestDisc(const QString &ffmpeg, const QString &folder, int seconds, const QByteArray &videoRate = "3000k",
                  const QByteArray &maxRate = QByteArray());

} // namespace velmora::bench
