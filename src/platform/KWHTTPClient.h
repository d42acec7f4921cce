#pragma once
// The program's HTTP client: libcurl's multi interface driven by one worker thread, with every
// callback of a request delivered on the thread that owns the request (the GUI thread).
//
// - Only http and https, for the first address and for every redirect (libcurl also speaks
//   FILE, SCP, SMB...: a redirect elsewhere fails the request).
// - A request either writes its body to a file (a partial file that grows at the temporary path
//   and is moved to the destination when complete, never replacing a file) or keeps it in
//   memory up to a limit (pages, covers).
// - Resume: beside a partial file lies a sidecar naming its address, its validator (a strong
//   ETag, else Last-Modified) and its full length. A new request for the same address continues
//   the partial with a range request guarded by If-Range; any other partial starts from 0, and
//   so does a resumed request that the server answers with the whole body. A partial file that
//   its sidecar shows complete is moved to the destination without asking the server again.
// - Speed limit: process-wide, in bytes per second, paced in the write callback (libcurl's own
//   limit overshoots on a fast link).
// - A transfer that receives nothing for the stall time fails.

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <memory>

struct KWHTTPTransfer;

class KWHTTPRequest : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultStallTimeoutMs = 60000;
    static constexpr qint64 kDefaultMaxMemoryBody = 10 * 1024 * 1024;

    explicit KWHTTPRequest(const QString &url, QObject *parent = nullptr);
    // Cancels a transfer still running.
    ~KWHTTPRequest() override;

    QString url() const { return m_url; }

    // Where the finished file goes. Empty (the default): the body stays in memory.
    QString destinationPath() const { return m_destinationPath; }
    void setDestinationPath(const QString &path) { m_destinationPath = path; }
    // Where the partial file grows; empty: the destination followed by ".part".
    QString temporaryPath() const { return m_temporaryPath; }
    void setTemporaryPath(const QString &path) { m_temporaryPath = path; }
    // Continue a partial file left by an earlier request for the same address, and keep the
    // partial file when this one fails or is cancelled. Off: a failed transfer removes it.
    bool allowResume() const { return m_allowResume; }
    void setAllowResume(bool allow) { m_allowResume = allow; }
    // An HTTP proxy; an empty host means none.
    void setProxy(const QString &host, int port)
    {
        m_proxyHost = host;
        m_proxyPort = port;
    }
    QString proxyHost() const { return m_proxyHost; }
    int proxyPort() const { return m_proxyPort; }
    void setStallTimeoutMs(int ms) { m_stallTimeoutMs = ms; }
    int stallTimeoutMs() const { return m_stallTimeoutMs; }
    // The most bytes a body kept in memory may have; a longer one fails the request.
    void setMaxMemoryBody(qint64 bytes) { m_maxMemoryBody = bytes; }

    // Starts the transfer; the signals follow on this object's thread.
    void start();
    // Ends the transfer; no signal follows. A resumable partial file stays.
    void cancel();
    bool isRunning() const { return m_transfer != nullptr || m_localFinish != 0; }

    // After finished(): the body of an in-memory request.
    QByteArray responseData() const { return m_responseData; }
    // The last HTTP status seen (0 before any).
    int httpStatus() const { return m_httpStatus; }
    // Byte offset the transfer continued from (0: from the start).
    qint64 resumedFrom() const { return m_resumedFrom; }
    // After failed(): what went wrong, for the log.
    QString errorString() const { return m_errorString; }

    // The sidecar path beside a partial file.
    static QString sidecarPath(const QString &partialPath);

Q_SIGNALS:
    // The server answered with a body (2xx).
    void started();
    // Body bytes written since the last report.
    void receivedBytes(qint64 count);
    // The whole body arrived (and, for a file, was moved to the destination).
    void finished();
    void failed();

private:
    friend class KWHTTPClient;
    void deliverEnd(bool ok, int status, const QString &error, const QByteArray &body);
    // The complete partial file becomes the destination: started, then finished or failed.
    void finishFromCompletePartial(const QString &partial);

    QString m_url;
    QString m_destinationPath;
    QString m_temporaryPath;
    QString m_proxyHost;
    QString m_errorString;
    QByteArray m_responseData;
    std::shared_ptr<KWHTTPTransfer> m_transfer;
    qint64 m_maxMemoryBody = kDefaultMaxMemoryBody;
    qint64 m_resumedFrom = 0;
    int m_proxyPort = 0;
    int m_stallTimeoutMs = kDefaultStallTimeoutMs;
    int m_httpStatus = 0;
    bool m_allowResume = false;
    // Nonzero while a complete partial file waits to be moved (the serial of that start).
    quint64 m_localFinish = 0;
};

class KWHTTPClient {
public:
    // The process-wide speed limit in bytes per second; 0 is unlimited. A change applies to
    // running transfers too.
    static void setMaxBandwidthPerSecond(qint64 bytesPerSecond);
    static qint64 maxBandwidthPerSecond();

    // The client's worker, started on first use.
    static KWHTTPClient &shared();
    ~KWHTTPClient();

private:
    friend class KWHTTPRequest;
    struct Worker;
    KWHTTPClient();
    void submit(const std::shared_ptr<KWHTTPTransfer> &transfer);
    void cancel(const std::shared_ptr<KWHTTPTransfer> &transfer);

    std::unique_ptr<Worker> m_worker;
};
