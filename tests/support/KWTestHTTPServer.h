#pragma once
// A small HTTP/1.1 server for tests: listens on 127.0.0.1 only (port chosen by the system), runs
// on its own thread so a test may block or spin its own event loop, and closes by itself when
// its lifetime ends or the object goes. Every answer closes its connection.
//
// Switches per resource: ranges with ETag/Last-Modified and If-Range, ranges ignored, a cut of
// the connection after N body bytes, gzip, a status (404...), a redirect, and a gate that holds
// the answer until the test releases it. Requests in absolute form ("GET http://host/path") are
// answered as a forward proxy for the one host set with setProxyHost.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

namespace velmora::test {

class KWTestHTTPServer {
public:
    struct Resource {
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        int status = 200;            // any other: that status with a short body
        QByteArray location;         // with a 3xx status: where it points
        bool ranges = true;          // false: Range is ignored (always the whole body)
        QByteArray etag;             // sent when not empty (quotes included)
        QByteArray lastModified;     // sent when not empty
        qint64 cutAfter = -1;        // >= 0: the connection ends after this many body bytes
        bool gzip = false;           // the body goes out gzip-compressed
        bool gated = false;          // held until releaseGate()
        bool head = true;            // false: HEAD is refused with 405, as by a server without it
        QByteArray rangeTotal;       // not empty: the total Content-Range announces instead
    };

    struct LoggedRequest {
        QByteArray method;
        QByteArray target;           // as sent (absolute form when proxied)
        QByteArray path;             // the resource asked for
        QByteArray range;            // the Range header, if any
        QByteArray ifRange;          // the If-Range header, if any
        bool proxied = false;
        int status = 0;
    };

    // lifetimeMs bounds how long the server answers at all.
    explicit KWTestHTTPServer(int lifetimeMs = 180000);
    ~KWTestHTTPServer();
    KWTestHTTPServer(const KWTestHTTPServer &) = delete;
    KWTestHTTPServer &operator=(const KWTestHTTPServer &) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port><path>".
    QString url(const QString &path) const;

    // Any thread. The path includes the query ("/youtube/watch?v=1").
    void setResource(const QByteArray &path, const Resource &resource);
    Resource resource(const QByteArray &path) const;
    // A host that only this server, as a proxy, answers (e.g. "media.youtube.invalid").
    void setProxyHost(const QByteArray &host);
    // Lets every answer the gate holds go, and stops holding new ones of that resource.
    void releaseGate();
    int heldCount() const;
    QList<LoggedRequest> requests() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Media made with ffmpeg's lavfi sources into a folder of the test process (2 s each, once per
// process): H.264 video-only MP4, AAC M4A, VP8 video-only WebM and a JPEG cover.
struct KWTestMedia {
    QString h264Mp4;
    QString aacM4a;
    QString vp8Webm;
    QString jpeg;
};
const KWTestMedia &testMedia();

// The SHA-256 of the bytes, as hexadecimal text.
QByteArray sha256(const QByteArray &bytes);

} // namespace velmora::test

namespace velmora::test {
// Removes the proxy variables libcurl reads, so that only loopback is ever contacted.
void clearProxyVariables();
} // namespace velmora::test
