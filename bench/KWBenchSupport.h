#pragma once
// What the benchmark programs share: clocks and medians, CPU time, running a command with nothing
// read from it, and the generated test source.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <chrono>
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

// A 640x360, 25 fps test picture with a sine tone of the frequency, H.264 and AAC.
bool makeTestSource(const QString &ffmpeg, const QString &path, int seconds, int frequency = 440);

} // namespace velmora::bench
