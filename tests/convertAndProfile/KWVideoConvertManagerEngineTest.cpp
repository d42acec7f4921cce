// The conversion manager on the real engines and generated fixtures: a file item to H.264 and
// WMV through the av encoder (also under a name near the file system's limit), two passes, a file
// group joined into one file (also of clips at three frame rates, and led by a member of a long
// name), Stop, cover art written by the tag program, a DVD item backed up to one ISO image
// whatever the titles selected, and the length check that fails an output cut short by its source
// (with its bounds for lengths known to the frame and for stated ones), and the check of a merged
// output against its parts (a stand-in join that writes its picture too long).

#include "ConvertManagerTestSupport.h"
#include "mencoderArgv/DVDEngineTestSupport.h"
#include "support/MediaProbe.h"

#include "Utilities/Utilities.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "model/KWDVDUtility.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QPainter>

#include <atomic>
#include <chrono>
#include <map>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace velmora::test;

namespace {

const QString kH264Builder = QStringLiteral("Video_To_H264_With_AVEncoder");
const QString kDVDBuilder = QStringLiteral("DVD_To_MacGen_MP4_H264_With_MEncoder");
// Bound to hand-written vectors below (the real row's family is not what these tests are about).
const QString kHandWrittenBuilder = QStringLiteral("Video_To_MPEG4_With_AVEncoder");

// ---- ffprobe ----

// Whether a stream is marked as an attached picture (a cover).
bool hasAttachedPicture(const MediaProbe &probe)
{
    for (const QJsonValue &stream : probe.streams()) {
        const QJsonObject disposition = stream.toObject().value(QLatin1String("disposition")).toObject();
        if (disposition.value(QLatin1String("attached_pic")).toInt() == 1)
            return true;
    }
    return false;
}

// ---- Hand-written vectors ----

// What the hand-written builder writes, set by each test: %IN%, %OUT% (folder/name.mp4, stored
// as the item's output name), %LOG% (the statistics file).
std::mutex s_vectorMutex;
QStringList s_firstPass;
QStringList s_secondPass;   // for two passes
int s_duration = 5;

KWArgument *handWrittenBuilder(ZQBasicMediaNode *item, int, KWConvertOptions options)
{
    auto *file = static_cast<KWFileNode *>(item);
    QStringList words;
    {
        std::lock_guard lock(s_vectorMutex);
        words = options.twoPass && options.passIndex == 1 ? s_secondPass : s_firstPass;
    }
    const QString output = KWUniquePath(QString::fromUtf8(options.outputDir),
                                        file->nodeInfo()->outputName() + QStringLiteral(".mp4"), 0);
    KWArgument *argument = KWArgumentCreate();
    KWArgumentAppend(argument, "encoder");
    for (QString word : std::as_const(words)) {
        word.replace(QLatin1String("%IN%"), file->path());
        word.replace(QLatin1String("%LOG%"), QString::fromUtf8(options.passLogFile));
        if (word == QLatin1String("%OUT%")) {
            word = output;
            file->setOutputName(output);
        }
        KWArgumentAppendText(argument, word);
    }
    argument->duration = s_duration;
    return KWArgumentFinish(argument, "handWrittenBuilder");
}

// A DVD title "converted" by a stand-in encoder core that copies an MP4 fixture into place, as
// s_titleName.mp4.
QString s_titleSource;
QString s_titleName = QStringLiteral("title");

KWArgument *copyTitleBuilder(ZQBasicMediaNode *item, int index, KWConvertOptions options)
{
    auto *dvd = static_cast<KWDVDNode *>(item);
    const QString output = KWUniquePath(QString::fromUtf8(options.outputDir), s_titleName + QStringLiteral(".mp4"), 0);
    dvd->titleAtIndex(index)->setOutputName(output);
    KWArgument *argument = KWArgumentCreate();
    KWArgumentAppend(argument, "encoder");
    KWArgumentAppendText(argument, output);
    return KWArgumentFinish(argument, "copyTitleBuilder");
}

void copyPrepare(const KWConvertOptions &) {}
int copyStart(int argc, char **argv, int)
{
    KWConvertEventCallback(nullptr, kKWConvertPassStartedEvent);
    return argc == 2 && QFile::copy(s_titleSource, QString::fromUtf8(argv[1])) ? 0 : -1;
}
void copyFinish() {}
void copyStop() {}
int copyProgress(KWEncodeProgress *) { return 100; }
const KWEncoderModuleDriver kCopyCore = {copyPrepare, copyStart, copyFinish, copyStop, copyProgress};

const KWArgvBuilderBinding kBindings[] = {
    {"Video_To_MPEG4_With_AVEncoder", handWrittenBuilder},
    {"DVD_To_MacGen_MP4_H264_With_MEncoder", copyTitleBuilder},
};

std::atomic<int> s_passStarts{0};

void countPassStarts(void *, int32_t state)
{
    if (state == kKWConvertPassStartedEvent)
        ++s_passStarts;
}

// The cover of a disc: a picture with some content, as the cover look-up would store it.
QImage coverPicture()
{
    QImage image(120, 90, QImage::Format_ARGB32);
    image.fill(Qt::darkBlue);
    QPainter painter(&image);
    painter.fillRect(20, 20, 80, 50, Qt::yellow);
    return image;
}

class KWVideoConvertManagerEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        QDir(KWApplicationSupportPath()).removeRecursively();
        m_output = makeTempDir();
        setManagerSettings(m_output);
        m_run = KWTemporaryFolder::createRunFolder();
        ASSERT_FALSE(m_run.isEmpty());
        KWVideoConverterBeginRun(m_run);
        KWSetArgvBuilderBindingsForTesting(kBindings);
        s_passStarts = 0;
    }

    void TearDown() override
    {
        KWVideoConverterEndRun();
        KWTemporaryFolder::removeFolder(m_run);
        KWSetArgvBuilderBindingsForTesting({});
        KWSetEncoderModuleDriverForTesting(kKWEncoderModuleCore, nullptr);
        unsetenv(kKWAtomicParsleyEnvironmentVariable);
        KWLogger::discardSharedLoggerForTesting();
    }

    static std::shared_ptr<KWFileNode> probedItem(const QString &fixture, const QString &builder,
                                                  bool twoPass = false)
    {
        auto item = KWFileNode::fileNodeWithFile(fixturePath(fixture));
        EXPECT_TRUE(item) << fixture.toStdString();
        if (item)
            item->setProfile(makeManagerProfile(builder, 2001001, twoPass));
        return item;
    }

    // Runs the item on a thread of its own while this one polls the progress four times a
    // second, as the progress sheet does once a second.
    struct Run {
        int result = -100;
        QList<int> percents;
    };
    static Run convertPolling(const std::shared_ptr<ZQBasicMediaNode> &item)
    {
        Run run;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            run.result = KWVideoConverterStart(item, 0, countPassStarts, nullptr);
            done = true;
        });
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            KWEncodeProgress progress{};
            KWVideoConverterUpdateProgress(&progress);
            run.percents.append(progress.current_percent);
        }
        worker.join();
        return run;
    }

    QString m_output;
    QString m_run;
};

// A file item converts through the MP4 and WMV roads under its own name, also one of 250 bytes,
// 5 short of the file system's limit (which the incomplete name it is written under would pass
// unless cut): every frame of the 5-second source at 25 fps.
TEST_F(KWVideoConvertManagerEngineTest, FileItemConvertsThroughTheAVEncoderUnderItsOwnName)
{
    const auto wmv = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                        + QStringLiteral("/Video_WMV_Profile.plist"));
    ASSERT_TRUE(wmv);
    struct Case {
        const char *name;
        QString stem;   // of the source's name ("small" for the fixture's own)
        std::shared_ptr<KWProfile> profile;
        QString extension;
        QString videoCodec;
    };
    const Case cases[] = {
        {"H.264", QStringLiteral("small"), makeManagerProfile(kH264Builder), QStringLiteral("mp4"), QStringLiteral("h264")},
        {"H.264, a 250-byte name", longLatinStem(), makeManagerProfile(kH264Builder), QStringLiteral("mp4"),
         QStringLiteral("h264")},
        {"H.264, a 250-byte Cyrillic name", longCyrillicStem(), makeManagerProfile(kH264Builder), QStringLiteral("mp4"),
         QStringLiteral("h264")},
        {"WMV, a 250-byte name", longLatinStem(), wmv, QStringLiteral("wmv"), QStringLiteral("wmv2")},
        {"WMV, a 250-byte Cyrillic name", longCyrillicStem(), wmv, QStringLiteral("wmv"), QStringLiteral("wmv2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_passStarts = 0;
        const QString source = renamedSource(fixturePath(QStringLiteral("media/small.mp4")), c.stem + QStringLiteral(".mp4"));
        ASSERT_FALSE(source.isEmpty());
        const auto item = KWFileNode::fileNodeWithFile(source);
        ASSERT_TRUE(item);
        item->setProfile(c.profile);
        ASSERT_EQ(KWVideoConverterStart(item, 0, countPassStarts, nullptr), kKWVideoConverterSucceeded)
            << logText().right(4000).toStdString();
        EXPECT_EQ(s_passStarts, 1);
        EXPECT_EQ(item->outputName(), m_output + QLatin1Char('/') + c.stem + QLatin1Char('.') + c.extension);
        const MediaProbe out = MediaProbe::of(item->outputName());
        EXPECT_EQ(out.codec("video"), c.videoCodec);
        EXPECT_EQ(out.count("audio"), 1);
        EXPECT_NEAR(out.duration(), 5.0, 0.5);
        EXPECT_EQ(decodeVideo(item->outputName()).frames, 125);
        QFile::remove(item->outputName());
    }
    // Nothing else is left in the output folder.
    EXPECT_EQ(QDir(m_output).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(KWVideoConvertManagerEngineTest, ASourceThatEndsEarlyFailsTheItemAndKeepsTheShortOutput)
{
    // A 6 s clip with its index at the front, cut at half: the index still says 6 s, ffmpeg
    // converts the 3 s that are there and exits 0.
    const QString folder = makeTempDir();
    const QString whole = folder + QStringLiteral("/whole.mp4");
    const QString cut = folder + QStringLiteral("/cut.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringLiteral("-nostdin -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=6 "
                                "-f lavfi -i sine=frequency=440:duration=6 -c:v libx264 -preset ultrafast "
                                "-pix_fmt yuv420p -c:a aac -b:a 32k -movflags +faststart")
                         .split(QLatin1Char(' '))
                     << whole);
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    const QByteArray bytes = readFile(whole);
    writeFile(cut, bytes.left(bytes.size() / 2));
    const auto itemOf = [](const QString &path) {
        auto item = KWFileNode::fileNodeWithFile(path);
        if (item)
            item->setProfile(makeManagerProfile(kH264Builder));
        return item;
    };

    const auto item = itemOf(cut);
    ASSERT_TRUE(item);
    EXPECT_EQ(KWVideoConverterStart(item, 0, nullptr, nullptr), kKWVideoConverterFailed);
    const QString log = logText();
    // The short output is kept under a name that says it is incomplete.
    const QFileInfo output(item->outputName());
    const QString aside = output.dir().filePath(output.completeBaseName() + QStringLiteral(".incomplete.") + output.suffix());
    EXPECT_FALSE(output.exists());
    const double seconds = MediaProbe::of(aside).duration();
    EXPECT_NEAR(seconds, 3.0, 0.5) << "the short output is kept";
    EXPECT_TRUE(log.contains(QStringLiteral("The output %1 is incomplete: its ").arg(output.filePath())))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String(" s but 6.00 s were expected; the item fails")));
    EXPECT_TRUE(log.contains(QStringLiteral("The incomplete output is kept as %1").arg(aside)));

    // The whole clip passes the same check.
    const auto good = itemOf(whole);
    ASSERT_TRUE(good);
    EXPECT_EQ(KWVideoConverterStart(good, 0, nullptr, nullptr), kKWVideoConverterSucceeded) << logText().toStdString();
}

TEST_F(KWVideoConvertManagerEngineTest, AnOutputWithoutPictureIsMeasuredAgainstTheChosenAudioTrack)
{
    // A 3 s sound file written from a source whose picture lasts 6 s.
    const QString output = makeTempDir() + QStringLiteral("/sound.m4a");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringLiteral("-nostdin -loglevel error -y -f lavfi -i "
                                                          "sine=frequency=440:duration=3 -c:a aac -b:a 32k")
                                                   .split(QLatin1Char(' '))
                                               << output);
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

    const auto item = makeManagerFileItem(QStringLiteral("/media/source.mp4"), QStringLiteral("sound"),
                                          makeManagerProfile(kH264Builder), 160, 120, 6);
    auto audio = std::make_shared<KWTAudio>();
    item->setAudioTracks({audio});
    item->setting()->setAudioIndex(0);
    item->setOutputName(output);
    KWConvertOptions options{};
    for (const auto &[audioSeconds, complete] : {std::pair{3.0f, true}, std::pair{6.0f, false}}) {
        SCOPED_TRACE(testing::Message() << "audio track of " << audioSeconds << " s");
        audio->setDuration(audioSeconds);
        EXPECT_EQ(KWVideoConverterOutputIsComplete(item.get(), 0, kKWEncoderModuleAVEncoder, options, 6), complete);
    }
    // Disc images and the first of two passes are not measured.
    audio->setDuration(6.0f);
    EXPECT_TRUE(KWVideoConverterOutputIsComplete(item.get(), 0, kKWEncoderModuleISOBackup, options, 6));
    options.twoPass = 1;
    EXPECT_TRUE(KWVideoConverterOutputIsComplete(item.get(), 0, kKWEncoderModuleAVEncoder, options, 6));
}

// A picture-only output of the given seconds at 25 fps, made once per length.
QString pictureOfSeconds(double seconds)
{
    static std::map<double, QString> made;
    QString &path = made[seconds];
    if (path.isEmpty()) {
        path = makeTempDir() + QStringLiteral("/picture.mp4");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringLiteral("-nostdin -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=%1 "
                                    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p")
                             .arg(seconds, 0, 'f', 2)
                             .split(QLatin1Char(' '))
                         << path);
        EXPECT_TRUE(ffmpeg.waitForFinished(60000));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    }
    return path;
}

TEST_F(KWVideoConvertManagerEngineTest, AStreamShortOfALengthKnownToTheFrameFailsPastOneSecondAndOnePercent)
{
    // 60 s expected: 1 s + 1 % lets 1.6 s go where the length is known to the frame (a trimmed
    // section); a DVD title's picture is held to its frames, 2 % and 0.05 s (1.25 s); a whole
    // file's stated length keeps 1 s and 5 % (3 s). A merge of three
    // 4.6 s parts expects their 13.8 s (1 s + 1 % lets 1.14 s go), not the 12 s its builder counts
    // in whole seconds.
    enum class Kind { DVDTitle, TrimmedFile, WholeFile, Merge };
    const struct {
        const char *name;
        Kind kind;
        double outputSeconds;
        bool complete;
    } cases[] = {
        {"title 1.1 s short", Kind::DVDTitle, 58.9, true},
        {"title 1.4 s short", Kind::DVDTitle, 58.6, false},
        {"section 1.4 s short", Kind::TrimmedFile, 58.6, true},
        {"section 1.8 s short", Kind::TrimmedFile, 58.2, false},
        {"whole file 1.8 s short", Kind::WholeFile, 58.2, true},
        {"whole file 3.2 s short", Kind::WholeFile, 56.8, false},
        {"merge 0.8 s short", Kind::Merge, 13.0, true},
        {"merge 1.6 s short", Kind::Merge, 12.2, false},
    };
    const KWConvertOptions options{};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The output is a copy: a failing check sets it aside.
        const QString output = makeTempDir() + QStringLiteral("/out.mp4");
        ASSERT_TRUE(QFile::copy(pictureOfSeconds(c.outputSeconds), output));
        bool complete = false;
        if (c.kind == Kind::DVDTitle) {
            // 60 s and no frames over: the IFO's length to the frame, converted whole.
            const auto dvd = makeManagerDVDItem(fixturePath(QStringLiteral("dvd/pal")), 1,
                                                makeManagerProfile(kDVDBuilder, 1001230), 60);
            dvd->titleAtIndex(0)->setOutputName(output);
            complete = KWVideoConverterOutputIsComplete(dvd.get(), 0, kKWEncoderModuleCore, options, 0);
        } else if (c.kind == Kind::Merge) {
            QList<std::shared_ptr<KWFileNode>> members;
            for (int i = 0; i < 3; ++i) {
                members.append(makeManagerFileItem(QStringLiteral("/media/part.mp4"), QStringLiteral("part"),
                                                   makeManagerProfile(kH264Builder), 160, 120, 4.6f));
                members.last()->setOutputName(pictureOfSeconds(4.6));
            }
            const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
            group->setOutputName(output);
            complete = KWVideoConverterOutputIsComplete(group.get(), 0, kKWEncoderModuleAVEncoder, options, 12);
        } else {
            // A 100 s source; the section is its 20th to 80th second, as the builder gives it.
            const auto item = makeManagerFileItem(QStringLiteral("/media/source.mp4"), QStringLiteral("out"),
                                                  makeManagerProfile(kH264Builder), 160, 120,
                                                  c.kind == Kind::WholeFile ? 60 : 100);
            if (c.kind == Kind::TrimmedFile) {
                item->setting()->setTrimEnable(true);
                item->setting()->setTrimStartPercent(0.2f);
                item->setting()->setTrimEndPercent(0.8f);
            }
            item->setOutputName(output);
            complete = KWVideoConverterOutputIsComplete(item.get(), 0, kKWEncoderModuleAVEncoder, options, 60);
        }
        EXPECT_EQ(complete, c.complete) << logText().toStdString();
    }
}

TEST_F(KWVideoConvertManagerEngineTest, PacedEncodeReportsRisingProgressAndStops)
{
    const auto item = probedItem(QStringLiteral("media/small.mp4"), kHandWrittenBuilder);
    ASSERT_TRUE(item);
    {
        std::lock_guard lock(s_vectorMutex);
        // -re paces the read at the clip's own speed: the 5 s encode lasts 5 s.
        s_firstPass = QStringLiteral("-y -re -i %IN% -c:v libx264 -preset ultrafast -c:a aac %OUT%").split(' ');
        s_duration = 5;
    }
    const Run run = convertPolling(item);
    ASSERT_EQ(run.result, kKWVideoConverterSucceeded) << logText().toStdString();
    EXPECT_EQ(s_passStarts, 1);
    QStringList shown;
    for (int percent : run.percents)
        shown.append(QString::number(percent));
    SCOPED_TRACE(shown.join(QLatin1Char(' ')).toStdString());
    EXPECT_TRUE(std::is_sorted(run.percents.begin(), run.percents.end()));
    EXPECT_GE(std::count_if(run.percents.begin(), run.percents.end(), [](int p) { return p > 5 && p < 95; }), 4);

    // Stop once the encode shows progress: the item ends as stopped. The source loops for ever,
    // so only the Stop ends the encode; one that went on past the hang guard is ended here.
    {
        std::lock_guard lock(s_vectorMutex);
        s_firstPass = QStringLiteral("-y -stream_loop -1 -re -i %IN% -c:v libx264 -preset ultrafast -c:a aac %OUT%")
                          .split(' ');
    }
    const QString outputBase = QFileInfo(item->outputName()).completeBaseName();
    for (const QString &name : filesStartingWith(m_output, outputBase))
        QFile::remove(m_output + QLatin1Char('/') + name);
    std::atomic<int> result{-100};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = KWVideoConverterStart(item, 0, countPassStarts, nullptr);
        done = true;
    });
    int secondsAtStop = -1;
    waitFor([&] {
        KWEncodeProgress progress{};
        KWVideoConverterUpdateProgress(&progress);
        secondsAtStop = progress.convertedTime;
        return (s_passStarts == 2 && progress.current_percent > 0 && progress.current_percent < 50) || done;
    }, kRunHangGuardMs);
    ASSERT_FALSE(done) << "the encode ended before it could be stopped";
    const TestClock::time_point stopped = TestClock::now();
    KWVideoConverterInterrupt();
    const bool ended = waitFor([&] { return done.load(); }, int(kStopHangGuardMs));
    EXPECT_TRUE(ended) << "the encode went on after Stop";
    if (!ended)
        killDescendants();
    worker.join();
    const qint64 stopToEndMs = msSince(stopped);
    EXPECT_EQ(result, kKWVideoConverterStopped);
    EXPECT_FALSE(logText().contains(QLatin1String("failed with")));
    // What was written of the output (under whatever name the stopped item's file was left)
    // ends near the position at Stop, paced at the clip's speed.
    for (const QString &name : filesStartingWith(m_output, outputBase)) {
        SCOPED_TRACE(name.toStdString());
        const MediaProbe out = MediaProbe::of(m_output + QLatin1Char('/') + name);
        EXPECT_LT(out.duration(), secondsAtStop + 1 + stopToEndMs / 1000.0 + 0.5)
            << "at Stop " << secondsAtStop << " s, Stop to end " << stopToEndMs << " ms";
    }
}

TEST_F(KWVideoConvertManagerEngineTest, TwoPassesShareOneStatisticsFileThatIsRemovedAfterwards)
{
    const auto item = probedItem(QStringLiteral("media/small.mp4"), kHandWrittenBuilder, true);
    ASSERT_TRUE(item);
    {
        std::lock_guard lock(s_vectorMutex);
        const QString common = QStringLiteral("-y -i %IN% -c:v libx264 -preset ultrafast -b:v 150k -passlogfile %LOG%");
        s_firstPass = (common + QStringLiteral(" -pass 1 -an -f mp4 /dev/null")).split(' ');
        s_secondPass = (common + QStringLiteral(" -pass 2 -c:a aac %OUT%")).split(' ');
        s_duration = 5;
    }
    ASSERT_EQ(KWVideoConverterStart(item, 0, countPassStarts, nullptr), kKWVideoConverterSucceeded)
        << logText().toStdString();
    EXPECT_EQ(s_passStarts, 2);
    const QString log = logText();
    // The second pass read what the first wrote.
    EXPECT_TRUE(log.contains(QLatin1String("-pass 1"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("-pass 2")));
    const MediaProbe out = MediaProbe::of(item->outputName());
    EXPECT_EQ(out.codec("video"), QStringLiteral("h264"));
    EXPECT_NEAR(out.duration(), 5.0, 0.5);
    EXPECT_EQ(filesStartingWith(m_run, kKWPassLogFilePrefix), QStringList());
}

// The join is named after its first member, also one whose name is 250 bytes (its part, and the
// join, are written under incomplete names that would pass the file system's limit unless cut).
TEST_F(KWVideoConvertManagerEngineTest, FileGroupJoinsItsMembersIntoOneFile)
{
    for (const QString &stem : {QStringLiteral("small"), longLatinStem(), longCyrillicStem()}) {
        SCOPED_TRACE(stem.toStdString());
        s_passStarts = 0;
        const QString source = renamedSource(fixturePath(QStringLiteral("media/small.mp4")), stem + QStringLiteral(".mp4"));
        ASSERT_FALSE(source.isEmpty());
        const auto first = KWFileNode::fileNodeWithFile(source);
        const auto second = probedItem(QStringLiteral("media/yuv422.mp4"), kH264Builder);
        ASSERT_TRUE(first && second);
        first->setProfile(makeManagerProfile(kH264Builder));
        const auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
        group->setProfile(makeManagerProfile(kH264Builder));

        ASSERT_EQ(KWVideoConverterStart(group, 0, countPassStarts, nullptr), kKWVideoConverterSucceeded)
            << logText().right(4000).toStdString();
        EXPECT_EQ(s_passStarts, 3);
        EXPECT_EQ(group->outputName(), m_output + QLatin1Char('/') + stem + QStringLiteral(".mp4"));
        const MediaProbe out = MediaProbe::of(group->outputName());
        EXPECT_EQ(out.codec("video"), QStringLiteral("h264"));
        EXPECT_EQ(out.count("audio"), 1);
        EXPECT_NEAR(out.duration(), 7.0, 0.6);
        // 5 s and 2 s at 25 fps.
        EXPECT_EQ(decodeVideo(group->outputName()).frames, 175);
        // The parts are gone from the run folder; the members' sources are untouched.
        EXPECT_FALSE(QFile::exists(first->outputName()));
        EXPECT_FALSE(QFile::exists(second->outputName()));
        EXPECT_TRUE(QFile::exists(first->path()));
        EXPECT_EQ(QDir(m_output).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(group->outputName()).fileName()});
        QFile::remove(group->outputName());
    }
}

// A clip of `picture` seconds of 160x120 H.264 and `sound` seconds of AAC (none for 0), each
// stream its own length, as a part or a join might write it. With a gap, the sound stops at that
// second and goes on 4 s later (in MPEG-TS, which keeps the gap between the time stamps).
QString streamsClip(const QString &path, double picture, double sound, double gapAt = 0)
{
    QStringList arguments = QStringLiteral("-nostdin -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=%1")
                                .arg(picture)
                                .split(QLatin1Char(' '));
    if (sound > 0)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:duration=%1").arg(sound)
                         + (gapAt > 0 ? QStringLiteral(",asetpts='PTS+gte(T,%1)*4/TB'").arg(gapAt) : QString());
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac")
              << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0
               ? path
               : QString();
}

// The check of a merged output holds each stream against its parts' streams added up, both ways,
// and the picture against the sound: parts of 6 s of picture with 6 s and 2 s of sound.
TEST_F(KWVideoConvertManagerEngineTest, AMergedOutputFailsWhenAStreamIsLongerOrShorterThanItsPartsOrItsPictureAndSoundDiffer)
{
    struct Case {
        const char *what;
        double firstSound, picture, sound;
        bool complete;
        const char *logged;
        double soundGapAt = 0;
    };
    const Case cases[] = {
        {"parts joined whole", 6, 12, 12, true, nullptr},
        {"1 s over, within the leeway", 6, 13, 12, true, nullptr},
        {"picture 5 s too long", 6, 17, 12, false, "is wrong: its video stream 1 lasts 17."},
        {"sound 5 s too long", 6, 12, 17, false, "is wrong: its audio stream 1 lasts 17."},
        {"picture 5 s short", 6, 7, 12, false, "is incomplete: its video stream 1 lasts 7."},
        {"sound as its parts, 4 s short of the picture", 2, 12, 8, false, "is wrong: its picture lasts 12."},
        // A part's sound read with another part's layout: time stamps to the picture's end, 4 s
        // of them without sound.
        {"sound with a gap, 8 s under 12 s of picture", 6, 12, 8, false, "is wrong: its picture lasts 12.", 4},
    };
    const QString folder = makeTempDir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KWLogger::discardSharedLoggerForTesting();
        const auto first = probedItem(QStringLiteral("media/small.mp4"), kH264Builder);
        const auto second = probedItem(QStringLiteral("media/small.mp4"), kH264Builder);
        ASSERT_TRUE(first && second);
        const auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
        const QString tag = QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_'));
        first->setOutputName(streamsClip(folder + QStringLiteral("/%1-a.mp4").arg(tag), 6, c.firstSound));
        second->setOutputName(streamsClip(folder + QStringLiteral("/%1-b.mp4").arg(tag), 6, 6));
        group->setOutputName(streamsClip(folder + QStringLiteral("/%1.%2").arg(tag, c.soundGapAt > 0 ? "ts" : "mp4"),
                                         c.picture, c.sound, c.soundGapAt));
        ASSERT_FALSE(first->outputName().isEmpty() || second->outputName().isEmpty() || group->outputName().isEmpty());

        const KWConvertOptions options{};
        EXPECT_EQ(KWVideoConverterOutputIsComplete(group.get(), 0, kKWEncoderModuleAVEncoder, options, 12), c.complete)
            << logText().toStdString();
        if (c.logged) {
            EXPECT_TRUE(logText().contains(QLatin1String(c.logged))) << logText().toStdString();
        }
        // A wrong output does not keep its name.
        EXPECT_EQ(QFile::exists(group->outputName()), c.complete);
    }
}

// A join that writes 5 s more picture than its parts hold (a stand-in ffmpeg that runs the real
// join, then holds the last picture 5 s longer) fails the group with a log line.
TEST_F(KWVideoConvertManagerEngineTest, AJoinThatWritesAPictureTooLongFailsTheGroup)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    const QString script = makeTempDir() + QStringLiteral("/ffmpeg");
    writeFile(script, QStringLiteral("#!/bin/bash\n"
                                     "real='%1'\n"
                                     "case \" $* \" in *\" -f concat \"*) ;; *) exec \"$real\" \"$@\" ;; esac\n"
                                     "\"$real\" \"$@\" || exit\n"
                                     "out=${@: -1}\n"
                                     "\"$real\" -nostdin -v error -y -i \"$out\" -map 0 -c:a copy -c:v libx264 -preset ultrafast "
                                     "-vf tpad=stop_mode=clone:stop_duration=5 \"$out.long.mp4\" || exit\n"
                                     "mv \"$out.long.mp4\" \"$out\"\n")
                          .arg(ffmpeg)
                          .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const EnvironmentOverride standIn(kKWFFmpegEnvironmentVariable, QFile::encodeName(script));

    const auto first = probedItem(QStringLiteral("media/small.mp4"), kH264Builder);
    const auto second = probedItem(QStringLiteral("media/yuv422.mp4"), kH264Builder);
    ASSERT_TRUE(first && second);
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
    group->setProfile(makeManagerProfile(kH264Builder));

    EXPECT_EQ(KWVideoConverterStart(group, 0, nullptr, nullptr), kKWVideoConverterFailed) << logText().toStdString();
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("The merged output %1 is wrong: its video stream 1 lasts ").arg(group->outputName())))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String(" s but its parts add up to "))) << log.toStdString();
    EXPECT_FALSE(QFile::exists(group->outputName()));
}

// Clips as three cameras make them: H.264 with AAC sound at 25, 24 and 29.97 frames a second, of
// 4, 3 and 3 s; made once per test program.
struct RateClip {
    const char *rate;
    double seconds;
};
const RateClip kRateClips[] = {{"25", 4}, {"24", 3}, {"30000/1001", 3}};

QStringList rateClips()
{
    static const QStringList clips = [] {
        QStringList made;
        const QString folder = makeTempDir();
        for (const RateClip &clip : kRateClips) {
            const QString path = folder + QStringLiteral("/clip%1.mp4").arg(made.size() + 1);
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         QStringLiteral("-nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=%1:duration=%2 "
                                        "-f lavfi -i sine=frequency=440:duration=%2 -c:v libx264 -preset ultrafast "
                                        "-pix_fmt yuv420p -c:a aac -b:a 96k")
                                 .arg(QString::fromLatin1(clip.rate))
                                 .arg(clip.seconds)
                                 .split(QLatin1Char(' '))
                             << path);
            EXPECT_TRUE(ffmpeg.waitForFinished(60000));
            EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
            made.append(path);
        }
        return made;
    }();
    return clips;
}

TEST_F(KWVideoConvertManagerEngineTest, AGroupOfClipsAtThreeRatesJoinsAtTheFirstOnesRateWithPictureAndSoundWhole)
{
    double seconds = 0;
    for (const RateClip &clip : kRateClips)
        seconds += clip.seconds;
    // The shipped MP4 and Matroska H.264 profiles keep the source's frame rate.
    for (const char *file : {"Video_MP4_H264_Profile.plist", "Video_MKV_H264_Profile.plist"}) {
        SCOPED_TRACE(file);
        const auto profile = KWProfile::parserFromContentOfFile(
            KWProfileManager::profileFolderOfType(kZQProfileTypeVideo) + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(profile);
        ASSERT_TRUE(KWIsKeepOrigin(profile->videoFrameRate()->currentValue()));
        QList<std::shared_ptr<KWFileNode>> members;
        for (const QString &clip : rateClips()) {
            auto member = KWFileNode::fileNodeWithFile(clip);
            ASSERT_TRUE(member);
            members.append(member);
        }
        const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
        group->setProfile(profile);

        ASSERT_EQ(KWVideoConverterStart(group, 0, nullptr, nullptr), kKWVideoConverterSucceeded)
            << logText().toStdString();
        const QString output = group->outputName();
        const DecodedStreams decoded = decodeStreams(output);
        EXPECT_EQ(decoded.errors.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_NEAR(decoded.frameRate, 25, 0.01) << "the first clip's rate";
        EXPECT_NEAR(double(decoded.videoFrames), seconds * 25, seconds * 25 * kFramesTolerance);
        const double picture = double(decoded.videoFrames) / decoded.frameRate;
        EXPECT_NEAR(picture, decoded.audioSeconds, 0.5) << "picture against sound";
        EXPECT_NEAR(decoded.audioSeconds, seconds, 0.5);
    }
}

TEST_F(KWVideoConvertManagerEngineTest, CoverArtIsWrittenIntoMP4AndAFailingTaggerLeavesTheFile)
{
    const QString folder = makeTempDir();
    const QString movie = folder + QStringLiteral("/movie.mp4");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), movie));
    const QByteArray before = readFile(movie);

    // A tag program that fails: the file stays byte for byte, and no hidden copy is left.
    qputenv(kKWAtomicParsleyEnvironmentVariable, "false");
    EXPECT_FALSE(KWVideoConverterAddCoverArt(movie, coverPicture()));
    EXPECT_EQ(readFile(movie), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("movie.mp4")});
    unsetenv(kKWAtomicParsleyEnvironmentVariable);

    // Not an MP4-family file, or no picture: untouched.
    const QString mkv = folder + QStringLiteral("/movie.mkv");
    ASSERT_TRUE(QFile::copy(movie, mkv));
    EXPECT_FALSE(KWVideoConverterAddCoverArt(mkv, coverPicture()));
    EXPECT_FALSE(KWVideoConverterAddCoverArt(movie, QImage()));
    EXPECT_EQ(readFile(movie), before);

    ASSERT_TRUE(KWVideoConverterAddCoverArt(movie, coverPicture())) << logText().toStdString();
    const MediaProbe out = MediaProbe::of(movie);
    EXPECT_TRUE(hasAttachedPicture(out));
    EXPECT_EQ(out.codec("audio"), QStringLiteral("aac"));
    EXPECT_NEAR(out.duration(), 5.0, 0.5);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);   // movie.mp4, movie.mkv
    EXPECT_EQ(filesStartingWith(m_run, kKWCoverFilePrefix), QStringList());
}

TEST_F(KWVideoConvertManagerEngineTest, DVDTitleWithACoverGetsTheArtwork)
{
    s_titleSource = fixturePath(QStringLiteral("media/small.mp4"));
    KWSetEncoderModuleDriverForTesting(kKWEncoderModuleCore, &kCopyCore);
    // Titles as long as the 5 s clip the stand-in core copies.
    const auto dvd = makeManagerDVDItem(fixturePath(QStringLiteral("dvd/pal")), 2,
                                        makeManagerProfile(kDVDBuilder, 1001230), 5);
    dvd->setThumbnail(coverPicture());
    dvd->setDvdCover(true);
    // The tag program, through a stand-in that notes what it writes and what the folder holds.
    const QString tagger = QStandardPaths::findExecutable(QStringLiteral("AtomicParsley"));
    ASSERT_FALSE(tagger.isEmpty());
    const QString marks = makeTempDir();
    const QString standIn = writeFile(marks + QStringLiteral("/tagger"),
                                      "#!/bin/sh\nls -A \"$(dirname \"$5\")\" > '" + QFile::encodeName(marks)
                                          + "/listing'\nprintf '%s' \"$5\" > '" + QFile::encodeName(marks)
                                          + "/written'\nexec '" + QFile::encodeName(tagger) + "' \"$@\"\n");
    QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Also a title of a 250-byte name: its incomplete name is cut to the file system's limit of
    // 255 bytes (the base's first 240), and the file is moved aside for the tag program under a
    // hidden name that has to fit there too.
    for (const QString &name : {QStringLiteral("title"), longLatinStem()}) {
        SCOPED_TRACE(name.toStdString());
        s_titleName = name;
        {
            const EnvironmentOverride taggedBy(kKWAtomicParsleyEnvironmentVariable, QFile::encodeName(standIn));
            ASSERT_EQ(KWVideoConverterStart(dvd, 1, nullptr, nullptr), kKWVideoConverterSucceeded);
        }
        EXPECT_TRUE(hasAttachedPicture(MediaProbe::of(dvd->titleAtIndex(1)->outputName())));
        // It wrote into the title's file while the file had its incomplete name, not its own.
        const QFileInfo output(dvd->titleAtIndex(1)->outputName());
        EXPECT_EQ(output.fileName(), name + QStringLiteral(".mp4"));
        EXPECT_EQ(readFile(marks + QStringLiteral("/written")),
                  QFile::encodeName(output.dir().filePath(name.left(240) + QStringLiteral(".incomplete.mp4"))));
        EXPECT_FALSE(readFile(marks + QStringLiteral("/listing")).split('\n').contains(QFile::encodeName(output.fileName())));
    }
    s_titleName = QStringLiteral("title");

    // Without a cover the title stays as converted.
    dvd->setDvdCover(false);
    ASSERT_EQ(KWVideoConverterStart(dvd, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    EXPECT_EQ(readFile(dvd->titleAtIndex(0)->outputName()), readFile(s_titleSource));
}

TEST_F(KWVideoConvertManagerEngineTest, DVDItemIsBackedUpToOneISOImageWhateverTheTitlesSelected)
{
    const std::optional<QVariantMap> data =
        ZQDVDUtilities::readDVDIFODevice(fixturePath(QStringLiteral("dvd/pal")), QString());
    ASSERT_TRUE(data);
    const auto dvd = KWDVDNode::dvdNodeWithDataSourceInfo(
        *data, ZQDVDSourceInfo::sourceInfoWithPath(fixturePath(QStringLiteral("dvd/pal"))));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    ASSERT_EQ(dvd->titles().size(), 3);
    const auto profile = makeManagerProfile(QStringLiteral("DVD_Backup_To_ISO"), kKWISOBackupProfileID);
    profile->setFileNameSuffix(QStringLiteral("iso"));
    profile->setFileFormat(QStringLiteral("iso"));
    dvd->setProfile(profile);
    ASSERT_TRUE(KWVideoConverterBacksUpWholeDisc(dvd.get()));
    // A disc image is not measured against the title's length (which the builder records).
    dvd->titleAtIndex(0)->setLength(600);

    for (int title = 0; title < 3; ++title)
        ASSERT_EQ(KWVideoConverterStart(dvd, title, countPassStarts, nullptr), kKWVideoConverterSucceeded)
            << logText().toStdString();
    EXPECT_EQ(s_passStarts, 1);
    const QStringList images = QDir(m_output).entryList({QStringLiteral("*.iso")}, QDir::Files);
    ASSERT_EQ(images.size(), 1);
    const QString image = m_output + QLatin1Char('/') + images.first();
    EXPECT_EQ(dvd->titleAtIndex(0)->outputName(), image);
    EXPECT_EQ(dvd->titleAtIndex(1)->outputName(), image);
    EXPECT_EQ(dvd->titleAtIndex(2)->outputName(), image);
    // The image is a disc that the DVD reader reads back with all its titles.
    const std::optional<QVariantMap> copy = ZQDVDUtilities::readDVDIFODevice(image, QString());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->value(kKWDVDListOfTitlesKey).value<KWDVDTitleList>().size(), 3);
}

} // namespace
