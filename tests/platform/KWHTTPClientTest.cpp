// The HTTP client against the local test server: whole and resumed downloads checked byte for
// byte, the cases that must start over, refused redirects and errors, the proxy, the speed limit,
// a stalled answer and bodies kept in memory.

#include "platform/KWHTTPClient.h"
#include "support/KWTestHTTPServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>

namespace {

using velmora::test::KWTestHTTPServer;
using velmora::test::sha256;

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// One request run to its end, with what it reported.
struct Outcome {
    bool finished = false;
    bool failed = false;
    bool started = false;
    qint64 received = 0;
    int status = 0;
    qint64 resumedFrom = 0;
    QByteArray body;
};

Outcome run(KWHTTPRequest &request)
{
    Outcome outcome;
    QObject::connect(&request, &KWHTTPRequest::started, [&] { outcome.started = true; });
    QObject::connect(&request, &KWHTTPRequest::receivedBytes, [&](qint64 n) { outcome.received += n; });
    QObject::connect(&request, &KWHTTPRequest::finished, [&] { outcome.finished = true; });
    QObject::connect(&request, &KWHTTPRequest::failed, [&] { outcome.failed = true; });
    request.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.finished || outcome.failed; }, 30000));
    outcome.status = request.httpStatus();
    outcome.resumedFrom = request.resumedFrom();
    outcome.body = request.responseData();
    return outcome;
}

class KWHTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        velmora::test::clearProxyVariables();
        KWHTTPClient::setMaxBandwidthPerSecond(0);
        m_dir = velmora::test::makeTempDir();
    }
    void TearDown() override { KWHTTPClient::setMaxBandwidthPerSecond(0); }

    // A file request with its partial file in the folder's "partial" place.
    std::unique_ptr<KWHTTPRequest> fileRequest(const QString &url, const QString &name = "out.bin")
    {
        auto request = std::make_unique<KWHTTPRequest>(url);
        request->setDestinationPath(m_dir + "/" + name);
        request->setTemporaryPath(m_dir + "/partial.zelkdownload");
        request->setAllowResume(true);
        return request;
    }

    QString m_dir;
    KWTestHTTPServer m_server;
};

TEST_F(KWHTTPClientTest, WholeDownloadAndResumeAfterACut)
{
    const QByteArray body = randomBytes(300000, 1);
    KWTestHTTPServer::Resource resource;
    resource.body = body;
    resource.etag = "\"v1\"";
    m_server.setResource("/clip", resource);

    const auto whole = fileRequest(m_server.url("/clip"), "whole.bin");
    const Outcome first = run(*whole);
    EXPECT_TRUE(first.finished && first.started);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.received, body.size());
    EXPECT_EQ(sha256(velmora::test::readFile(m_dir + "/whole.bin")), sha256(body));
    EXPECT_FALSE(QFileInfo::exists(m_dir + "/partial.zelkdownload"));
    EXPECT_FALSE(QFileInfo::exists(KWHTTPRequest::sidecarPath(m_dir + "/partial.zelkdownload")));

    // Cut at 40 %: the partial file and its sidecar stay, nothing lands at the destination.
    const qint64 cut = body.size() * 40 / 100;
    resource.cutAfter = cut;
    m_server.setResource("/clip", resource);
    const auto broken = fileRequest(m_server.url("/clip"));
    EXPECT_TRUE(run(*broken).failed);
    EXPECT_EQ(QFileInfo(m_dir + "/partial.zelkdownload").size(), cut);
    EXPECT_FALSE(QFileInfo::exists(m_dir + "/out.bin"));

    resource.cutAfter = -1;
    m_server.setResource("/clip", resource);
    const auto resumed = fileRequest(m_server.url("/clip"));
    const Outcome rest = run(*resumed);
    EXPECT_TRUE(rest.finished);
    EXPECT_EQ(rest.status, 206);
    EXPECT_EQ(rest.resumedFrom, cut);
    EXPECT_EQ(rest.received, body.size() - cut);
    EXPECT_EQ(sha256(velmora::test::readFile(m_dir + "/out.bin")), sha256(body));
    const auto last = m_server.requests().last();
    EXPECT_EQ(last.range, "bytes=" + QByteArray::number(cut) + "-");
    EXPECT_EQ(last.ifRange, "\"v1\"");
}

TEST_F(KWHTTPClientTest, PartialsThatCannotBeContinuedStartFromZero)
{
    struct Row {
        const char *name;
        QByteArray etag;            // of the first answer
        QByteArray lastModified;
        bool rangesLater;           // whether the server honours ranges for the second request
        QByteArray etagLater;       // the validator of the second answer
        bool otherAddress;          // the second request asks another address for the same partial
        bool expectRange;           // whether the second request sent a range at all
    };
    const Row rows[] = {
        {"stale validator", "\"v1\"", "", true, "\"v2\"", false, true},
        {"range ignored", "\"v1\"", "", false, "\"v1\"", false, true},
        {"sidecar names another address", "\"v1\"", "", true, "\"v1\"", true, false},
        {"weak validator", "W/\"v1\"", "", true, "W/\"v1\"", false, false},
        {"no validator", "", "", true, "", false, false},
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray path = "/r" + QByteArray::number(++index);
        const QByteArray before = randomBytes(200000, 10 + index);
        const QByteArray after = row.etagLater == row.etag ? before : randomBytes(210000, 20 + index);
        KWTestHTTPServer::Resource resource;
        resource.body = before;
        resource.etag = row.etag;
        resource.cutAfter = 80000;
        m_server.setResource(path, resource);
        const auto broken = fileRequest(m_server.url(QString::fromLatin1(path)), "out" + QString::number(index));
        EXPECT_TRUE(run(*broken).failed);
        ASSERT_EQ(QFileInfo(m_dir + "/partial.zelkdownload").size(), 80000);

        resource.body = after;
        resource.etag = row.etagLater;
        resource.ranges = row.rangesLater;
        resource.cutAfter = -1;
        const QByteArray secondPath = row.otherAddress ? path + "-other" : path;
        m_server.setResource(secondPath, resource);
        const int requestsBefore = int(m_server.requests().size());
        const auto again = fileRequest(m_server.url(QString::fromLatin1(secondPath)), "out" + QString::number(index));
        const Outcome outcome = run(*again);
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.status, 200);
        EXPECT_EQ(outcome.resumedFrom, 0);
        EXPECT_EQ(sha256(velmora::test::readFile(m_dir + "/out" + QString::number(index))), sha256(after));
        const auto log = m_server.requests().mid(requestsBefore);
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(!log.first().range.isEmpty(), row.expectRange);
        EXPECT_TRUE(log.last().range.isEmpty());   // the body that was kept came whole
    }
}

TEST_F(KWHTTPClientTest, RefusedAnswersWriteNothing)
{
    const QString secret = velmora::test::writeFile(m_dir + "/secret/readable.txt", "local file");
    KWTestHTTPServer::Resource toFile;
    toFile.status = 302;
    toFile.location = "file://" + secret.toUtf8();
    m_server.setResource("/to-file", toFile);
    KWTestHTTPServer::Resource missing;
    missing.status = 404;
    m_server.setResource("/missing", missing);

    for (const char *path : {"/to-file", "/missing", "/not-served-at-all"}) {
        SCOPED_TRACE(path);
        const auto request = fileRequest(m_server.url(QString::fromLatin1(path)));
        const Outcome outcome = run(*request);
        EXPECT_TRUE(outcome.failed);
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(QDir(m_dir).entryList(QDir::Files), QStringList());
    }
    // Another scheme is refused from the start too.
    const auto direct = fileRequest("file://" + secret);
    EXPECT_TRUE(run(*direct).failed);
    EXPECT_EQ(QDir(m_dir).entryList(QDir::Files), QStringList());
}

TEST_F(KWHTTPClientTest, ProxyAnswersAHostOnlyItKnows)
{
    const QByteArray body = randomBytes(50000, 3);
    KWTestHTTPServer::Resource resource;
    resource.body = body;
    m_server.setResource("/clip", resource);
    m_server.setProxyHost("media.youtube.invalid");

    const auto request = fileRequest("http://media.youtube.invalid/clip");
    request->setProxy("127.0.0.1", m_server.port());
    const Outcome outcome = run(*request);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(sha256(velmora::test::readFile(m_dir + "/out.bin")), sha256(body));
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_TRUE(m_server.requests().first().proxied);
    EXPECT_EQ(m_server.requests().first().target, "http://media.youtube.invalid/clip");
}

TEST_F(KWHTTPClientTest, SpeedLimitHoldsOnLoopback)
{
    const QByteArray body = randomBytes(44400, 4);
    KWTestHTTPServer::Resource resource;
    resource.body = body;
    m_server.setResource("/slow", resource);
    KWHTTPClient::setMaxBandwidthPerSecond(14800);

    const auto request = fileRequest(m_server.url("/slow"));
    const auto begin = velmora::test::TestClock::now();
    const Outcome outcome = run(*request);
    const qint64 elapsed = velmora::test::msSince(begin);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(sha256(velmora::test::readFile(m_dir + "/out.bin")), sha256(body));
    // 44,400 bytes at 14,800 bytes per second take three seconds; the limit is a lower bound.
    EXPECT_GE(elapsed, 2700);
}

TEST_F(KWHTTPClientTest, StalledAnswerFailsAfterTheStallTime)
{
    KWTestHTTPServer::Resource resource;
    resource.body = randomBytes(1000, 5);
    resource.gated = true;
    m_server.setResource("/held", resource);

    const auto request = fileRequest(m_server.url("/held"));
    request->setStallTimeoutMs(300);
    bool failed = false;
    QObject::connect(request.get(), &KWHTTPRequest::failed, [&] { failed = true; });
    const auto begin = velmora::test::TestClock::now();
    request->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, 30000));
    // It fails, with nothing written, and not before the stall time has passed (a lower bound,
    // which a slow machine cannot break).
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, 30000));
    EXPECT_GE(velmora::test::msSince(begin), 300);
    EXPECT_EQ(QDir(m_dir).entryList(QDir::Files), QStringList());
}

TEST_F(KWHTTPClientTest, BodiesKeptInMemory)
{
    const QByteArray page = "<html><title>youtube page</title>" + QByteArray(20000, 'x') + "</html>";
    KWTestHTTPServer::Resource compressed;
    compressed.body = page;
    compressed.gzip = true;
    compressed.contentType = "text/html";
    m_server.setResource("/youtube/watch?v=1", compressed);
    KWTestHTTPServer::Resource redirect;
    redirect.status = 302;
    redirect.location = m_server.url("/youtube/watch?v=1").toUtf8();
    m_server.setResource("/short", redirect);

    KWHTTPRequest pageRequest(m_server.url("/short"));
    const Outcome fetched = run(pageRequest);
    EXPECT_TRUE(fetched.finished);
    EXPECT_EQ(fetched.body, page);   // followed the redirect and decoded the gzip body

    KWTestHTTPServer::Resource cover;
    cover.body = randomBytes(5000, 6);
    m_server.setResource("/cover.jpg", cover);
    KWHTTPRequest tooLarge(m_server.url("/cover.jpg"));
    tooLarge.setMaxMemoryBody(4999);
    EXPECT_TRUE(run(tooLarge).failed);
    KWHTTPRequest fits(m_server.url("/cover.jpg"));
    fits.setMaxMemoryBody(5000);
    EXPECT_EQ(run(fits).body, cover.body);
}

TEST_F(KWHTTPClientTest, CancelKeepsAResumablePartialAndSignalsNothing)
{
    const QByteArray body = randomBytes(44400, 7);
    KWTestHTTPServer::Resource resource;
    resource.body = body;
    resource.etag = "\"c\"";
    m_server.setResource("/clip", resource);
    KWHTTPClient::setMaxBandwidthPerSecond(14800);

    auto request = fileRequest(m_server.url("/clip"));
    int ends = 0;
    qint64 received = 0;
    QObject::connect(request.get(), &KWHTTPRequest::receivedBytes, [&](qint64 n) { received += n; });
    QObject::connect(request.get(), &KWHTTPRequest::finished, [&] { ++ends; });
    QObject::connect(request.get(), &KWHTTPRequest::failed, [&] { ++ends; });
    request->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received > 0; }, 30000));
    request->cancel();
    QTest::qWait(200);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(request->isRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(m_dir + "/partial.zelkdownload").size() > 0; }, 30000));

    KWHTTPClient::setMaxBandwidthPerSecond(0);
    const auto resumed = fileRequest(m_server.url("/clip"));
    const Outcome outcome = run(*resumed);
    EXPECT_GT(outcome.resumedFrom, 0);
    EXPECT_EQ(sha256(velmora::test::readFile(m_dir + "/out.bin")), sha256(body));
}

} // namespace
