#include "platform/KWPlatformLog.h"

#include <atomic>
#include <cstdio>

namespace {

// Constant-initialised, so a sink installed by another file's static initialiser is never lost.
constinit std::atomic<KWPlatformLogSink> g_sink{nullptr};

} // namespace

KWPlatformLogSink KWSetPlatformLogSink(KWPlatformLogSink sink)
{
    return g_sink.exchange(sink);
}

void KWPlatformLog(const QString &message)
{
    if (const KWPlatformLogSink sink = g_sink.load()) {
        sink(message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}
