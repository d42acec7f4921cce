// Stop in the middle of an item on the real engines: a file item, a file group in its merge pass
// and a DVD title each end as stopped, nothing stands under the output's own name, the cut output
// is set aside with the "incomplete" mark (and said so in the log), no file without a decodable
// frame is left in the output folder, nor a part in the run's folder. The sources last minutes,
// so no item ends by itself before the Stop. Outputs that hold nothing decodable are removed
// rather than set aside. An encode that needs seconds to finish its file after the Stop (a 1080p
// H.264 conversion with a shipped profile's defaults, a stand-in that takes 3 s more) keeps it
// whole. A run the Stop does not end within the hang guard has its children killed and fails.

#include "ConvertManagerTestSupport.h"
#include "mencoderArgv/DVDShippedProfiles.h"
#include "support/ChildProcesses.h"
#include "support/DVDItem.h"
#include "support/MediaProbe.h"
#include "support/ShippedProfiles.h"

#include "Utilities/Utilities.h"

#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWOutputStreams.h"

#include <gtest/gtest.h>

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <optional>

using namespace velmora::test;

namespace {

const QString kH264Builder = QStringLiteral("Video_To_H264_With_AVEncoder");
constexpr int kMakeTimeoutMs = 300000;

// A PAL disc with one 3-minute title (352x288 MPEG-2, AC-3 192k), made once per process; the
// disc folder, or empty.
QString threeMinuteDisc()
{
    static const QString path = [] {
        const QString folder = makeTempDir();
        const QString title = folder + QStringLiteral("/title.mpg");
        if (!runFFmpeg(QStringLiteral("-nostdin -v error -y -f lavfi -i testsrc2=size=352x288:rate=25:duration=180 "
                                      "-f lavfi -i sine=frequency=440:duration=180 -target pal-dvd -aspect 4:3 "
                                      "-s 352x288 -b:v 1500k -c:a ac3 -b:a 192k -ac 2"),
                       title))
            return QString();
        writeFile(folder + QStringLiteral("/dvd.xml"),
                  "<dvdauthor><vmgm/><titleset><titles><video format=\"pal\" aspect=\"4:3\"/><audio lang=\"en\"/>"
                  "<pgc><vob file=\"" + QFile::encodeName(title) + "\"/></pgc></titles></titleset></dvdauthor>\n");
        QProcess author;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VIDEO_FORMAT"), QStringLiteral("PAL"));
        author.setProcessEnvironment(environment);
        author.start(QStringLiteral("dvdauthor"), {QStringLiteral("-o"), folder + QStringLiteral("/disc"), QStringLiteral("-x"),
                                                   folder + QStringLiteral("/dvd.xml")});
        const bool made = author.waitForFinished(kMakeTimeoutMs) && author.exitCode() == 0;
        return made ? folder + QStringLiteral("/disc") : QString();
    }();
    return path;
}

// A 1080p H.264 source at 10 Mbit/s with AAC sound at 192k lasting 40 s, far longer than its
// conversion runs before the Stop on a busy machine (2 s of noisy pictures drawn, then copied
// over twenty times; made once per process, empty when ffmpeg could not make it).
QString fullHDSource()
{
    static const QString path = [] {
        const QString folder = makeTempDir();
        const QString part = folder + QStringLiteral("/part.mp4");
        const QString file = folder + QStringLiteral("/full-hd.mp4");
        const bool made =
            runFFmpeg(QStringLiteral("-nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=2,noise=alls=12:allf=t "
                                     "-f lavfi -i sine=frequency=440:duration=2 -c:v libx264 -preset ultrafast -b:v 10M "
                                     "-maxrate 12M -bufsize 20M -pix_fmt yuv420p -c:a aac -b:a 192k"),
                      part)
            && runFFmpeg(QStringLiteral("-nostdin -v error -y -stream_loop 19 -i ") + part + QStringLiteral(" -c copy"), file);
        return made ? file : QString();
    }();
    return path;
}

// A stand-in for ffmpeg that takes 3 s more to finish after SIGTERM: the real ffmpeg goes on
// converting for 3 s, then gets the signal and finishes its file. It dies with the stand-in, so a
// SIGKILL to the stand-in leaves a file cut before its index.
QString slowToFinishFFmpeg()
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return QString();
    const QString script = makeTempDir() + QStringLiteral("/ffmpeg");
    writeFile(script, "#!/bin/sh\nsetpriv --pdeathsig KILL -- '" + ffmpeg.toUtf8()
                          + "' \"$@\" &\nchild=$!\ntrap 'stopping=1' TERM\nwait \"$child\"; status=$?\n"
                            "if [ -n \"$stopping\" ]; then sleep 3; kill -TERM \"$child\"; wait \"$child\"; status=$?; fi\n"
                            "exit \"$status\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// The whole file decodes without an error and gives at least one frame.
bool decodes(const QString &path)
{
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    return decode.waitForFinished(120000) && decode.exitStatus() == QProcess::NormalExit && decode.exitCode() == 0
           && decode.readAllStandardError().isEmpty() && KWOutputHasDecodableFrame(path);
}

// The name a cut output is set aside under: "Name.incomplete.ext", Name losing letters from its
// end while the name passes the file system's limit of 255 bytes.
QString asideName(const QString &output)
{
    const QFileInfo info(output);
    const QString tail = QStringLiteral(".incomplete.") + info.suffix();
    QString base = info.completeBaseName();
    while ((base + tail).toUtf8().size() > 255)
        base.chop(1);
    return info.dir().filePath(base + tail);
}

std::atomic<int> s_passStarts{0};

void countPassStarts(void *, int32_t state)
{
    if (state == kKWConvertPassStartedEvent)
        ++s_passStarts;
}

class KWVideoConvertManagerStopEngineTest : public ManagerRunTest {
protected:
    struct Stopped {
        int result = -100;
        bool endedBeforeStop = false;
        bool endedAfterStop = false;   // within the hang guard
        int convertedAtStop = 0;       // seconds, as the progress said
    };

    // Converts the item on a thread of its own, stops it once ready() holds and waits for the
    // end; a run still going the hang guard's time after the Stop has the children killed.
    Stopped convertAndStop(const std::shared_ptr<ZQBasicMediaNode> &item, int titleIndex,
                           const std::function<bool(const KWEncodeProgress &)> &ready,
                           qint64 guardMs = kStopHangGuardMs)
    {
        s_passStarts = 0;
        std::atomic<bool> done{false};
        std::future<int> run = std::async(std::launch::async, [&] {
            const int result = KWVideoConverterStart(item, titleIndex, countPassStarts, nullptr);
            done = true;
            return result;
        });
        Stopped stopped;
        waitFor([&] {
            KWEncodeProgress progress{};
            KWVideoConverterUpdateProgress(&progress);
            stopped.convertedAtStop = progress.convertedTime;
            return done || ready(progress);
        }, kMakeTimeoutMs);
        stopped.endedBeforeStop = done;
        KWVideoConverterInterrupt();
        stopped.endedAfterStop = endsAfterStop(run, guardMs);
        stopped.result = run.get();
        return stopped;
    }

    // After the Stop: the item ended as stopped, its output stands only under the marked name and
    // decodes there, the log says so, the output folder holds no file without a decodable frame,
    // no media file is left in the run's folder and no child process is left.
    void expectSetAside(const Stopped &stopped, const QString &output)
    {
        ASSERT_FALSE(stopped.endedBeforeStop) << "the item ended before the Stop";
        ASSERT_TRUE(stopped.endedAfterStop) << "the run went on after the Stop; its children were killed";
        EXPECT_EQ(stopped.result, kKWVideoConverterStopped);
        ASSERT_FALSE(output.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(output)) << output.toStdString();
        const QString aside = asideName(output);
        EXPECT_TRUE(QFileInfo::exists(aside)) << aside.toStdString();
        EXPECT_TRUE(decodes(aside)) << aside.toStdString();
        const QString log = logText();
        EXPECT_TRUE(log.contains(QLatin1String("The conversion was stopped during the pass; its output is incomplete.")));
        EXPECT_TRUE(log.contains(QStringLiteral("The incomplete output is kept as %1").arg(aside))) << log.toStdString();
        EXPECT_FALSE(log.contains(QLatin1String("failed with")));
        QDirIterator files(m_output, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            EXPECT_TRUE(decodes(file)) << file.toStdString() << " (" << QFileInfo(file).size() << " bytes)";
        }
        // Nor a media file in the run's folder (the builders' lists stay there until the run ends).
        EXPECT_EQ(QDir(m_run).entryList({QStringLiteral("*.mp4"), QStringLiteral("*.avi")}, QDir::Files | QDir::Hidden),
                  QStringList());
        EXPECT_TRUE(childProcesses().isEmpty());
    }
};

// Also an item of a 250-byte name: its output was written, and stays, under the incomplete name
// cut to the file system's limit.
TEST_F(KWVideoConvertManagerStopEngineTest, StoppedFileItemIsSetAsideAsIncomplete)
{
    for (const QString &stem : {QString(), longLatinStem(), longCyrillicStem()}) {
        SCOPED_TRACE(stem.toStdString());
        const QString source =
            stem.isNull() ? longConversionSource() : renamedSource(longConversionSource(), stem + QStringLiteral(".mp4"));
        ASSERT_FALSE(source.isEmpty());
        const auto item = probedManagerFileItem(source, kH264Builder);
        ASSERT_TRUE(item);
        const Stopped stopped = convertAndStop(item, 0, [](const KWEncodeProgress &progress) {
            return s_passStarts == 1 && progress.convertedTime >= 2;
        });
        expectSetAside(stopped, item->outputName());
        if (!stem.isNull()) {
            EXPECT_EQ(QFileInfo(item->outputName()).fileName(), stem + QStringLiteral(".mp4"));
        }
        EXPECT_LT(MediaProbe::of(asideName(item->outputName())).duration(), 85.0);
        QDir(m_output).removeRecursively();
        QDir().mkpath(m_output);
    }
}

// ffmpeg finishes its file after SIGTERM: it encodes the frames x264 still holds and writes the
// MP4's index. A 1080p conversion with the shipped HD profile's defaults (x264's slow preset)
// takes 5-30 s for that on a busy machine (it is given as long as it works; the row's guard only
// keeps a hang from holding the test up), the stand-in 3 s more; each set-aside output decodes whole, up to where the
// conversion was at the Stop.
TEST_F(KWVideoConvertManagerStopEngineTest, EncodeThatTakesSecondsToFinishAfterTheStopKeepsItsWholeFile)
{
    const auto shipped = shippedProfilesOf("Video_To_HD_H264_With_AVEncoder");
    const auto hd = std::find_if(shipped.begin(), shipped.end(), [](const auto &entry) {
        return entry.first == QLatin1String("Video_HD_MP4_1080p_Profile.plist");
    });
    ASSERT_NE(hd, shipped.end());
    const QString slowFFmpeg = slowToFinishFFmpeg();
    ASSERT_FALSE(slowFFmpeg.isEmpty());
    struct Case {
        const char *name;
        QString source;
        std::shared_ptr<KWProfile> profile;
        QString ffmpeg;   // null: the real one
        int cores;        // the main window's setting
        QSize size;       // of the output's pictures
        qint64 guardMs;   // after the Stop
    };
    const Case cases[] = {
        {"1080p H.264 at 10 Mbit/s, HD MP4 1080p profile, every core (the default)", fullHDSource(), hd->second,
         QString(), KWProcessorCount(), QSize(1920, 1080), 60000 + kStopHangGuardMs},
        {"stand-in that needs 3 s to finish", longConversionSource(), makeManagerProfile(kH264Builder), slowFFmpeg, 2,
         QSize(640, 360), kStopHangGuardMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.source.isEmpty()) << "ffmpeg could not make the source";
        std::optional<EnvironmentOverride> standIn;
        if (!c.ffmpeg.isNull())
            standIn.emplace(kKWFFmpegEnvironmentVariable, c.ffmpeg.toUtf8());
        KWSetting::shareSetting()->mainWindowSetting()->setCpuCore(c.cores);
        QDir(m_output).removeRecursively();
        QDir().mkpath(m_output);
        const auto item = KWFileNode::fileNodeWithFile(c.source);
        ASSERT_TRUE(item);
        item->setProfile(c.profile);
        const Stopped stopped = convertAndStop(item, 0, [](const KWEncodeProgress &progress) {
            return s_passStarts == 1 && progress.convertedTime >= 2;
        }, c.guardMs);
        expectSetAside(stopped, item->outputName());
        const QString aside = asideName(item->outputName());
        if (!QFileInfo::exists(aside))
            continue;   // already a failure
        const MediaProbe probe = MediaProbe::of(aside);
        EXPECT_GE(probe.duration(), stopped.convertedAtStop);
        const QJsonObject video = firstStream(probe.root, "video");
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        EXPECT_EQ(QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt()), c.size);
    }
}

TEST_F(KWVideoConvertManagerStopEngineTest, FileGroupStoppedInItsMergeSetsTheJoinedFileAsideAndDropsTheParts)
{
    const QString clip = threeMinuteClip();
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the 3-minute clip";
    const QString ffmpeg = pacedJoinFFmpeg();
    ASSERT_FALSE(ffmpeg.isEmpty());
    const EnvironmentOverride paced(kKWFFmpegEnvironmentVariable, ffmpeg.toUtf8());
    QList<std::shared_ptr<KWFileNode>> members;
    for (int i = 0; i < 2; ++i) {
        const auto member = probedManagerFileItem(clip, kH264Builder);
        ASSERT_TRUE(member);
        members.append(member);
    }
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
    ASSERT_TRUE(group);
    group->setProfile(makeManagerProfile(kH264Builder));

    // The merge is the third pass; stop it once it has joined a few seconds.
    const Stopped stopped = convertAndStop(group, 0, [](const KWEncodeProgress &progress) {
        return s_passStarts == 3 && progress.convertedTime >= 3;
    });
    ASSERT_EQ(QFileInfo(group->outputName()).absolutePath(), m_output);
    // The parts went with the item.
    expectSetAside(stopped, group->outputName());
}

TEST_F(KWVideoConvertManagerStopEngineTest, StoppedDVDTitleIsSetAsideAsIncomplete)
{
    const QString disc = threeMinuteDisc();
    ASSERT_FALSE(disc.isEmpty()) << "the 3-minute disc could not be made";
    auto node = readDisc(disc, shippedDVDProfile("DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder"));
    ASSERT_TRUE(node);
    ASSERT_FALSE(node->titles().isEmpty());
    ASSERT_GE(node->titleAtIndex(0)->length(), 170);
    const Stopped stopped = convertAndStop(node, 0, [](const KWEncodeProgress &progress) {
        return s_passStarts >= 1 && progress.convertedTime >= 5;
    });
    expectSetAside(stopped, node->titleAtIndex(0)->outputName());
}

// An output that holds nothing decodable is removed, never kept under any name; one with frames
// is set aside with the mark, " (1)" added when that name is taken.
TEST_F(KWVideoConvertManagerStopEngineTest, SettingAsideRemovesAnOutputWithoutADecodableFrame)
{
    const QString source = makeTempDir() + QStringLiteral("/whole.mp4");
    ASSERT_TRUE(runFFmpeg(QStringLiteral("-nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=4 "
                                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"),
                          source));
    const QByteArray whole = readFile(source);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool kept;
    };
    const Case cases[] = {
        {"empty", QByteArray(), false},
        {"the first 48 bytes of an MP4 (no index)", whole.left(48), false},
        {"an MP4 cut before its index", whole.left(whole.size() - 200), false},
        {"a whole MP4", whole, true},
        {"a second whole MP4", whole, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = m_output + QStringLiteral("/Movie.mp4");
        writeFile(output, c.bytes);
        const auto item = makeManagerFileItem(source, QStringLiteral("Movie"), makeManagerProfile(kH264Builder));
        item->setOutputName(output);
        const QString kept = KWVideoConverterSetAsideIncompleteOutput(item.get(), 0);
        EXPECT_FALSE(QFileInfo::exists(output));
        EXPECT_EQ(!kept.isNull(), c.kept);
        if (c.kept)
            EXPECT_TRUE(decodes(kept));
        else
            EXPECT_TRUE(logText().contains(QStringLiteral("The incomplete output %1 holds no decodable frame; it is removed").arg(output)));
    }
    EXPECT_EQ(QDir(m_output).entryList(QDir::Files), (QStringList{"Movie.incomplete (1).mp4", "Movie.incomplete.mp4"}));
}

} // namespace
