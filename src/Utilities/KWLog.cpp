#include "Utilities/KWLog.h"

#include "Utilities/Utilities.h"
#include "platform/KWBundle.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformLog.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::mutex g_sharedMutex;
KWLogger *g_shared = nullptr;

// The date as the header shows it: "2026-12-14 15:02:11 +0000".
QString headerDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + QLatin1String(zone);
}

QString entryDate()
{
    return QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy:MM:dd h:mm AP"));
}

// What the platform layer reports becomes a log entry like any other.
[[maybe_unused]] const bool g_platformSinkInstalled = (KWSetPlatformLogSink(&KWLogText), true);

} // namespace

KWLogger::KWLogger()
{
    m_observerToken = KWNotificationCenter::defaultCenter().addObserver(
        this, kKWApplicationWillTerminateNotification,
        [this](const KWNotification &) { onNSApplicationWillTerminateNotification(); });
}

KWLogger::~KWLogger()
{
    KWNotificationCenter::defaultCenter().removeObserver(m_observerToken);
    logFinish();
}

KWLogger *KWLogger::shareRoughLog()
{
    std::lock_guard guard(g_sharedMutex);
    if (g_shared)
        return g_shared;
    g_shared = new KWLogger();

    const QString folder = KWApplicationSupportPath();
    QDir().mkpath(folder);
    const QString logPath = folder + QLatin1Char('/') + kKWLogFileName;
    if (QFileInfo::exists(logPath)) {
        // Keep the previous run's log beside the new one, replacing the one kept before.
        const QString kept = folder + QLatin1Char('/') + kKWPreviousLogFileName;
        QFile::remove(kept);
        QFile::rename(logPath, kept);
        g_shared->setRoughLogFileLastSaved(kept);
    }
    g_shared->setRoughLogFile(logPath);
    return g_shared;
}

void KWLogger::discardSharedLoggerForTesting()
{
    std::lock_guard guard(g_sharedMutex);
    delete g_shared;
    g_shared = nullptr;
}

QString KWLogger::roughLogFile() const
{
    std::lock_guard guard(m_entryLock);
    return m_roughLogFile;
}

void KWLogger::setRoughLogFile(const QString &path)
{
    std::lock_guard guard(m_entryLock);
    m_roughLogFile = path;
    if (m_fd < 0 && !path.isEmpty()) {
        const QByteArray native = QFile::encodeName(path);
        m_fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    logex(QStringLiteral("Log Created on ") + headerDate() + QStringLiteral("\n\n"));
}

QString KWLogger::roughLogFileLastSaved() const
{
    std::lock_guard guard(m_entryLock);
    return m_roughLogFileLastSaved;
}

void KWLogger::setRoughLogFileLastSaved(const QString &path)
{
    std::lock_guard guard(m_entryLock);
    m_roughLogFileLastSaved = path;
}

void KWLogger::logex(const QString &text)
{
    if (text.isNull() || m_fd < 0)
        return;
    const QByteArray bytes = text.toUtf8();
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= n;
    }
}

void KWLogger::logFinish()
{
    std::lock_guard guard(m_entryLock);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void KWLogger::onNSApplicationWillTerminateNotification()
{
    logFinish();
}

namespace {
// What this thread last logged, and how many entries it has logged.
thread_local QString t_lastEntry;
thread_local quint64 t_entryCount = 0;
} // namespace

KWThreadLogEntry KWLastLogEntryOfThisThread()
{
    return {t_entryCount, t_lastEntry};
}

void KWLogText(const QString &message)
{
    if (message.isNull())
        return;
    t_lastEntry = message;
    ++t_entryCount;
    KWLogger *logger = KWLogger::shareRoughLog();
    std::lock_guard guard(logger->entryLock());
    logger->logex(QStringLiteral("%1 [%2]: %3\n").arg(entryDate(), KWBundleName(), message));
}

void KWLogRawText(const QString &message)
{
    KWLogger *logger = KWLogger::shareRoughLog();
    std::lock_guard guard(logger->entryLock());
    logger->logex(message);
}

QString KWLastSavedLogFilePath()
{
    return KWLogger::shareRoughLog()->roughLogFileLastSaved();
}

QString KWCurrentLogFilePath()
{
    return KWLogger::shareRoughLog()->roughLogFile();
}

void KWDebugPrintText(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}
