#pragma once
// What the benchmark programs share: clocks and medians, CPU time, running a command with nothing
// read from it, and the generated test source.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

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

// A 640x360, 25 fps test picture with a sine tone of the frequency, H.264 and AAC.
bool makeTestSource(const QString &ffmpeg, const QString &path, int seconds, int frequency = 440);

// A one-title PAL disc (16:9, AC-3) of the given length, as folder/disc (VIDEO_TS parent), made
// with ffmpeg and dvdauthor; its parts stay in the folder.
bool makeTestDisc(const QString &ffmpeg, const QString &folder, int seconds);

} // namespace velmora::bench
