#pragma once
// The run's log: one plain-text file per run, "Velmora.log" in the application data folder.
// The previous run's file is kept beside it as "Velmora-previous.log". Entries are
// "<yyyy:MM:dd h:mm a> [<application name>]: <message>\n"; there are no levels.
//
// KWLog and KWLogRaw take a printf-style format in which "%@" stands for a QString (KWFormat).
// They may be called from any thread; each entry is written whole under the logger's lock.
//
// The log sits above the platform layer (platform/KWPlatformLog.h): it uses the bundle and the
// notification centre, and takes what platform code reports through the sink it installs.

#include "Utilities/KWFormat.h"

#include <QtCore/QString>

#include <mutex>

class KWLogger {
public:
    // The shared logger, created on first use: moves the previous run's log aside, creates the
    // folder when missing, opens the file for appending and writes the header.
    static KWLogger *shareRoughLog();

    QString roughLogFile() const;
    // Stores the path; opens the append stream when none is open, then writes the header.
    void setRoughLogFile(const QString &path);
    QString roughLogFileLastSaved() const;
    void setRoughLogFileLastSaved(const QString &path);

    // Writes the text's UTF-8 bytes in one write; nothing when the stream is closed.
    void logex(const QString &text);
    // Closes the stream; later entries are formatted and dropped.
    void logFinish();
    void onNSApplicationWillTerminateNotification();

    std::recursive_mutex &entryLock() { return m_entryLock; }

    // Closes and forgets the shared logger so that the next use starts a new run, as a new
    // process would. For tests.
    static void discardSharedLoggerForTesting();

    ~KWLogger();

private:
    KWLogger();

    mutable std::recursive_mutex m_entryLock;
    QString m_roughLogFile;
    QString m_roughLogFileLastSaved;
    int m_fd = -1;
    quint64 m_observerToken = 0;
};

inline const QString kKWLogFileName = QStringLiteral("Velmora.log");
inline const QString kKWPreviousLogFileName = QStringLiteral("Velmora-previous.log");

void KWLogText(const QString &message);      // one entry with date and name
// The last entry the calling thread logged and the count of its entries so far: a caller that
// fails on what a callee logged (a builder's refusal) names the failure by it.
struct KWThreadLogEntry {
    quint64 count = 0;
    QString text;
};
KWThreadLogEntry KWLastLogEntryOfThisThread();
void KWLogRawText(const QString &message);   // the text alone
QString KWLastSavedLogFilePath();
QString KWCurrentLogFilePath();
void KWDebugPrintText(const QString &message);

template <typename... Args>
void KWLog(const char *format, const Args &...args)
{
    if (format)
        KWLogText(KWFormat(format, args...));
}

template <typename... Args>
void KWLogRaw(const char *format, const Args &...args)
{
    if (format)
        KWLogRawText(KWFormat(format, args...));
}

template <typename... Args>
void KWDebugPrint(const char *format, const Args &...args)
{
    if (format)
        KWDebugPrintText(KWFormat(format, args...));
}
