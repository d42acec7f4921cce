// The reader of the hostile-list table (tests/platform/KWPropertyListTest.cpp), run as a child of
// the test with its address space limited: it reads the property list in the file named by its
// argument and prints what happened, one "name value" line each:
//   valid 0|1, error <text>, log <line> (each platform log line), cpu_us <the reading thread's
//   CPU time>, grown_bytes <peak resident memory over the memory before the read>.
// A reader that runs out of its memory or crashes prints no "done" line, and the row fails.

#include "platform/KWPlatformLog.h"
#include "platform/KWPropertyList.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>

#include <cstdio>

namespace {

void printLogLine(const QString &message)
{
    std::printf("log %s\n", message.toUtf8().constData());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <property list file>\n", argv[0]);
        return 2;
    }
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    const QByteArray data = file.readAll();
    KWSetPlatformLogSink(printLogLine);
    velmora::test::resetPeakResidentBytes();
    const qint64 residentBefore = velmora::test::residentBytes();
    const qint64 cpuBefore = velmora::test::threadCpuMicroseconds();
    QString error;
    const bool valid = KWPropertyList::parse(data, &error).isValid();
    const qint64 cpuUs = velmora::test::threadCpuMicroseconds() - cpuBefore;
    const qint64 grownBytes = velmora::test::peakResidentBytes() - residentBefore;
    std::printf("valid %d\nerror %s\ncpu_us %lld\ngrown_bytes %lld\ndone\n", valid ? 1 : 0, error.toUtf8().constData(),
                static_cast<long long>(cpuUs), static_cast<long long>(grownBytes));
    return 0;
}
