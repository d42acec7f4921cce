// The conversion run without any window, on the real engines: the job loop over three items
// (one converts, one fails and ends the run; then a Stop during a conversion, reported as
// stopped, not failed) seen through the run's observer, and the sheet's once-a-second read of
// the item snapshot hammered while a file group (real ffmpeg) and merged DVD titles (a stand-in
// encoder core) convert.

#include "ConvertManagerTestSupport.h"

#include "convertAndProfile/KWConvertRun.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "model/KWDVDUtility.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace velmora::test;

namespace {

const QString kH264Builder = QStringLiteral("Video_To_H264_With_AVEncoder");
const QString kDVDBuilder = QStringLiteral("DVD_To_MacGen_MP4_H264_With_MEncoder");

// DVD titles and their merge "converted" by a stand-in encoder core that copies an MP4 fixture
// into place; the builder names the output as the real ones do (a title's, or the merged
// item's), so the manager refreshes its snapshot while the reader reads.
KWArgument *copyTitleBuilder(ZQBasicMediaNode *item, int index, KWConvertOptions options)
{
    const QString folder = QString::fromUtf8(options.outputDir);
    QString output;
    if (auto *merged = ZQNodeAs<KWDVDGroupTitle>(item)) {
        output = KWUniquePath(folder, QStringLiteral("merged.mp4"), 0);
        merged->setOutputName(output);
    } else if (auto *dvd = ZQNodeAs<KWDVDNode>(item)) {
        output = KWUniquePath(folder, QStringLiteral("title.mp4"), 0);
        dvd->titleAtIndex(index)->setOutputName(output);
    }
    KWArgument *argument = KWArgumentCreate();
    KWArgumentAppend(argument, "encoder");
    KWArgumentAppendText(argument, output);
    // The length of the copied clip: what the finished pass is checked against.
    if (argument)
        argument->duration = 5;
    return KWArgumentFinish(argument, "copyTitleBuilder");
}

void copyPrepare(const KWConvertOptions &) {}
int copyStart(int argc, char **argv, int)
{
    KWConvertEventCallback(nullptr, kKWConvertPassStartedEvent);
    // Long enough for many reads while the part is the current one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (argc != 2)
        return -1;
    const QString output = QString::fromUtf8(argv[1]);
    const QString clip = fixturePath(QStringLiteral("media/small.mp4"));
    // The manager writes the merge under its incomplete name ("merged.incomplete.mp4").
    if (!QFileInfo(output).fileName().startsWith(QLatin1String("merged.")))
        return QFile::copy(clip, output) ? 0 : -1;
    // The merge of two copied parts: the clip twice, as long as the parts together.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-stream_loop"), QStringLiteral("1"), QStringLiteral("-i"), clip,
                                            QStringLiteral("-c"), QStringLiteral("copy"), output});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 ? 0 : -1;
}
void copyFinish() {}
void copyStop() {}
int copyProgress(KWEncodeProgress *) { return 50; }
const KWEncoderModuleDriver kCopyCore = {copyPrepare, copyStart, copyFinish, copyStop, copyProgress};
const KWArgvBuilderBinding kBindings[] = {{"DVD_To_MacGen_MP4_H264_With_MEncoder", copyTitleBuilder}};

// Every call of the observer as a line, in order; waits for a number of pass starts.
class RecordingObserver : public KWConvertRunObserver {
public:
    void convertRunTotalCount(int count) override { record(QStringLiteral("total %1").arg(count)); }
    void convertRunItemWillConvert(const KWConvertItemSnapshot &item) override
    {
        record(QStringLiteral("convert ") + item.title);
    }
    void convertRunItemFailed(bool failed) override { record(failed ? QStringLiteral("failed") : QStringLiteral("ok")); }
    void convertRunStateChanged(int32_t state) override
    {
        if (state != kKWConvertPassStartedEvent)
            return;
        record(QStringLiteral("pass started"));
        std::lock_guard lock(m_mutex);
        ++m_passStarts;
        m_changed.notify_all();
    }

    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
        m_passStarts = 0;
    }
    bool waitForPassStarts(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kRunHangGuardMs), [&] { return m_passStarts >= count; });
    }

private:
    void record(const QString &line)
    {
        std::lock_guard lock(m_mutex);
        m_events.append(line);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_events;
    int m_passStarts = 0;
};


class KWConvertRunEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        m_output = makeTempDir();
        m_sources = makeTempDir();
        setManagerSettings(m_output);
    }
    void TearDown() override { KWLogger::discardSharedLoggerForTesting(); }

    std::shared_ptr<KWFileNode> fileItem(const QString &path) { return probedManagerFileItem(path, kH264Builder); }
    QString copyOfSmall(const QString &name)
    {
        const QString path = m_sources + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), path));
        return path;
    }
    QStringList outputs() const { return QDir(m_output).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name); }

    QString m_output;
    QString m_sources;
};

TEST_F(KWConvertRunEngineTest, ConvertsThenFailsEndingTheRunThenAStopIsNoFailure)
{
    RecordingObserver observer;
    KWConvertRun run(&observer);

    // One converts, one fails (probed, then gone) and ends the run: the third never starts.
    const auto good = fileItem(copyOfSmall(QStringLiteral("good.mp4")));
    const QString vanishing = copyOfSmall(QStringLiteral("vanishing.mp4"));
    const auto failing = fileItem(vanishing);
    const auto never = fileItem(copyOfSmall(QStringLiteral("never.mp4")));
    ASSERT_TRUE(good && failing && never);
    QFile::remove(vanishing);
    run.prepare();
    run.convertVideos({good, failing, never});

    EXPECT_EQ(observer.events(), (QStringList{"total 3", "convert good.mp4", "pass started", "ok",
                                              "convert vanishing.mp4", "failed"}))
        << logText().toStdString();
    EXPECT_TRUE(run.failed());
    EXPECT_FALSE(run.wasStopped());
    EXPECT_EQ(run.outputs(), QStringList{m_output + QStringLiteral("/good.mp4")});
    EXPECT_EQ(outputs(), QStringList{QStringLiteral("good.mp4")});
    double seconds = 0;
    EXPECT_TRUE(probeIsH264(m_output + QStringLiteral("/good.mp4"), &seconds));
    EXPECT_NEAR(seconds, 5.0, 0.6);
    EXPECT_EQ(run.convertPhase(), kZQConvertPhaseIdle);
    EXPECT_TRUE(run.runFolder().isEmpty());

    // The next run: a Stop during the third item's encode ends it as stopped, not failed; the
    // item after it never starts.
    observer.clear();
    const auto first = fileItem(copyOfSmall(QStringLiteral("first.mp4")));
    const auto second = fileItem(copyOfSmall(QStringLiteral("second.mp4")));
    const auto stopped = fileItem(longConversionSource());
    const auto after = fileItem(copyOfSmall(QStringLiteral("after.mp4")));
    ASSERT_TRUE(first && second && stopped && after);
    run.prepare();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        run.convertVideos({first, second, stopped, after});
        done = true;
    });
    const bool started = observer.waitForPassStarts(3);
    EXPECT_EQ(run.convertPhase(), kZQConvertPhaseConvertingFile);
    EXPECT_FALSE(run.runFolder().isEmpty());
    run.interruptConvert();
    // The 30-minute source ends early only on the Stop.
    const bool ended = waitFor([&] { return done.load(); }, int(kStopHangGuardMs));
    EXPECT_TRUE(ended) << "the encode went on after Stop";
    if (!ended)
        killDescendants();
    worker.join();
    ASSERT_TRUE(started) << logText().toStdString();

    EXPECT_EQ(observer.events(), (QStringList{"total 4", "convert first.mp4", "pass started", "ok", "convert second.mp4",
                                              "pass started", "ok", "convert long.mp4", "pass started", "ok"}));
    EXPECT_FALSE(run.failed());
    EXPECT_TRUE(run.wasStopped());
    EXPECT_EQ(run.outputs(), (QStringList{m_output + QStringLiteral("/first.mp4"), m_output + QStringLiteral("/second.mp4")}));
    EXPECT_FALSE(QFile::exists(m_output + QStringLiteral("/after.mp4")));
    EXPECT_FALSE(run.isStopRequested());
    EXPECT_EQ(run.convertPhase(), kZQConvertPhaseIdle);
}

TEST_F(KWConvertRunEngineTest, ItemSnapshotReadInATightLoopWhileAGroupAndMergedTitlesConvert)
{
    const auto part1 = fileItem(copyOfSmall(QStringLiteral("part1.mp4")));
    const auto part2 = fileItem(copyOfSmall(QStringLiteral("part2.mp4")));
    ASSERT_TRUE(part1 && part2);
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes({part1, part2});
    ASSERT_TRUE(group);
    group->setProfile(makeManagerProfile(kH264Builder));

    const QString disc = fixturePath(QStringLiteral("dvd/pal"));
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(disc, QString());
    ASSERT_TRUE(data);
    const auto dvd = KWDVDNode::dvdNodeWithDataSourceInfo(*data, ZQDVDSourceInfo::sourceInfoWithPath(disc));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    ASSERT_EQ(dvd->titles().size(), 3);
    for (const std::shared_ptr<KWDVDTitle> &title : dvd->titles())
        title->setIsSelected(title->index() < 2);
    dvd->setProfile(makeManagerProfile(kDVDBuilder, 1001230));
    KWSetArgvBuilderBindingsForTesting(kBindings);
    KWSetEncoderModuleDriverForTesting(kKWEncoderModuleCore, &kCopyCore);
    dvd->setMergeIntoOne(true);

    RecordingObserver observer;
    KWConvertRun run(&observer);
    run.prepare();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        run.convertVideos({group, dvd});
        done = true;
    });

    // The sheet's read, as fast as it goes: only values, never an item.
    std::set<QString> sources;
    std::set<QString> titles;
    QStringList groupOutputs;
    long reads = 0;
    while (!done) {
        const std::optional<QVariantMap> info = run.updaterConvert();
        ++reads;
        if (!info || !info->contains(kZQCurrentItemKey)) {
            std::this_thread::yield();
            continue;
        }
        const auto item = info->value(kZQCurrentItemKey).value<KWConvertItemSnapshot>();
        titles.insert(item.title);
        if (item.kind == KWConvertItemKind::FileGroup) {
            sources.insert(item.path);
            if (!item.outputName.isEmpty() && !groupOutputs.contains(item.outputName))
                groupOutputs.append(item.outputName);
        }
    }
    worker.join();
    KWSetArgvBuilderBindingsForTesting({});
    KWSetEncoderModuleDriverForTesting(kKWEncoderModuleCore, nullptr);

    EXPECT_FALSE(run.failed()) << logText().toStdString();
    EXPECT_GT(reads, 1000);
    // Each member was shown while it converted, the disc's two titles as one item.
    EXPECT_TRUE(sources.count(part1->path()) && sources.count(part2->path()));
    EXPECT_TRUE(titles.count(QStringLiteral("pal(1,2)")));
    ASSERT_EQ(run.outputs().size(), 2);
    EXPECT_TRUE(groupOutputs.contains(group->outputName()));
    double seconds = 0;
    EXPECT_TRUE(probeIsH264(group->outputName(), &seconds));
    EXPECT_NEAR(seconds, 10.0, 1.0);
    EXPECT_TRUE(QFile::exists(run.outputs().at(1)));
    EXPECT_GT(QFileInfo(run.outputs().at(1)).size(), 0);
}

} // namespace
