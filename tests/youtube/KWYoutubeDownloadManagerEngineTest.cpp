// The download manager against the local test server, with links made by hand: the order of
// states and notifications of a run, parts, audio merges checked with ffprobe, Skip at each
// step, Stop All, refused jobs, failures, a complete partial file moved on a retry and the
// user's proxy.

#include "mainwindow/ZQNotificationNames.h"
#include "platform/KWHTTPClient.h"
#include "platform/KWNotificationCenter.h"
#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "support/KWTestHTTPServer.h"
#include "support/TestSupport.h"
#include "youtube/KWYoutubeDownloadManager.h"
#include "youtube/KWYoutubeDownloader.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtTest/QTest>

namespace {

using velmora::test::KWTestHTTPServer;
using velmora::test::kRunHangGuardMs;
using velmora::test::readFile;
using velmora::test::sha256;
using velmora::test::testMedia;

// Uses EXPECT because an ASSERT cannot return from a function that has a result. Without this
// check a missing media file would let a test compare empty bytes with empty bytes and pass.
QByteArray mediaBytes(const QString &path)
{
    const QByteArray bytes = readFile(path);
    EXPECT_FALSE(bytes.isEmpty()) << path.toStdString();
    return bytes;
}

// "h264,aac": the codecs of the file's streams in order.
QString probeCodecs(const QString &path)
{
    // With p=0 ffprobe prints just the codec name of each stream on its own line, so "h264" and
    // "aac" on two lines become "h264,aac". The trim removes the last line break, which would
    // otherwise leave a comma at the end. If ffprobe cannot be run, the result is empty and the
    // comparison fails.
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path});
    ffprobe.waitForFinished(30000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed().split('\n').join(',');
}

// State changes and notifications go into one list, m_events, so a test can compare their order
// across jobs with a single check. States appear as numbers: 2 is downloading, 3 finished and 4
// failed. The manager works through the Qt event loop, so tests wait with QTest::qWaitFor, which
// keeps that loop turning; a plain sleep would stop the downloads.
class KWYoutubeDownloadManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        velmora::test::clearProxyVariables();
        // The settings object is shared by the whole process, so values left by an earlier test,
        // such as the proxy of UserProxyAndSpeedLimitSettings, are put back here.
        m_setting = KWSetting::shareSetting()->downloadSetting();
        m_setting->setIsSpeedLimited(false);
        m_setting->setIsProxyEnabled(false);
        m_setting->setProxyAddress(QString());
        m_setting->setProxyPort(QString());
        m_folder = velmora::test::makeTempDir();
        // Unfinished transfers are kept apart from the target folder. That is why filesInFolder()
        // can be compared exactly, and why a partial file survives when a test deletes the target
        // folder.
        m_manager.setTempDownloadDir(velmora::test::homeDir() + "/Downloads");
        for (const QString &name : {kKWNotificationAYoutubeDownloadFinished, kKWNotificationFinishedDownloadProcess,
                                    kYoutubeStreamMergeDoneNotification}) {
            // The two kinds of notification carry their path differently: a finished file as the
            // object, a merge under a key in userInfo. Only the file name is recorded, because the
            // folder changes with every test. The tokens are kept because the callback captures
            // this and has to be removed before the fixture goes.
            m_tokens << KWNotificationCenter::defaultCenter().addObserver(nullptr, name, [this](const KWNotification &n) {
                if (n.name == kKWNotificationAYoutubeDownloadFinished)
                    m_events << "file " + QFileInfo(std::any_cast<QString>(n.object)).fileName();
                else if (n.name == kYoutubeStreamMergeDoneNotification)
                    m_events << "merged " + QFileInfo(n.userInfo.value(kYoutubeStreamMergeDestKey).toString()).fileName();
                else
                    m_events << "run finished";
            });
        }
    }
    void TearDown() override
    {
        // The observers go first, so stopping leftover jobs no longer calls back into the fixture.
        // The jobs are stopped before the manager member is destroyed.
        for (auto token : m_tokens)
            KWNotificationCenter::defaultCenter().removeObserver(token);
        m_manager.stopAllDownload();
        // The bandwidth limit belongs to the HTTP client class and not to a request, so it would
        // slow down later tests if it stayed set.
        KWHTTPClient::setMaxBandwidthPerSecond(0);
    }

    // Serves bytes under a path and returns its address.
    QString serve(const QByteArray &path, const QByteArray &body, bool gated = false)
    {
        // The entity tag is derived from the content, so equal bytes get equal tags and different
        // bytes different ones. The quotation marks are part of the tag's syntax in HTTP.
        KWTestHTTPServer::Resource resource;
        resource.body = body;
        resource.etag = "\"" + sha256(body).left(16) + "\"";
        resource.gated = gated;
        m_server.setResource(path, resource);
        return m_server.url(QString::fromLatin1(path));
    }

    // A job whose selected segment has these addresses; the tag names it in the event list.
    std::shared_ptr<KWYoutubeNode> makeJob(const QString &title, const QString &container, const QStringList &urls,
                                           const QStringList &audio = {})
    {
        // Builds by hand what an analysis would deliver: a node holding a link that holds one
        // selected segment. Several addresses in urls are the parts of one video, downloaded in
        // turn; addresses in audio make the job end with a merge.
        auto segment = std::make_shared<KWYoutubeVideoSegment>();
        segment->setContainerFormat(container);
        segment->setVideoURLs(urls);
        segment->setResolution(120);
        // An invented size that differs from the served files, so a test can tell whether a
        // reported size came from the segment or from the transfer.
        segment->setVideoSize(123456);
        segment->setIsSelected(true);
        auto link = KWYoutubeLinkNode::linkNode();
        link->setTitle(title);
        link->setVideosSegments({segment});
        link->setBiggestSizeOfAudioStream(audio);
        auto job = KWYoutubeNode::youtubeNode();
        job->setYoutubeLink(link);
        // The title is captured by value because the callback runs long after makeJob() has
        // returned. Entries read like "Clip 1".
        QObject::connect(job->notifier(), &ZQYoutubeNodeNotifier::stateChanged,
                         [this, title](int state) { m_events << QString("%1 %2").arg(title).arg(state); });
        return job;
    }

    // Returns false on a timeout. It is true at once when nothing is running, so it has to be
    // called after addJob(), which starts the run itself.
    bool waitForRunEnd(int timeoutMs = kRunHangGuardMs)
    {
        return QTest::qWaitFor([&] { return !m_manager.isDownloading(); }, timeoutMs);
    }

    // A stand-in ffmpeg that writes <gate>.started, waits until the gate file exists, then runs
    // the real one.
    QString heldFFmpeg(const QString &gate) const
    {
        // The script lies next to the target folder, not in it, so it does not appear in
        // filesInFolder(). The .started file tells the test that the merge has begun. The final
        // exec replaces the shell with ffmpeg under the same process number, so stopping the
        // process reaches ffmpeg itself once the gate is open.
        const QString path = velmora::test::writeFile(m_folder + ".ffmpeg",
                                                      "#!/bin/sh\n: > '" + gate.toUtf8() + ".started'\nwhile [ ! -e '"
                                                          + gate.toUtf8()
                                                          + "' ]; do sleep 0.02; done\nexec ffmpeg \"$@\"\n");
        // A newly written file is not executable, and the manager could not start the script
        // without this permission.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Sorted by name so that lists compare the same on every run. A folder that does not exist
    // gives an empty list.
    QStringList filesInFolder() const { return QDir(m_folder).entryList(QDir::Files, QDir::Name); }

    std::shared_ptr<ZQVideoDownloadSetting> m_setting;
    // Declared before the manager and so destroyed after it: the server outlives the downloads
    // that talk to it.
    KWTestHTTPServer m_server;
    KWYoutubeDownloadManager m_manager;
    QString m_folder;
    QStringList m_events;
    QList<KWNotificationCenter::Token> m_tokens;
};

// The events show how parts work: the first part ends with "file Clip.mp4" but no state 3, then
// the job goes through 1 and 2 again for Clip2.mp4. "run finished" comes once, after the last job
// and not after each.
TEST_F(KWYoutubeDownloadManagerTest, RunsJobsOneAfterAnotherWithTheirParts)
{
    // The two parts have different content, so parts that were swapped or fetched twice would fail
    // the hash checks below. The manager treats them as plain bytes; that one is WebM under an mp4
    // name does not matter.
    const QByteArray one = mediaBytes(testMedia().h264Mp4);
    const QByteArray two = mediaBytes(testMedia().vp8Webm);
    // The container is given in capitals on purpose; the file name still ends in .mp4.
    const auto first = makeJob("Clip", "MP4", {serve("/a1", one), serve("/a2", two)});
    const auto second = makeJob("Other", "webm", {serve("/b", two)});
    ASSERT_TRUE(m_manager.addJob(first, m_folder));
    ASSERT_TRUE(m_manager.addJob(second, m_folder));
    EXPECT_FALSE(m_manager.addJob(second, m_folder));   // already queued
    ASSERT_TRUE(waitForRunEnd());

    // Finished only after its last part.
    EXPECT_EQ(m_events, (QStringList{"Clip 1", "Clip 2", "file Clip.mp4",
                                     "Clip 1", "Clip 2", "Clip 3", "file Clip2.mp4",
                                     "Other 1", "Other 2", "Other 3", "file Other.webm", "run finished"}));
    EXPECT_EQ(sha256(readFile(m_folder + "/Clip.mp4")), sha256(one));
    EXPECT_EQ(sha256(readFile(m_folder + "/Clip2.mp4")), sha256(two));
    EXPECT_EQ(sha256(readFile(m_folder + "/Other.webm")), sha256(two));
    EXPECT_EQ(filesInFolder(), (QStringList{"Clip.mp4", "Clip2.mp4", "Other.webm"}));
    // The served file has another length, so this number can only come from the segment.
    EXPECT_EQ(second->downloadSize(), 123456);   // the segment's size once finished
    EXPECT_TRUE(m_manager.downloadJobs().isEmpty());
}

TEST_F(KWYoutubeDownloadManagerTest, MergesAudioIntoTheVideoHeldByAStandInFFmpeg)
{
    const QString gate = m_folder + ".gate";
    // The override needs a name: it lasts as long as the variable, and a temporary would be gone
    // before the merge starts.
    velmora::test::EnvironmentOverride ffmpeg("VELMORA_FFMPEG", heldFFmpeg(gate).toUtf8());

    // The audio addresses are ordered by size with the largest last. The first one serves a text
    // that is no audio, so choosing it would also break the merge.
    const auto job = makeJob("Song", "mp4", {serve("/v", mediaBytes(testMedia().h264Mp4))},
                             {serve("/small", "unused"), serve("/audio", mediaBytes(testMedia().aacM4a))});
    ASSERT_TRUE(m_manager.addJob(job, m_folder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(gate + ".started"); }, kRunHangGuardMs));
    // While the merge is held the job is still downloading: no file yet, nothing announced.
    EXPECT_EQ(job->state(), KWYoutubeNodeStateDownloading);
    // An empty file at the output path is accepted while the merge is held; one with content is
    // not.
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/Song.mp4") && QFileInfo(m_folder + "/Song.mp4").size() > 0);
    EXPECT_FALSE(m_events.contains("file Song.mp4"));
    EXPECT_TRUE(m_manager.isDownloading());

    velmora::test::writeFile(gate, "go");
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(m_events, (QStringList{"Song 1", "Song 2", "merged Song.mp4", "Song 3", "file Song.mp4",
                                     "run finished"}));
    // Video first, then audio. Checking the streams with ffprobe proves a real merge, which the
    // file's existence alone would not.
    EXPECT_EQ(probeCodecs(m_folder + "/Song.mp4"), "h264,aac");
    EXPECT_EQ(filesInFolder(), QStringList{"Song.mp4"});   // both stream files gone
    // Only the largest audio stream (the last address) was fetched.
    for (const auto &request : m_server.requests())
        EXPECT_NE(request.path, "/small");
}

TEST_F(KWYoutubeDownloadManagerTest, WebmMergeReencodesTheAudioToOpus)
{
    const auto job = makeJob("Web", "webm", {serve("/v", mediaBytes(testMedia().vp8Webm))},
                             {serve("/a", mediaBytes(testMedia().aacM4a))});
    ASSERT_TRUE(m_manager.addJob(job, m_folder));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(job->state(), KWYoutubeNodeStateFinished);
    EXPECT_EQ(probeCodecs(m_folder + "/Web.webm"), "vp8,opus");
    EXPECT_EQ(filesInFolder(), QStringList{"Web.webm"});
}

// The 5000 letters download without an error, since nothing is wrong with the transfer. The job
// fails in the merge, which is why neither "merged" nor "file" appears for it and the next job
// still starts.
TEST_F(KWYoutubeDownloadManagerTest, BrokenAudioFailsTheJobAndKeepsTheStreams)
{
    const auto broken = makeJob("Broken", "mp4", {serve("/v", mediaBytes(testMedia().h264Mp4))},
                                {serve("/a", QByteArray(5000, 'z'))});
    const auto next = makeJob("Next", "mp4", {serve("/n", mediaBytes(testMedia().h264Mp4))});
    ASSERT_TRUE(m_manager.addJob(broken, m_folder));
    ASSERT_TRUE(m_manager.addJob(next, m_folder));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(broken->state(), KWYoutubeNodeStateFailed);
    EXPECT_EQ(m_events, (QStringList{"Broken 1", "Broken 2", "Broken 4",
                                     "Next 1", "Next 2", "Next 3", "file Next.mp4", "run finished"}));
    // Both streams stay in the target folder under marked names, so the data already fetched is
    // not lost with the failed merge.
    EXPECT_EQ(filesInFolder(), (QStringList{"Broken[AudioStream].data", "Broken[VideoStream].mp4", "Next.mp4"}));
}

// Each row fails for a different reason, all in one run. The last job is sound and shows that a
// failure passes control on to the next job and does not end the run.
TEST_F(KWYoutubeDownloadManagerTest, FailuresEndTheirJobOnly)
{
    const QByteArray video = mediaBytes(testMedia().h264Mp4);
    KWTestHTTPServer::Resource missing;
    missing.status = 404;
    m_server.setResource("/missing", missing);
    KWTestHTTPServer::Resource toFile;
    toFile.status = 302;
    // The redirect points to a local video that really exists. If the redirect were followed, the
    // job would finish with a good file and the test would notice.
    toFile.location = "file://" + testMedia().h264Mp4.toUtf8();
    m_server.setResource("/to-file", toFile);
    // Applies to the row whose server accepts the request but sends nothing; without a short limit
    // that row would hold up the run.
    m_manager.setStallTimeoutMs(300);

    struct Row {
        QString title;
        QString container;
        QStringList urls;
    };
    // NoAddress has nothing to fetch, and Container is served properly, so its failure comes from
    // the container "mkv" and not from the network. In Parts the first address works and the
    // second does not, which also decides what happens to the third.
    const QList<Row> rows = {
        {"NotFound", "mp4", {m_server.url("/missing")}},
        {"ToFile", "mp4", {m_server.url("/to-file")}},
        {"NoAddress", "mp4", {}},
        {"Container", "mkv", {serve("/mkv", video)}},
        {"Stalled", "mp4", {serve("/held", video, true)}},
        // The second part fails: the job ends there.
        {"Parts", "mp4", {serve("/p1", video), m_server.url("/missing"), serve("/p3", video)}},
    };
    QList<std::shared_ptr<KWYoutubeNode>> jobs;
    for (const Row &row : rows) {
        jobs << makeJob(row.title, row.container, row.urls);
        ASSERT_TRUE(m_manager.addJob(jobs.last(), m_folder));
    }
    const auto last = makeJob("Last", "mp4", {serve("/last", video)});
    ASSERT_TRUE(m_manager.addJob(last, m_folder));
    ASSERT_TRUE(waitForRunEnd());

    for (const auto &job : jobs)
        EXPECT_EQ(job->state(), KWYoutubeNodeStateFailed) << job->youtubeLink()->title().toStdString();
    EXPECT_EQ(last->state(), KWYoutubeNodeStateFinished);
    // The part finished before the failure stays on disk, and the other failed jobs leave nothing
    // in the target folder.
    EXPECT_EQ(filesInFolder(), (QStringList{"Last.mp4", "Parts.mp4"}));
    EXPECT_EQ(m_events.count("run finished"), 1);
    EXPECT_EQ(m_events.count("Last 1"), 1);   // the next job started once
    // The third part of the failed job would have worked, so a request for it would mean that the
    // job went on after its second part had failed.
    for (const auto &request : m_server.requests())
        EXPECT_NE(request.path, "/p3");
}

TEST_F(KWYoutubeDownloadManagerTest, AFileThatAppearsAtTheOutputIsNeverReplaced)
{
    const QByteArray video = mediaBytes(testMedia().h264Mp4);
    const auto job = makeJob("Taken", "mp4", {serve("/held", video, true)});
    ASSERT_TRUE(m_manager.addJob(job, m_folder));
    // Once the request is held, the job has already settled on its output name, which makes this
    // the moment for another file to take it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, 30000));
    velmora::test::writeFile(job->outputFile(), "someone else's");
    m_server.releaseGate();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(job->state(), KWYoutubeNodeStateFailed);
    EXPECT_EQ(readFile(m_folder + "/Taken.mp4"), "someone else's");
    // The job does not overwrite the other file or choose a new name. It fails, and the downloaded
    // video is kept whole under its stream name.
    EXPECT_EQ(sha256(readFile(m_folder + "/Taken[VideoStream].mp4")), sha256(video));
    EXPECT_EQ(m_events.filter("file "), QStringList());
}

TEST_F(KWYoutubeDownloadManagerTest, ACompletePartialFileIsMovedOnARetryNotFetchedAgain)
{
    const QByteArray video = mediaBytes(testMedia().h264Mp4);
    const auto job = makeJob("Whole", "mp4", {serve("/whole", video, true)});
    ASSERT_TRUE(m_manager.addJob(job, m_folder));
    // The folder may be removed only after the job has started, because starting a job creates a
    // missing folder, as the retry below shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, 30000));
    // The folder goes while the stream arrives: the whole stream cannot be moved into it.
    QDir(m_folder).removeRecursively();
    m_server.releaseGate();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(job->state(), KWYoutubeNodeStateFailed);
    // The number of requests before the retry. It must be the same afterwards, which shows that
    // the second run used the bytes already on disk.
    const qsizetype asked = m_server.requests().size();

    // The retry makes the folder again and moves the partial file there.
    job->setState(KWYoutubeNodeStateIdle);
    // A failed job is refused by addJob(), so its state had to go back to idle first.
    ASSERT_TRUE(m_manager.addJob(job, m_folder));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(job->state(), KWYoutubeNodeStateFinished);
    EXPECT_EQ(m_server.requests().size(), asked);
    EXPECT_EQ(sha256(readFile(m_folder + "/Whole.mp4")), sha256(video));
    EXPECT_EQ(filesInFolder(), QStringList{"Whole.mp4"});
}

// The jobs run in queue order and each is caught at another step: while its video arrives, while
// its audio arrives, during the merge, and before it has started. The server's gate stays closed
// throughout; the two held transfers end by being skipped.
TEST_F(KWYoutubeDownloadManagerTest, SkipAtEachStep)
{
    const QByteArray video = mediaBytes(testMedia().h264Mp4);
    const QByteArray audio = mediaBytes(testMedia().aacM4a);
    const QString gate = m_folder + ".gate";
    velmora::test::EnvironmentOverride ffmpeg("VELMORA_FFMPEG", heldFFmpeg(gate).toUtf8());

    // Held video, held audio, held merge; a waiting job; one that runs to its end.
    const auto duringVideo = makeJob("V", "mp4", {serve("/held-video", video, true)});
    const auto duringAudio = makeJob("A", "mp4", {serve("/v2", video)}, {serve("/held-audio", audio, true)});
    const auto duringMerge = makeJob("M", "mp4", {serve("/v3", video)}, {serve("/a3", audio)});
    const auto waiting = makeJob("W", "mp4", {serve("/v4", video)});
    const auto done = makeJob("D", "mp4", {serve("/v5", video)});
    for (const auto &job : {duringVideo, duringAudio, duringMerge, waiting, done})
        ASSERT_TRUE(m_manager.addJob(job, m_folder));

    // The first job is still running, so this one is taken from the queue without disturbing it
    // and is marked skipped at once.
    m_manager.stopDownload(waiting);
    EXPECT_EQ(waiting->state(), KWYoutubeNodeStateSkipped);
    EXPECT_FALSE(m_manager.downloadJobs().contains(waiting));

    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, 30000));
    EXPECT_EQ(m_manager.currentJob(), duringVideo);
    // Skipping the current job makes the manager go on to the next one, so the test just waits for
    // the following job to appear.
    m_manager.stopDownload(duringVideo);
    EXPECT_EQ(duringVideo->state(), KWYoutubeNodeStateSkipped);

    // The held count does not go down when a transfer is cancelled. The skipped video still counts
    // as one, so 2 means that the audio of this job is now held. Checking the current job as well
    // rules out a mix-up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_manager.currentJob() == duringAudio && m_server.heldCount() == 2; }, 30000));
    m_manager.stopDownload(duringAudio);
    EXPECT_EQ(duringAudio->state(), KWYoutubeNodeStateSkipped);

    // Of the jobs with audio, the earlier one was skipped before its merge, so the started file
    // can only come from this one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(gate + ".started"); }, kRunHangGuardMs));
    EXPECT_EQ(m_manager.currentJob(), duringMerge);
    EXPECT_EQ(duringMerge->state(), KWYoutubeNodeStateDownloading);
    m_manager.stopDownload(duringMerge);
    EXPECT_EQ(duringMerge->state(), KWYoutubeNodeStateSkipped);
    velmora::test::writeFile(gate, "go");

    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(done->state(), KWYoutubeNodeStateFinished);
    // Skipped jobs announce nothing and keep their states; the merge that was skipped left no file.
    EXPECT_EQ(m_events.filter("file "), QStringList{"file D.mp4"});
    EXPECT_EQ(m_events.filter("merged "), QStringList());
    EXPECT_EQ(m_events.count("run finished"), 1);
    QTest::qWait(300);   // the stopped merge has ended by now, and changed nothing
    for (const auto &job : {duringVideo, duringAudio, duringMerge, waiting})
        EXPECT_EQ(job->state(), KWYoutubeNodeStateSkipped);
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/M.mp4"));
    // Skipping a merge removes its output but leaves the two downloaded streams in the folder.
    EXPECT_TRUE(QFileInfo::exists(m_folder + "/M[VideoStream].mp4"));
    EXPECT_TRUE(QFileInfo::exists(m_folder + "/M[AudioStream].data"));
}

// Stop All differs from Skip in what it leaves behind: jobs go back to idle and could be added
// again, whereas a skipped job is refused until it is reset.
TEST_F(KWYoutubeDownloadManagerTest, StopAllAndRefusedJobs)
{
    const QByteArray video = mediaBytes(testMedia().h264Mp4);
    const auto running = makeJob("R", "mp4", {serve("/held", video, true)});
    const auto queued = makeJob("Q", "mp4", {serve("/q", video)});
    ASSERT_TRUE(m_manager.addJob(running, m_folder));
    ASSERT_TRUE(m_manager.addJob(queued, m_folder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, 30000));
    // The effect is immediate: the checks below run without giving the event loop a turn. The end
    // of the run is announced once here, although no job has finished.
    m_manager.stopAllDownload();
    EXPECT_FALSE(m_manager.isDownloading());
    EXPECT_EQ(running->state(), KWYoutubeNodeStateIdle);
    EXPECT_EQ(queued->state(), KWYoutubeNodeStateIdle);
    EXPECT_EQ(m_events.count("run finished"), 1);
    // Now the server answers the request that was cancelled. The short wait gives a late reply
    // time to arrive, so the test can see that it changes nothing.
    m_server.releaseGate();
    QTest::qWait(300);
    EXPECT_EQ(running->state(), KWYoutubeNodeStateIdle);   // the cancelled transfer reports nothing
    EXPECT_EQ(filesInFolder(), QStringList());

    // Finished, failed and skipped jobs are refused until they are reset to 0.
    for (int state : {KWYoutubeNodeStateFinished, KWYoutubeNodeStateFailed, KWYoutubeNodeStateSkipped}) {
        const auto job = makeJob(QString("S%1").arg(state), "mp4", {serve("/s", video)});
        // The state is set directly because addJob() decides by the state alone; the job need not
        // really have run.
        job->setState(state);
        EXPECT_FALSE(m_manager.addJob(job, m_folder)) << state;
        EXPECT_FALSE(m_manager.isDownloading());
    }
    // The same job passes through failed and back to idle, so its acceptance shows that the
    // present state counts and not its past.
    const auto reset = makeJob("Reset", "mp4", {serve("/s", video)});
    reset->setState(KWYoutubeNodeStateFailed);
    reset->setState(KWYoutubeNodeStateIdle);
    EXPECT_TRUE(m_manager.addJob(reset, m_folder));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(reset->state(), KWYoutubeNodeStateFinished);
}

TEST_F(KWYoutubeDownloadManagerTest, UserProxyAndSpeedLimitSettings)
{
    const QByteArray video = mediaBytes(testMedia().h264Mp4);
    // The returned address is not needed: the first job reaches this path under the proxy host's
    // name, and the second builds the address itself.
    serve("/clip", video);
    m_server.setProxyHost("media.youtube.invalid");

    // Switched on: a host only the proxy answers.
    m_setting->setIsProxyEnabled(true);
    m_setting->setProxyAddress("127.0.0.1");
    m_setting->setProxyPort(QString::number(m_server.port()));
    const auto viaProxy = makeJob("Proxied", "mp4", {"http://media.youtube.invalid/clip"});
    ASSERT_TRUE(m_manager.addJob(viaProxy, m_folder));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(viaProxy->state(), KWYoutubeNodeStateFinished);
    EXPECT_EQ(sha256(readFile(m_folder + "/Proxied.mp4")), sha256(video));
    // Exactly one request, marked as proxied, shows that there was no direct attempt beforehand.
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_TRUE(m_server.requests().last().proxied);

    // Switched off with the address still stored: straight to the server.
    m_setting->setIsProxyEnabled(false);
    // This address is reachable with or without the proxy, so success alone proves little; the
    // proxied mark of the last request decides.
    const auto direct = makeJob("Direct", "mp4", {m_server.url("/clip")});
    ASSERT_TRUE(m_manager.addJob(direct, m_folder));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(direct->state(), KWYoutubeNodeStateFinished);
    EXPECT_FALSE(m_server.requests().last().proxied);

    // The settings as a request gets them.
    struct Row {
        bool limited;
        bool proxyOn;
        QString address;
        QString port;
        qint64 expectedLimit;
        QString expectedHost;
        int expectedPort;
    };
    // With the proxy on and no port, the host is kept and the port is 0. With the proxy off, or on
    // without an address, host and port are both dropped, even though 8080 is stored. The limit
    // depends on its own switch alone: 14800 when on and 0 when off, whatever the proxy says.
    const Row rows[] = {
        {true, true, "proxy.local", "8080", 14800, "proxy.local", 8080},
        {false, true, "proxy.local", QString(), 0, "proxy.local", 0},
        {true, false, "proxy.local", "8080", 14800, QString(), 0},
        {false, true, QString(), "8080", 0, QString(), 0},
    };
    for (const Row &row : rows) {
        m_setting->setIsSpeedLimited(row.limited);
        m_setting->setIsProxyEnabled(row.proxyOn);
        m_setting->setProxyAddress(row.address);
        m_setting->setProxyPort(row.port);
        // The request is built but not sent, so nothing has to listen at this address.
        KWHTTPRequest request("http://127.0.0.1:1/x");
        KWApplyDownloadRequestSettings(request);
        // The limit is read from the client class and the proxy from the request: one call sets a
        // value for all transfers and another for this request alone.
        EXPECT_EQ(KWHTTPClient::maxBandwidthPerSecond(), row.expectedLimit);
        EXPECT_EQ(request.proxyHost(), row.expectedHost);
        EXPECT_EQ(request.proxyPort(), row.expectedPort);
    }
}

} // namespace
