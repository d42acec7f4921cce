/*
 * Fetches http and https bodies into memory, or into a file by way of a partial file that a later
 * request can continue. A worker thread drives a libcurl multi handle, while requests stay on
 * their own threads and share a KWHTTPTransfer with it. start() fills the transfer and submit()
 * queues it under the worker's mutex; run() then sets up the easy handle, libcurl calls onWrite()
 * with the body, and done() or fail() closes the transfer. Results travel back through post() as
 * queued calls on the request's thread, the last one being deliverEnd(). cancel() first cuts the
 * link to the request and then asks the worker to release the handle.
 */
#include "platform/KWHTTPClient.h"

#include "platform/KWFileMove.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaObject>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes per second, 0 for no limit. It is atomic because callers set it from their threads while
// the worker reads it for each block of a body.
std::atomic<qint64> s_maxBandwidth{0};

// The sidecar's fields.
constexpr char kSidecarURL[] = "url";
// The strong ETag or, failing that, the Last-Modified text of the response; start() sends it back
// as If-Range.
constexpr char kSidecarValidator[] = "validator";
// Length of the whole body, or -1 when the server did not announce one.
constexpr char kSidecarLength[] = "length";

// The result of unlink() is ignored, so a file that does not exist is no error. Transfers that
// stay in memory have empty paths, which are skipped.
void removeFile(const QByteArray &path)
{
    if (!path.isEmpty())
        ::unlink(path.constData());
}

// write() may take less than it was given, so the loop goes on with the rest: of 65536 bytes with
// 40000 taken, the next round offers the remaining 25536. An interrupted call is repeated. A
// result of 0 counts as a failure, since repeating it could loop forever.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

} // namespace

// One transfer, shared by its request (owner thread) and the worker.
struct KWHTTPTransfer {
    // Fixed before the transfer is submitted.
    QByteArray url;
    QByteArray partialPath;       // empty: the body stays in memory
    QByteArray destinationPath;
    QByteArray sidecarPath;
    QByteArray proxyHost;
    int proxyPort = 0;
    bool allowResume = false;
    int stallMs = KWHTTPRequest::kDefaultStallTimeoutMs;
    qint64 maxMemory = KWHTTPRequest::kDefaultMaxMemoryBody;
    qint64 resumeFrom = 0;
    QByteArray ifRange;

    // Between the owner and the worker.
    std::mutex ownerMutex;
    KWHTTPRequest *owner = nullptr;     // null once the request cancelled or went away
    std::atomic<bool> cancelled{false};
    // Bytes stored but not yet announced by receivedBytes(). The worker adds to it and the owner's
    // thread takes the sum with exchange(0).
    std::atomic<qint64> pendingBytes{0};

    // The worker's own.
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    int fd = -1;
    bool bodyStarted = false;
    // Set once the transfer has begun again from 0, so that a second range error ends it instead
    // of looping.
    bool restarted = false;
    QByteArray memory;
    QString error;
    // Time of the last header or body block, or of the set-up; run() measures the stall timeout
    // from here.
    Clock::time_point lastActivity;
    Clock::time_point pausedUntil;
    bool paused = false;
    // The limit that paceStart and pacedBytes were counted under. 0 means that pacing has not
    // begun, so the next paced block starts a new count.
    qint64 paceLimit = 0;
    Clock::time_point paceStart;
    qint64 pacedBytes = 0;

    // Runs fn with the owner on the owner's thread, unless the request cancelled by then.
    template <typename Fn>
    void post(std::shared_ptr<KWHTTPTransfer> self, Fn fn)
    {
        std::lock_guard<std::mutex> lock(ownerMutex);
        if (!owner)
            return;
        // The call is queued, so fn does not run while this thread holds ownerMutex. The captured
        // self keeps the transfer alive until the owner's event loop reaches the call.
        QMetaObject::invokeMethod(
            owner,
            [self = std::move(self), fn = std::move(fn)]() {
                KWHTTPRequest *target = nullptr;
                {
                    // The owner is looked up again because the request may have cancelled since
                    // the call was queued. The lock ends before fn runs: a slot called from fn may
                    // call cancel(), which takes the same mutex.
                    std::lock_guard<std::mutex> inner(self->ownerMutex);
                    target = self->owner;
                }
                if (target && !self->cancelled.load())
                    fn(target);
            },
            Qt::QueuedConnection);
    }
};

// ---------------------------------------------------------------------------------------------
// The worker

struct KWHTTPClient::Worker {
    // Created before the thread starts and then used by the worker thread alone, except for
    // curl_multi_wakeup(), which libcurl allows from other threads.
    CURLM *multi = nullptr;
    std::thread thread;
    std::mutex mutex;
    // toAdd, toCancel and quit are guarded by mutex. run() swaps the two lists out and works on
    // them without the lock, so submit() and cancel() do not wait for network work.
    std::vector<std::shared_ptr<KWHTTPTransfer>> toAdd;
    std::vector<std::shared_ptr<KWHTTPTransfer>> toCancel;
    bool quit = false;
    // Touched by the worker thread only, hence without a lock. Its shared pointers keep a transfer
    // alive while libcurl holds raw pointers to it.
    std::vector<std::shared_ptr<KWHTTPTransfer>> active;

    void run();
    bool setUp(const std::shared_ptr<KWHTTPTransfer> &t);
    void detach(const std::shared_ptr<KWHTTPTransfer> &t);
    void done(const std::shared_ptr<KWHTTPTransfer> &t, CURLcode result);
    void fail(const std::shared_ptr<KWHTTPTransfer> &t, const QString &error);
    void deliver(const std::shared_ptr<KWHTTPTransfer> &t, bool ok, int status);
    // A wakeup sent while run() is not polling makes its next curl_multi_poll() return at once, so
    // a transfer queued just after the lists were swapped does not wait for the timeout.
    void wake()
    {
        if (multi)
            curl_multi_wakeup(multi);
    }

    static size_t onHeader(char *, size_t size, size_t count, void *user);
    static size_t onWrite(char *data, size_t size, size_t count, void *user);
    std::shared_ptr<KWHTTPTransfer> find(KWHTTPTransfer *raw) const
    {
        for (const auto &t : active) {
            if (t.get() == raw)
                return t;
        }
        return nullptr;
    }
};

// Header lines count as activity, so a slow answer does not run into the stall timeout while
// headers still arrive. The full length must be returned, or libcurl ends the transfer.
size_t KWHTTPClient::Worker::onHeader(char *, size_t size, size_t count, void *user)
{
    static_cast<KWHTTPTransfer *>(user)->lastActivity = Clock::now();
    return size * count;
}

// Called by libcurl on the worker thread, from curl_multi_perform() or curl_easy_pause().
// Returning less than the length ends the transfer with a write error; a text put in t->error
// before that is the one reported, because fail() keeps an existing text.
size_t KWHTTPClient::Worker::onWrite(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<KWHTTPTransfer *>(user);
    const size_t length = size * count;
    if (t->cancelled.load())
        return 0;
    const auto now = Clock::now();
    t->lastActivity = now;

    // Runs once per attempt, on the first block. A block that pacing holds back comes again, but
    // bodyStarted is set by then, so the file is not opened and started() not posted twice.
    if (!t->bodyStarted) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        // CURLOPT_FAILONERROR deals with 400 and above. This catches other answers that carry a
        // body, such as a 300 without a Location, before that body reaches the file or the memory.
        if (status < 200 || status > 299) {
            t->error = QStringLiteral("HTTP status %1").arg(status);
            return 0;
        }
        if (!t->partialPath.isEmpty()) {
            // The file is continued only on a 206 to a request that asked for a range. Otherwise
            // it is truncated, and resumeFrom goes to 0 so that the request reports no resumed
            // bytes.
            const bool append = status == 206 && t->resumeFrom > 0;
            if (!append)
                t->resumeFrom = 0;
            t->fd = ::open(t->partialPath.constData(),
                           O_WRONLY | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC), 0644);
            // The file is cut to the offset the range was asked for, since it may have grown after
            // start() measured it. The seek is needed because the file is opened without O_APPEND:
            // new bytes would otherwise overwrite its beginning.
            if (t->fd < 0 || (append && (::ftruncate(t->fd, t->resumeFrom) != 0
                                         || ::lseek(t->fd, 0, SEEK_END) != t->resumeFrom))) {
                t->error = QStringLiteral("cannot write %1").arg(QString::fromLocal8Bit(t->partialPath));
                return 0;
            }
            if (!append && t->allowResume) {
                // Record what the partial file belongs to, for a later request to continue it.
                QByteArray validator;
                curl_header *header = nullptr;
                // Index 0 and request -1 ask for the first such header of the last response, the
                // one after any redirects. A weak ETag ("W/...") does not promise identical bytes
                // and cannot be used with If-Range, so Last-Modified is tried instead.
                if (curl_easy_header(t->easy, "ETag", 0, CURLH_HEADER, -1, &header) == CURLHE_OK
                    && header->value && std::strncmp(header->value, "W/", 2) != 0)
                    validator = header->value;
                if (validator.isEmpty()
                    && curl_easy_header(t->easy, "Last-Modified", 0, CURLH_HEADER, -1, &header) == CURLHE_OK
                    && header->value)
                    validator = header->value;
                curl_off_t contentLength = -1;
                curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
                QJsonObject sidecar;
                sidecar.insert(QLatin1String(kSidecarURL), QString::fromUtf8(t->url));
                sidecar.insert(QLatin1String(kSidecarValidator), QString::fromUtf8(validator));
                // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, well
                // above real file sizes.
                sidecar.insert(QLatin1String(kSidecarLength), double(contentLength));
                QFile file(QFile::decodeName(t->sidecarPath));
                // Failing to open the sidecar does not stop the transfer. A later request then
                // finds no sidecar and starts from 0.
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(QJsonDocument(sidecar).toJson(QJsonDocument::Compact));
            }
        }
        t->bodyStarted = true;
        const int answered = int(status);
        const qint64 from = t->resumeFrom;
        // The worker holds the transfer alive in its active list while libcurl calls back.
        t->post(KWHTTPClient::shared().m_worker->find(t), [answered, from](KWHTTPRequest *request) {
            request->m_httpStatus = answered;
            request->m_resumedFrom = from;
            Q_EMIT request->started();
        });
    }

    // Pacing: the bytes accepted so far never run ahead of the limit since pacing began.
    const qint64 limit = s_maxBandwidth.load();
    if (limit > 0) {
        // A new or changed limit starts a new count from now, so bytes taken under the old limit
        // do not weigh on the new one. The count belongs to one transfer: at a limit of 100000,
        // two transfers may together take 200000 bytes a second.
        if (t->paceLimit != limit) {
            t->paceLimit = limit;
            t->paceStart = now;
            t->pacedBytes = 0;
        }
        // A block is accepted once the time it is worth has passed. With a limit of 100000 and
        // nothing counted yet, a block of 16384 bytes is due 163.84 ms after paceStart; the next
        // one of that size is due at 327.68 ms.
        const auto due = t->paceStart
            + std::chrono::nanoseconds((t->pacedBytes + qint64(length)) * 1000000000LL / limit);
        if (now < due) {
            t->paused = true;
            t->pausedUntil = due;
            return CURL_WRITEFUNC_PAUSE;   // libcurl keeps these bytes and hands them over again
        }
        // Counted only on acceptance. Counting a held block as well would charge it twice, because
        // libcurl delivers it again.
        t->pacedBytes += qint64(length);
    } else {
        t->paceLimit = 0;
    }

    if (t->partialPath.isEmpty()) {
        // Checked before the append, so the body never grows past maxMemory. With a limit of 1000
        // and 900 bytes held, a block of 100 still fits and one of 200 ends the transfer.
        if (qint64(t->memory.size()) + qint64(length) > t->maxMemory) {
            t->error = QStringLiteral("the body is larger than %1 bytes").arg(t->maxMemory);
            return 0;
        }
        t->memory.append(data, qsizetype(length));
    } else if (!writeAll(t->fd, data, length)) {
        t->error = QStringLiteral("cannot write %1").arg(QString::fromLocal8Bit(t->partialPath));
        return 0;
    }
    // Only the step up from 0 posts a call; later blocks join the sum until the owner's thread
    // takes it. Three blocks of 16384 bytes that arrive before the owner runs give one
    // receivedBytes(49152), so a busy owner is not flooded with events.
    if (t->pendingBytes.fetch_add(qint64(length)) == 0) {
        KWHTTPTransfer *raw = t;
        t->post(KWHTTPClient::shared().m_worker->find(t), [raw](KWHTTPRequest *request) {
            const qint64 count = raw->pendingBytes.exchange(0);
            if (count > 0)
                Q_EMIT request->receivedBytes(count);
        });
    }
    return length;
}

// Used for a new transfer and again by done() for a restart, where the easy handle is kept and its
// options are set anew. The caller must have put t in active, since onWrite() looks it up there.
bool KWHTTPClient::Worker::setUp(const std::shared_ptr<KWHTTPTransfer> &t)
{
    if (!t->easy)
        t->easy = curl_easy_init();
    if (!t->easy)
        return false;
    CURL *e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, t->url.constData());
    // The limit to http and https is set for redirects too, so a server cannot lead the transfer
    // to another scheme such as file.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // libcurl runs on a worker thread here, and signals for its timeouts would act on the whole
    // process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Velmora/" VELMORA_VERSION);
    // run() reads this pointer back from a finished handle to find its transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Worker::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // Larger reads cost fewer callbacks on a fast link; a paced transfer keeps small steps.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, s_maxBandwidth.load() > 0 ? long(CURL_MAX_WRITE_SIZE) : 256L * 1024);
    // Pages and covers may come compressed; a file continued by a range must not.
    if (t->partialPath.isEmpty())
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (!t->proxyHost.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PROXY, t->proxyHost.constData());
        curl_easy_setopt(e, CURLOPT_PROXYPORT, long(t->proxyPort));
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    }
    if (t->headers) {
        curl_slist_free_all(t->headers);
        t->headers = nullptr;
    }
    // Set even when it is 0, because a restarted handle still carries the offset of the first
    // attempt.
    curl_easy_setopt(e, CURLOPT_RESUME_FROM_LARGE, curl_off_t(t->resumeFrom));
    // If-Range makes the server send the range only while the validator still matches; otherwise
    // it sends the whole body with 200, which done() sees as a range error and answers with a
    // restart.
    if (t->resumeFrom > 0 && !t->ifRange.isEmpty())
        t->headers = curl_slist_append(nullptr, QByteArray("If-Range: " + t->ifRange).constData());
    // libcurl does not copy the list, so t->headers has to live as long as the handle may use it;
    // detach() frees it after the handle.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    // The stall clock starts here, so connecting and waiting for the first header count against
    // stallMs as well.
    t->lastActivity = Clock::now();
    t->paused = false;
    t->paceLimit = 0;
    return curl_multi_add_handle(multi, e) == CURLM_OK;
}

// Releases what the worker holds for t and takes it out of active; calling it again does no harm.
// Do not pass a reference to an element of active itself: the erase at the end would change it,
// which is why callers pass copies.
void KWHTTPClient::Worker::detach(const std::shared_ptr<KWHTTPTransfer> &t)
{
    if (t->easy) {
        curl_multi_remove_handle(multi, t->easy);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
    }
    if (t->headers) {
        curl_slist_free_all(t->headers);
        t->headers = nullptr;
    }
    if (t->fd >= 0) {
        ::close(t->fd);
        t->fd = -1;
    }
    active.erase(std::remove(active.begin(), active.end(), t), active.end());
}

void KWHTTPClient::Worker::fail(const std::shared_ptr<KWHTTPTransfer> &t, const QString &error)
{
    // The first error wins: a text from onWrite(), such as a full memory limit, says more than
    // libcurl's general write error that follows from it.
    if (t->error.isEmpty())
        t->error = error;
    long status = 0;
    // Read before detach(), which frees the easy handle.
    if (t->easy)
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    detach(t);
    // With allowResume the partial file and its sidecar stay for a later start() to continue;
    // otherwise nothing could use them.
    if (!t->allowResume && !t->partialPath.isEmpty()) {
        removeFile(t->partialPath);
        removeFile(t->sidecarPath);
    }
    deliver(t, false, int(status));
}

void KWHTTPClient::Worker::done(const std::shared_ptr<KWHTTPTransfer> &t, CURLcode result)
{
    if (t->cancelled.load()) {
        detach(t);
        return;
    }
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports CURLE_RANGE_ERROR when it asked for a range and got the whole body. The easy
    // handle is reused, so it has to leave the multi handle before setUp() adds it again. Clearing
    // bodyStarted lets onWrite() open the file anew and post started() for the new attempt.
    if (result == CURLE_RANGE_ERROR && t->resumeFrom > 0 && !t->restarted) {
        // The server sent the whole body to a resumed request (it ignores ranges, or the file
        // changed): start the partial file again from 0.
        curl_multi_remove_handle(multi, t->easy);
        if (t->fd >= 0) {
            ::close(t->fd);
            t->fd = -1;
        }
        removeFile(t->partialPath);
        removeFile(t->sidecarPath);
        t->restarted = true;
        t->resumeFrom = 0;
        t->ifRange.clear();
        t->bodyStarted = false;
        t->error.clear();
        if (!setUp(t))
            fail(t, QStringLiteral("cannot restart the transfer"));
        return;
    }
    if (result != CURLE_OK) {
        fail(t, QString::fromUtf8(curl_easy_strerror(result)));
        return;
    }
    if (!t->partialPath.isEmpty()) {
        if (!t->bodyStarted) {
            // An empty body writes an empty file.
            t->fd = ::open(t->partialPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (t->fd < 0) {
                fail(t, QStringLiteral("cannot write the partial file"));
                return;
            }
        }
        // close() can report a write failure that write() did not, so its result is checked before
        // the file is moved. fd is set to -1 at once, so that detach() does not close the number a
        // second time.
        const bool closed = ::close(t->fd) == 0;
        t->fd = -1;
        if (!closed) {
            fail(t, QStringLiteral("cannot write the partial file"));
            return;
        }
        // The destination name appears only after the whole body is written and closed. If the
        // move fails with allowResume set, the complete partial file stays, and start() can later
        // finish from it without the network when the sidecar holds its length.
        if (!KWMoveFileNoReplace(QFile::decodeName(t->partialPath), QFile::decodeName(t->destinationPath))) {
            fail(t, QStringLiteral("cannot move the file to %1").arg(QFile::decodeName(t->destinationPath)));
            return;
        }
        removeFile(t->sidecarPath);
    }
    detach(t);
    deliver(t, true, int(status));
}

// The last call posted for a transfer. After a failure the body holds whatever had arrived in
// memory by then.
void KWHTTPClient::Worker::deliver(const std::shared_ptr<KWHTTPTransfer> &t, bool ok, int status)
{
    const QString error = t->error;
    QByteArray body = std::move(t->memory);
    t->memory = QByteArray();
    t->post(t, [ok, status, error, body](KWHTTPRequest *request) {
        request->deliverEnd(ok, status, error, body);
    });
}

// Each round takes in new and cancelled transfers, lets libcurl work, handles finished handles,
// checks pauses and stalls, and then sleeps until the nearest deadline, socket activity or a
// wake().
void KWHTTPClient::Worker::run()
{
    for (;;) {
        std::vector<std::shared_ptr<KWHTTPTransfer>> adding;
        std::vector<std::shared_ptr<KWHTTPTransfer>> cancelling;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (quit)
                break;
            adding.swap(toAdd);
            cancelling.swap(toCancel);
        }
        for (const auto &t : adding) {
            // cancel() sets the flag before it queues the transfer, so one cancelled before its
            // start is never set up. It is then absent from active, and the loop over cancelling
            // passes over it.
            if (t->cancelled.load())
                continue;
            active.push_back(t);
            if (!setUp(t))
                fail(t, QStringLiteral("cannot start the transfer"));
        }
        for (const auto &t : cancelling) {
            if (std::find(active.begin(), active.end(), t) == active.end())
                continue;
            detach(t);
            if (!t->allowResume && !t->partialPath.isEmpty()) {
                removeFile(t->partialPath);
                removeFile(t->sidecarPath);
            }
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            KWHTTPTransfer *raw = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
            // The result is passed by value because done() removes the handle, after which libcurl
            // no longer guarantees that message is valid.
            if (auto t = find(raw))
                done(t, message->data.result);
        }

        auto now = Clock::now();
        auto wait = std::chrono::milliseconds(1000);
        // A copy, because fail() erases from active during the loop.
        const auto snapshot = active;
        for (const auto &t : snapshot) {
            // A paused transfer is exempt from the stall check: its silence is our own doing.
            if (t->paused) {
                if (now >= t->pausedUntil) {
                    // Cleared before curl_easy_pause(), because that call may run onWrite(), which
                    // can set paused again. Clearing it afterwards would lose the new pause and
                    // leave the transfer stuck.
                    t->paused = false;
                    t->lastActivity = now;
                    // May hand the kept bytes over at once, and pause again.
                    curl_easy_pause(t->easy, CURLPAUSE_CONT);
                    wait = std::chrono::milliseconds(0);
                } else {
                    // The cast to milliseconds cuts off the fraction; the extra 1 ms keeps a rest
                    // of 0.4 ms from becoming a wait of 0 and the loop from spinning until the
                    // deadline.
                    wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              t->pausedUntil - now) + std::chrono::milliseconds(1));
                }
            } else if (now - t->lastActivity >= std::chrono::milliseconds(t->stallMs)) {
                fail(t, QStringLiteral("nothing received for %1 ms").arg(t->stallMs));
            } else {
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          t->lastActivity + std::chrono::milliseconds(t->stallMs) - now)
                                          + std::chrono::milliseconds(1));
            }
        }
        curl_multi_poll(multi, nullptr, 0, int(wait.count()), nullptr);
    }
    // On quit the remaining transfers are released without a finished() or failed(). Their handles
    // have to leave the multi handle before the destructor cleans it up.
    for (const auto &t : std::vector<std::shared_ptr<KWHTTPTransfer>>(active))
        detach(t);
}

// ---------------------------------------------------------------------------------------------
// The client

KWHTTPClient::KWHTTPClient() : m_worker(std::make_unique<Worker>())
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_worker->multi = curl_multi_init();
    // Started last, since run() uses multi at once.
    m_worker->thread = std::thread([worker = m_worker.get()] { worker->run(); });
}

KWHTTPClient::~KWHTTPClient()
{
    {
        std::lock_guard<std::mutex> lock(m_worker->mutex);
        m_worker->quit = true;
    }
    m_worker->wake();
    // The join comes before curl_multi_cleanup(), because the worker uses the multi handle until
    // run() returns.
    if (m_worker->thread.joinable())
        m_worker->thread.join();
    curl_multi_cleanup(m_worker->multi);
}

KWHTTPClient &KWHTTPClient::shared()
{
    static KWHTTPClient client;
    return client;
}

// A negative value counts as 0, no limit. Running transfers follow a change with their next block;
// their buffer size stays as setUp() chose it.
void KWHTTPClient::setMaxBandwidthPerSecond(qint64 bytesPerSecond)
{
    s_maxBandwidth.store(std::max<qint64>(0, bytesPerSecond));
}

qint64 KWHTTPClient::maxBandwidthPerSecond()
{
    return s_maxBandwidth.load();
}

void KWHTTPClient::submit(const std::shared_ptr<KWHTTPTransfer> &transfer)
{
    {
        std::lock_guard<std::mutex> lock(m_worker->mutex);
        m_worker->toAdd.push_back(transfer);
    }
    m_worker->wake();
}

void KWHTTPClient::cancel(const std::shared_ptr<KWHTTPTransfer> &transfer)
{
    {
        std::lock_guard<std::mutex> lock(m_worker->mutex);
        m_worker->toCancel.push_back(transfer);
    }
    m_worker->wake();
}

// ---------------------------------------------------------------------------------------------
// The request

KWHTTPRequest::KWHTTPRequest(const QString &url, QObject *parent) : QObject(parent), m_url(url) {}

// Cancelling clears the transfer's owner pointer, so the worker cannot queue calls to an object
// that is gone.
KWHTTPRequest::~KWHTTPRequest()
{
    cancel();
}

QString KWHTTPRequest::sidecarPath(const QString &partialPath)
{
    return partialPath + QStringLiteral(".resume");
}

void KWHTTPRequest::start()
{
    // A second start() is ignored while a transfer runs or a local finish is still queued.
    if (m_transfer || m_localFinish)
        return;
    m_errorString.clear();
    m_responseData.clear();
    m_httpStatus = 0;
    m_resumedFrom = 0;

    auto t = std::make_shared<KWHTTPTransfer>();
    t->url = m_url.toUtf8();
    t->allowResume = m_allowResume;
    t->stallMs = std::max(1, m_stallTimeoutMs);
    t->maxMemory = m_maxMemoryBody;
    t->proxyHost = m_proxyHost.toUtf8();
    t->proxyPort = m_proxyPort;
    t->owner = this;
    if (!m_destinationPath.isEmpty()) {
        const QString partial = m_temporaryPath.isEmpty() ? m_destinationPath + QStringLiteral(".part")
                                                          : m_temporaryPath;
        t->destinationPath = QFile::encodeName(m_destinationPath);
        t->partialPath = QFile::encodeName(partial);
        t->sidecarPath = QFile::encodeName(sidecarPath(partial));

        // Continue the partial file only when its sidecar names this address and a validator the
        // server can check (If-Range), and it is shorter than the whole; otherwise start over.
        const QFileInfo info(partial);
        bool resume = false;
        if (m_allowResume && info.isFile() && info.size() > 0) {
            QFile file(sidecarPath(partial));
            // A real sidecar is tiny; the size limit keeps an unrelated large file of that name
            // from being read into memory.
            if (file.open(QIODevice::ReadOnly) && file.size() < 64 * 1024) {
                const QJsonObject sidecar = QJsonDocument::fromJson(file.readAll()).object();
                const QString validator = sidecar.value(QLatin1String(kSidecarValidator)).toString();
                const qint64 length = qint64(sidecar.value(QLatin1String(kSidecarLength)).toDouble(-1));
                const bool strong = sidecar.value(QLatin1String(kSidecarURL)).toString() == m_url
                    && !validator.isEmpty() && !validator.startsWith(QLatin1String("W/"));
                if (strong && length > 0 && info.size() == length) {
                    // Complete already (its move failed before, e.g. into a missing folder).
                    finishFromCompletePartial(partial);
                    return;
                }
                // With a length of 1000, a partial file of 400 bytes resumes at 400, one of 1000
                // has been finished above, and one of 1200 is dropped and fetched again. An
                // unknown length (-1) allows a resume from any size.
                if (strong && (length < 0 || info.size() < length)) {
                    resume = true;
                    t->resumeFrom = info.size();
                    t->ifRange = validator.toUtf8();
                }
            }
        }
        if (!resume) {
            removeFile(t->partialPath);
            removeFile(t->sidecarPath);
        }
    }
    m_transfer = t;
    KWHTTPClient::shared().submit(t);
}

void KWHTTPRequest::finishFromCompletePartial(const QString &partial)
{
    // The serial is unique across requests. After cancel() and another start(), a call still
    // queued from the first round finds a different m_localFinish and does nothing.
    static std::atomic<quint64> s_serial{0};
    const quint64 serial = ++s_serial;
    // Also marks the request as busy for start(). No server is asked on this path, so the HTTP
    // status stays 0.
    m_localFinish = serial;
    m_resumedFrom = QFileInfo(partial).size();
    const QString destination = m_destinationPath;
    // Queued, as a transfer's signals are: the caller connects after start().
    QMetaObject::invokeMethod(
        this,
        [this, serial, partial, destination] {
            if (m_localFinish != serial)
                return;
            Q_EMIT started();
            // Checked again because a slot connected to started() may have called cancel().
            if (m_localFinish != serial)
                return;
            // Cleared before the closing signals, so that a slot may call start() again from them.
            m_localFinish = 0;
            if (!KWMoveFileNoReplace(partial, destination)) {
                m_errorString = QStringLiteral("cannot move the file to %1").arg(destination);
                Q_EMIT failed();
                return;
            }
            QFile::remove(sidecarPath(partial));
            Q_EMIT finished();
        },
        Qt::QueuedConnection);
}

// Called on the request's thread. Once it returns, no signal of this transfer arrives any more:
// calls already queued see the cancelled flag and drop out. A second call finds no transfer and
// does nothing.
void KWHTTPRequest::cancel()
{
    m_localFinish = 0;
    if (!m_transfer)
        return;
    auto t = std::move(m_transfer);
    m_transfer.reset();
    t->cancelled.store(true);
    {
        std::lock_guard<std::mutex> lock(t->ownerMutex);
        t->owner = nullptr;
    }
    KWHTTPClient::shared().cancel(t);
}

void KWHTTPRequest::deliverEnd(bool ok, int status, const QString &error, const QByteArray &body)
{
    // The transfer is released before the signals go out, so a slot of finished() or failed() can
    // start the request again.
    auto t = std::move(m_transfer);
    m_transfer.reset();
    if (t) {
        // Bytes not yet announced are reported before the end signal.
        const qint64 count = t->pendingBytes.exchange(0);
        if (count > 0)
            Q_EMIT receivedBytes(count);
    }
    // A status of 0 means that no response came, for instance when the connection failed; the
    // value already stored is then kept.
    if (status)
        m_httpStatus = status;
    m_responseData = body;
    m_errorString = error;
    if (ok)
        Q_EMIT finished();
    else
        Q_EMIT failed();
}
