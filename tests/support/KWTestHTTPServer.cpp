/*
 * Answers HTTP requests on loopback from a table of resources, so tests can drive real clients
 * through ranges, cuts, redirects and held answers. The public methods run on the test's thread
 * and reach the Impl object, which lives on its own thread, in two ways: the resource table, proxy
 * host and log go through one mutex, while starting, stopping and the list of held answers go
 * through blocking queued calls. A connection flows from accept() to answer(), which finds the
 * resource, then to respondWith(), which picks status, headers and bytes, and last to send(),
 * which writes and closes.
 */
#include "support/KWTestHTTPServer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <mutex>

#include <zlib.h>

namespace velmora::test {

namespace {

QByteArray gzipBytes(const QByteArray &input)
{
    z_stream stream{};
    // The 16 added to the 15 window bits makes zlib write a gzip header and trailer instead of
    // zlib ones, matching the Content-Encoding sent with the body.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst-case size, so the one deflate call with Z_FINISH below can
    // complete without a loop; total_out then trims the buffer to the bytes written.
    QByteArray out(int(deflateBound(&stream, uLong(input.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

} // namespace

// Lives on m_thread once constructed: the sockets, the QTcpServer and m_held are touched there
// without a lock. What the test thread also reads or writes sits behind m_mutex, or is atomic as
// m_port is.
class KWTestHTTPServer::Impl : public QObject {
public:
    explicit Impl(int lifetimeMs) : m_lifetimeMs(lifetimeMs) {}

    // Runs on the server thread.
    void begin()
    {
        // Made here and not in the constructor, so that the server and the timer belong to the
        // thread whose event loop serves them. If listen fails the port stays 0, which the outer
        // constructor reports.
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        auto *lifetime = new QTimer(this);
        lifetime->setSingleShot(true);
        QObject::connect(lifetime, &QTimer::timeout, this, [this] { end(); });
        lifetime->start(m_lifetimeMs);
    }

    // Runs when the lifetime timer fires and again from the destructor, so it has to bear being
    // called twice. Aborting a socket only schedules its deletion through deleteLater, which keeps
    // the pointers in the loop valid. Answers still held are dropped unsent.
    void end()
    {
        if (m_server)
            m_server->close();
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
        m_held.clear();
    }

    void accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time. The buffer and the flag are shared pointers because the readyRead
        // lambda needs them across calls, one pair per connection.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
                // One request is answered per connection; whatever the client sends after its head
                // is read and thrown away.
                if (*answered) {
                    socket->readAll();
                    return;
                }
                buffer->append(socket->readAll());
                if (buffer->size() > 64 * 1024) {
                    socket->abort();
                    return;
                }
                // The blank line is searched for in all bytes gathered so far, so a head split
                // over several packets, even inside the terminator, is still found. Without it,
                // the next readyRead carries on.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                buffer->clear();
                *answered = true;
                answer(socket, head);
            });
        }
    }

    // Parses the head, settles which path is meant and looks it up. Lines are split at '\n' and
    // trimmed, which takes off the '\r'; "Range: bytes=0-99" is stored as "range" with
    // "bytes=0-99". A repeated header keeps its last value, and value() yields empty text for
    // missing parts of the request line.
    void answer(QTcpSocket *socket, const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        QMap<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        LoggedRequest logged;
        logged.method = requestLine.value(0);
        logged.target = requestLine.value(1);
        logged.range = headers.value("range");
        logged.ifRange = headers.value("if-range");
        logged.path = logged.target;
        if (logged.target.startsWith("http://")) {
            logged.proxied = true;
            const QByteArray rest = logged.target.mid(7);
            const qsizetype slash = rest.indexOf('/');
            QByteArray host = slash < 0 ? rest : rest.left(slash);
            if (host.contains(':'))
                host = host.left(host.indexOf(':'));
            logged.path = slash < 0 ? QByteArray("/") : rest.mid(slash);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (host != m_proxyHost) {
                logged.status = 502;
                // Appended directly because the mutex is already held here; record() would lock it
                // a second time and deadlock.
                m_log.append(logged);
                send(socket, 502, {}, "bad gateway", -1, false);
                return;
            }
        }

        // A copy is taken so that the answer is built without the lock, and a later setResource()
        // does not change a request already accepted, even one waiting at the gate.
        Resource resource;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            found = m_resources.contains(logged.path);
            if (found)
                resource = m_resources.value(logged.path);
        }
        if (!found) {
            logged.status = 404;
            record(logged);
            send(socket, 404, {}, "not found", -1, logged.method == "HEAD");
            return;
        }
        auto respond = [this, socket, logged, resource, headers]() mutable {
            respondWith(socket, logged, resource, headers);
        };
        if (resource.gated) {
            // A client may give up while its answer is held, and its socket is then deleted; the
            // guard turns that answer into nothing. Logging happens in respondWith(), so a held
            // request is missing from requests() until it is released.
            QPointer<QTcpSocket> guard(socket);
            m_held.append([guard, respond]() mutable {
                if (guard)
                    respond();
            });
            return;
        }
        respond();
    }

    // Decides in a fixed order: a refused HEAD first, then any status other than 200, and only
    // then the body with its range. Each branch records the request before sending, so a client
    // that has its answer already finds the request in the log.
    void respondWith(QTcpSocket *socket, LoggedRequest logged, const Resource &resource,
                     const QMap<QByteArray, QByteArray> &headers)
    {
        const bool head = logged.method == "HEAD";
        if (head && !resource.head) {
            logged.status = 405;
            record(logged);
            send(socket, 405, {}, "", -1, true);
            return;
        }
        if (resource.status != 200) {
            logged.status = resource.status;
            record(logged);
            QList<QByteArray> extra;
            if (!resource.location.isEmpty())
                extra.append("Location: " + resource.location);
            send(socket, resource.status, extra, "status", -1, head);
            return;
        }
        QByteArray body = resource.gzip ? gzipBytes(resource.body) : resource.body;
        QList<QByteArray> extra;
        extra.append("Content-Type: " + resource.contentType);
        if (resource.gzip)
            extra.append("Content-Encoding: gzip");
        if (!resource.etag.isEmpty())
            extra.append("ETag: " + resource.etag);
        if (!resource.lastModified.isEmpty())
            extra.append("Last-Modified: " + resource.lastModified);
        if (resource.ranges)
            extra.append("Accept-Ranges: bytes");

        int status = 200;
        const QByteArray range = headers.value("range");
        const QByteArray ifRange = headers.value("if-range");
        // Without If-Range the range is honoured. With it, the value must equal the ETag, or
        // Last-Modified when the resource has no ETag; otherwise the whole body goes out with 200,
        // telling the client that its partial copy is stale.
        const bool validatorMatches = ifRange.isEmpty()
            || (!resource.etag.isEmpty() && ifRange == resource.etag)
            || (resource.etag.isEmpty() && !resource.lastModified.isEmpty() && ifRange == resource.lastModified);
        if (resource.ranges && !resource.gzip && range.startsWith("bytes=") && validatorMatches) {
            const QList<QByteArray> bounds = range.mid(6).split('-');
            bool ok = false;
            const qint64 total = body.size();
            const qint64 first = bounds.value(0).toLongLong(&ok);
            qint64 last = bounds.value(1).isEmpty() ? total - 1 : bounds.value(1).toLongLong();
            last = std::min(last, total - 1);
            if (!ok || first >= total || first > last) {
                logged.status = 416;
                record(logged);
                send(socket, 416, {"Content-Range: bytes */" + QByteArray::number(total)}, "", -1, head);
                return;
            }
            status = 206;
            // rangeTotal alters only the announced total; the bounds and the bytes sent still
            // follow the real body.
            extra.append("Content-Range: bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                         + (resource.rangeTotal.isEmpty() ? QByteArray::number(total) : resource.rangeTotal));
            // Both bounds are inclusive, hence the + 1: 200 to 999 is 800 bytes.
            body = body.mid(first, last - first + 1);
        }
        logged.status = status;
        record(logged);
        send(socket, status, extra, body, resource.cutAfter, head);
    }

    // Content-Length always states the full size of the body given, for HEAD and for a cut answer
    // too, so a client can tell that a cut transfer is short. The cut counts from the start of
    // this body: for the range 200-999 with cutAfter 100, bytes 200 to 299 go out under a length
    // of 800.
    void send(QTcpSocket *socket, int status, const QList<QByteArray> &extra, const QByteArray &body,
              qint64 cutAfter, bool head)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        for (const QByteArray &line : extra)
            out += line + "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(out);
        if (!head) {
            if (cutAfter >= 0 && cutAfter < body.size()) {
                socket->write(body.constData(), cutAfter);
                socket->disconnectFromHost();   // after the written bytes went out
                return;
            }
            socket->write(body);
        }
        socket->disconnectFromHost();
    }

    void record(const LoggedRequest &logged)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.append(logged);
    }

    void release()
    {
        // The list is moved out before the answers run, so the loop works on its own copy and
        // m_held is empty from the start.
        const auto held = std::move(m_held);
        m_held.clear();
        for (auto &respond : held)
            respond();
    }

    mutable std::mutex m_mutex;
    QMap<QByteArray, Resource> m_resources;
    QByteArray m_proxyHost;
    QList<LoggedRequest> m_log;
    QList<std::function<void()>> m_held;   // server thread only
    QTcpServer *m_server = nullptr;
    std::atomic<quint16> m_port{0};
    int m_lifetimeMs;
    // Has no parent, so it does not move along with the Impl. It must have finished before the
    // Impl is destroyed, which the outer destructor ensures by waiting.
    QThread m_thread;
};

KWTestHTTPServer::KWTestHTTPServer(int lifetimeMs) : m_impl(std::make_unique<Impl>(lifetimeMs))
{
    m_impl->m_thread.setObjectName(QStringLiteral("test-http-server"));
    m_impl->m_thread.start();
    m_impl->moveToThread(&m_impl->m_thread);
    // Blocks until begin() has run, so port() and url() are valid as soon as the constructor
    // returns. Such blocking calls must come from another thread than the server's, or they would
    // wait for themselves.
    QMetaObject::invokeMethod(m_impl.get(), [impl = m_impl.get()] { impl->begin(); },
                              Qt::BlockingQueuedConnection);
    if (m_impl->m_port == 0)
        ADD_FAILURE() << "the test HTTP server could not listen on 127.0.0.1";
}

KWTestHTTPServer::~KWTestHTTPServer()
{
    QMetaObject::invokeMethod(m_impl.get(), [impl = m_impl.get()] {
        impl->end();
        // Sockets and the server are children of the object: they go on this thread.
        qDeleteAll(impl->children());
        // An object can only be moved away by the thread it lives in, so this happens inside the
        // call, before the thread quits. The Impl can then be destroyed by the caller's thread.
        impl->moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    }, Qt::BlockingQueuedConnection);
    m_impl->m_thread.quit();
    m_impl->m_thread.wait();
}

quint16 KWTestHTTPServer::port() const
{
    return m_impl->m_port;
}

QString KWTestHTTPServer::url(const QString &path) const
{
    // The path is filled in last, so percent escapes in it, such as "%20", are not taken for place
    // markers.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void KWTestHTTPServer::setResource(const QByteArray &path, const Resource &resource)
{
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    m_impl->m_resources.insert(path, resource);
}

KWTestHTTPServer::Resource KWTestHTTPServer::resource(const QByteArray &path) const
{
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    // An unknown path gives a default Resource: status 200 with an empty body.
    return m_impl->m_resources.value(path);
}

void KWTestHTTPServer::setProxyHost(const QByteArray &host)
{
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    m_impl->m_proxyHost = host;
}

void KWTestHTTPServer::releaseGate()
{
    {
        // The flags are cleared before the held answers go, so a request arriving in between is
        // answered at once instead of being held with nobody left to release it. The lock must be
        // given up before the blocking call, because the released answers take it to write the
        // log.
        std::lock_guard<std::mutex> lock(m_impl->m_mutex);
        for (auto &resource : m_impl->m_resources)
            resource.gated = false;
    }
    QMetaObject::invokeMethod(m_impl.get(), [impl = m_impl.get()] { impl->release(); },
                              Qt::BlockingQueuedConnection);
}

int KWTestHTTPServer::heldCount() const
{
    // Counts answers whose client has gone as well, since entries leave the list only on release
    // or at the end.
    int count = 0;
    QMetaObject::invokeMethod(m_impl.get(), [impl = m_impl.get(), &count] { count = int(impl->m_held.size()); },
                              Qt::BlockingQueuedConnection);
    return count;
}

QList<KWTestHTTPServer::LoggedRequest> KWTestHTTPServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    return m_impl->m_log;
}

const KWTestMedia &testMedia()
{
    // Made on the first call and kept for the process. If ffmpeg fails or takes over a minute, the
    // running test fails, but the paths are still returned.
    static const KWTestMedia media = [] {
        KWTestMedia made;
        const QString dir = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME"))) + QStringLiteral("/test-media");
        QDir().mkpath(dir);
        made.h264Mp4 = dir + QStringLiteral("/video.mp4");
        made.aacM4a = dir + QStringLiteral("/audio.m4a");
        made.vp8Webm = dir + QStringLiteral("/video.webm");
        made.jpeg = dir + QStringLiteral("/cover.jpg");
        const QString video = QStringLiteral("testsrc=size=160x120:rate=15:duration=2");
        // The output file comes last in each list; the failure message below relies on that.
        const QList<QStringList> jobs = {
            {"-f", "lavfi", "-i", video, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-an", made.h264Mp4},
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-vn", "-c:a", "aac", made.aacM4a},
            {"-f", "lavfi", "-i", video, "-c:v", "libvpx", "-b:v", "200k", "-an", made.vp8Webm},
            {"-f", "lavfi", "-i", "testsrc=size=160x120", "-frames:v", "1", made.jpeg},
        };
        for (const QStringList &arguments : jobs) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
            if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
                ADD_FAILURE() << "ffmpeg could not make " << arguments.last().toStdString();
        }
        return made;
    }();
    return media;
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace velmora::test

namespace velmora::test {
void clearProxyVariables()
{
    // The no_proxy names go as well, since an entry there could make libcurl bypass a proxy set by
    // a test.
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}
} // namespace velmora::test
