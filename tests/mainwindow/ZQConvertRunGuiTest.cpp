// The conversion run end to end under the progress sheet, on the real engines: files loaded
// through the loader and converted to H.264, a failing item and its alert, Stop, two passes, a
// file group, a DVD item backed up to an ISO image, a quit in the middle of a run, the remaining
// time of a merged group against the time the group really took, and Stop while a slideshow's
// photos are drawn and while its movie is converted; the shares of the percent in a real merge of
// clips of unlike lengths and sizes.

#include "mainwindow/KWAnimation.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQProgressController.h"
#include "mainwindow/ZQPromptController.h"
#include "mainwindow/ZelkVideoConverterAppDelegate.h"
#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "imageToVideo/ImgEncodeProgressView.h"
#include "model/KWDVDUtility.h"
#include "model/KWGraphicsNode.h"
#include "model/KWGraphicsSetting.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWTemporaryFolder.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTime>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include <sys/resource.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

const QString kH264Builder = QStringLiteral("Video_To_H264_With_AVEncoder");

// The whole file decodes without an error and has an H.264 video stream.
bool isPlayableH264(const QString &path, double *seconds = nullptr)
{
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror"),
                                            QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                                            QStringLiteral("-")});
    if (!decode.waitForFinished(kRunHangGuardMs) || decode.exitStatus() != QProcess::NormalExit || decode.exitCode() != 0)
        return false;
    return probeIsH264(path, seconds);
}

// A clip of the given size and length at ordinary rates: 25 fps H.264 at 0.15 bit a pixel (a
// 640x360 clip at 864 kbit/s, 1280x720 at 3.5 Mbit/s), AAC stereo at 128 kbit/s (made once per
// process for each size and length, by x264's fastest preset: only the rates matter to the
// encodes that read it); empty when ffmpeg could not make it.
QString ordinaryClip(int width, int height, int seconds)
{
    static std::map<std::tuple<int, int, int>, QString> made;
    const auto key = std::make_tuple(width, height, seconds);
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    const QString file = makeTempDir() + QStringLiteral("/clip%1x%2_%3.mp4").arg(width).arg(height).arg(seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringLiteral("-nostdin -v error -y -f lavfi -i testsrc2=size=%1x%2:rate=25:duration=%3 "
                                "-f lavfi -i sine=frequency=440:duration=%3 -ac 2 -c:v libx264 -preset ultrafast -b:v %4k "
                                "-pix_fmt yuv420p -c:a aac -b:a 128k")
                     .arg(width)
                     .arg(height)
                     .arg(seconds)
                     .arg(qint64(width) * height * 15 * 25 / 100 / 1000)
                     .split(QLatin1Char(' '))
                     << file);
    const bool ok = ffmpeg.waitForFinished(kRunHangGuardMs) && ffmpeg.exitStatus() == QProcess::NormalExit
                    && ffmpeg.exitCode() == 0;
    made[key] = ok ? file : QString();
    return made[key];
}

// A 40 s clip: 320x180 H.264 at 400 kbit/s, AAC stereo at 128 kbit/s (made once per process; its
// stand-in encodes copy it, so only the join and the check of the output decode its frames);
// empty when ffmpeg could not make it.
QString fortySecondClip()
{
    static const QString path = [] {
        const QString file = makeTempDir() + QStringLiteral("/forty.mp4");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringLiteral("-nostdin -v error -y -f lavfi -i testsrc2=size=320x180:rate=25:duration=40 "
                                    "-f lavfi -i sine=frequency=440:duration=40 -ac 2 -c:v libx264 -b:v 400k "
                                    "-pix_fmt yuv420p -c:a aac -b:a 128k")
                             .split(QLatin1Char(' '))
                         << file);
        const bool made = ffmpeg.waitForFinished(kRunHangGuardMs) && ffmpeg.exitStatus() == QProcess::NormalExit
                          && ffmpeg.exitCode() == 0;
        return made ? file : QString();
    }();
    return path;
}

// How the stepped stand-in below encodes one input (named by its file name): the time it takes
// to start up before its first progress report, and the time over which it reports its clip.
struct EncodePace {
    QString input;
    int startUpMs = 0;
    int paceSeconds = 0;
};

// A stand-in ffmpeg for the engine that encodes in steps the test gives it, and a clock that
// the test moves on by each step's time: the encode's start-up before its first report, then a
// report every half second of its pace. An encode that reports its progress copies its first
// input's streams to its output (the last argument) with the real ffmpeg, asks for its start,
// then for each report in turn, and reports in its place a clip of `clipSeconds` spread evenly
// over its pace's reports; then it waits for the copy and reports the end with its status.
// Every other run, the join of the parts (concat) and the checks of what was written, is the
// real ffmpeg, and takes no time by the clock. So the run's speed by the clock is the paces',
// whatever else the machine does.
class SteppedEncodes {
public:
    SteppedEncodes(int clipSeconds, const QList<EncodePace> &paces) : m_paces(paces)
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            return;
        m_folder = makeTempDir();
        writeFile(m_folder + QStringLiteral("/count"), "0\n");
        QString table;
        for (const EncodePace &pace : paces)
            table += QStringLiteral("'%1') steps=%2 ;;\n").arg(pace.input).arg(pace.paceSeconds * 2);
        m_script = m_folder + QStringLiteral("/ffmpeg");
        writeFile(m_script, QStringLiteral(
                                "#!/bin/bash\n"
                                "real='%1'\n"
                                "handshake='%2'\n"
                                "case \" $* \" in\n"
                                "*\" -f concat \"*) exec \"$real\" \"$@\" ;;\n"
                                "*\" -progress pipe:1 \"*) ;;\n"
                                "*) exec \"$real\" \"$@\" ;;\n"
                                "esac\n"
                                "input=\n"
                                "previous=\n"
                                "for argument in \"$@\"; do\n"
                                "  [ \"$previous\" = -i ] && [ -z \"$input\" ] && input=$argument\n"
                                "  previous=$argument\n"
                                "done\n"
                                "case \"${input##*/}\" in\n"
                                "%4"
                                "*) exit 3 ;;\n"
                                "esac\n"
                                "\"$real\" -nostdin -v error -y -i \"$input\" -map 0 -c copy \"${@: -1}\" &\n"
                                "encode=$!\n"
                                "trap 'kill $encode; exit 1' TERM INT\n"
                                // One encode runs at a time: the count is this run's own.
                                "next() {\n"
                                "  n=$(($(cat \"$handshake/count\") + 1))\n"
                                "  echo $n > \"$handshake/count\"\n"
                                "  echo \"$1\" > \"$handshake/want\"; mv \"$handshake/want\" \"$handshake/want.$n\"\n"
                                "  until [ -e \"$handshake/go.$n\" ]; do sleep 0.02; done\n"
                                "}\n"
                                "next \"start ${input##*/}\"\n"
                                "length=%3\n"
                                "for ((step = 1; step <= steps; step++)); do\n"
                                "  next \"report $((length * step / steps))\"\n"
                                "  passed=$((length * step / steps))\n"
                                "  printf 'frame=%d\\nfps=25\\nout_time_us=%d\\nspeed=1x\\nprogress=continue\\n' "
                                "$((passed * 25 / 1000000)) $passed\n"
                                "done\n"
                                "wait $encode\n"
                                "status=$?\n"
                                "echo progress=end\n"
                                "exit $status\n")
                                .arg(ffmpeg, m_folder)
                                .arg(qint64(clipSeconds) * 1000000)
                                .arg(table)
                                .toUtf8());
        QFile::setPermissions(m_script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The stand-in to run in ffmpeg's place; empty when there is no ffmpeg.
    QString program() const { return m_script; }
    // The clock, in milliseconds (any thread).
    qint64 now() const { return m_nowMs.load(); }

    // Gives the stand-in its next step when it asks for one, once the engine has taken in the
    // report of the step before: the clock moves on by the step's time, the stand-in goes on,
    // and `taken` is called when the engine has the step's report (at once for a start).
    void serve(const std::function<void()> &taken)
    {
        const QString want = m_folder + QStringLiteral("/want.%1").arg(m_served + 1);
        const QString step = QFileInfo::exists(want) ? QString::fromUtf8(readFile(want)).trimmed() : QString();
        if (m_waitingForSeconds >= 0) {
            // The engine has the report, or has read the encode to its end (the next start).
            if (AVEncoderCurrentTime() < m_waitingForSeconds && !step.startsWith(QLatin1String("start ")))
                return;
            m_waitingForSeconds = -1;
            taken();
        }
        if (step.isEmpty())
            return;
        ++m_served;
        if (step.startsWith(QLatin1String("start "))) {
            for (const EncodePace &pace : m_paces) {
                if (pace.input == step.mid(6))
                    m_nowMs += pace.startUpMs;
            }
        } else {
            m_nowMs += kReportMs;
            m_waitingForSeconds = int(step.section(QLatin1Char(' '), 1).toLongLong() / 1000000);
        }
        writeFile(m_folder + QStringLiteral("/go.%1").arg(m_served), "");
    }

private:
    static constexpr qint64 kReportMs = 500;
    QList<EncodePace> m_paces;
    QString m_folder;
    QString m_script;
    std::atomic<qint64> m_nowMs{1'000'000};
    int m_served = 0;
    int m_waitingForSeconds = -1;
};

// The whole seconds of a "HH:mm:ss" text; -1 for anything else (the empty text included).
int secondsOf(const QString &text)
{
    const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    return time.isValid() ? QTime(0, 0).secsTo(time) : -1;
}

// The sheet's percent ("45 %") as a number.
int percentOf(const QString &text)
{
    return text.trimmed().chopped(1).trimmed().toInt();
}

// A slideshow of six photos shown 20 s each in a folder of the given name: 126 s of show, so
// neither its drawing nor its conversion ends before a Stop that comes in it.
std::shared_ptr<KWGraphicsNode> longSlideshow(const QString &name = QStringLiteral("photos"))
{
    const QString photos = makeTempDir() + QLatin1Char('/') + name;
    QDir().mkpath(photos);
    for (int i = 0; i < 6; ++i) {
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(i * 60, 200, 220));
        QPainter painter(&photo);
        painter.fillRect(QRect(80 * i, 60, 160, 120), Qt::white);
        painter.end();
        if (!photo.save(photos + QStringLiteral("/photo%1.png").arg(i)))
            return nullptr;
    }
    const auto show = KWGraphicsNode::graphicsNodeWithDirsStop({photos}, nullptr);
    if (!show)
        return nullptr;
    show->setting()->setInterval(20);
    show->setProfile(makeProfile(h264ProfileDictionary({{"VideoResolution", defaultValueSetting("320x240")},
                                                        {"VideoFrameRate", defaultValueSetting("24")},
                                                        {"VideoAspect", defaultValueSetting("keep origin")}})));
    return show;
}

class ZQConvertRunGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        KWSetAnimationTimeScale(0);
        m_output = makeTempDir();
        setManagerSettings(m_output);
        m_fake = std::make_shared<KWFakePlatformActions>();
        KWPlatformActions::setShared(m_fake);
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 500);
        m_window->show();
        m_controller = std::make_unique<ZQAppController>();
        m_controller->setMainWindow(m_window.get());
        KWNotificationCenter::defaultCenter().addObserver(this, kZQProgressDidEndNotification,
                                                          [this](const KWNotification &notification) {
                                                              const int *failed = std::any_cast<int>(&notification.object);
                                                              m_ends.append(failed ? *failed : -1);
                                                          });
    }

    void TearDown() override
    {
        KWNotificationCenter::defaultCenter().removeObserver(this);
        m_controller.reset();
        m_window.reset();
        KWPlatformActions::setShared(nullptr);
        KWLogger::discardSharedLoggerForTesting();
    }

    // A probed file item with the H.264 profile.
    std::shared_ptr<KWFileNode> fileItem(const QString &path, bool twoPass = false)
    {
        auto item = KWFileNode::fileNodeWithFile(path);
        EXPECT_TRUE(item) << path.toStdString();
        if (item)
            item->setProfile(makeManagerProfile(kH264Builder, 2001001, twoPass));
        return item;
    }

    // A copy of the small fixture under a name of its own.
    QString copyOfSmall(const QString &folder, const QString &name)
    {
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(fixturePath(QStringLiteral("media/small.mp4")), path));
        return path;
    }

    // Starts the run and waits for the sheet to close.
    bool runToEnd()
    {
        m_controller->startConvertProgressView();
        if (!m_controller->isConverting())
            return false;
        return QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kRunHangGuardMs);
    }

    // A change of the sheet's percent, remaining time or member being converted, with when it
    // was seen.
    struct Reading {
        qint64 atMs;
        QString percent;
        QString remaining;
        QString member;
    };
    // When the parts of a merge were written: the first reading at 98 % or more (the join's
    // share may pass in one step, from below 98 % to above it), else the run's end.
    static qint64 partsWrittenMs(const QList<Reading> &readings, qint64 endMs)
    {
        for (const Reading &reading : readings) {
            if (percentOf(reading.percent) >= 98)
                return reading.atMs;
        }
        return endMs;
    }
    // Starts the run and records every change of the sheet's percent, remaining time or member
    // until the sheet closes: the time of the end by the clock, -1 when the run did not end. The
    // sheet works out its remaining time by the same clock; the test reads the sheet every 50 ms,
    // after `onPoll`, and with `pollSheet` has it read the run's progress as often (as its own
    // poll does once a second).
    qint64 watchRun(QList<Reading> *readings, const std::function<qint64()> &clock, bool pollSheet = false,
                    const std::function<void()> &onPoll = {})
    {
        ZQProgressController::setClockForTesting(clock);
        const auto systemClock = qScopeGuard([] { ZQProgressController::setClockForTesting(nullptr); });
        m_controller->startConvertProgressView();
        ZQProgressController *sheet = m_controller->progressController();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (onPoll)
                onPoll();
            if (pollSheet && m_controller->isConverting())
                sheet->updateInfomation();
            const Reading now{clock(), sheet->progress()->text(), sheet->timeRemaid()->text(),
                              sheet->convertingItem().path};
            if (readings->isEmpty() || readings->last().percent != now.percent
                || readings->last().remaining != now.remaining || readings->last().member != now.member)
                readings->append(now);
        });
        poll.start(50);
        const bool ended = QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kRunHangGuardMs);
        poll.stop();
        return ended ? clock() : qint64(-1);
    }

    // A long slideshow's run, started and followed until its photos are being drawn (the sheet's
    // photo page counts frames): the engine program and its one ffmpeg.
    struct Drawing {
        std::shared_ptr<KWGraphicsNode> show;
        ZQProgressController *sheet = nullptr;
        pid_t engine = 0;
        pid_t encoder = 0;
    };
    void startDrawingASlideshow(Drawing &drawing)
    {
        drawing.show = longSlideshow();
        ASSERT_TRUE(drawing.show);
        m_controller->mediaFiles() = {drawing.show};
        m_controller->startConvertProgressView();
        drawing.sheet = m_controller->progressController();
        ASSERT_TRUE(drawing.sheet);
        const QRegularExpression frames(QStringLiteral("^[1-9][0-9]* / [0-9]+ Frame Finished$"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return frames.match(drawing.sheet->encodeFrameLabel()->text()).hasMatch(); }, kRunHangGuardMs))
            << logText().toStdString();
        const QList<pid_t> engines = childrenOf(::getpid(), "QuorvaneAVEngine");
        ASSERT_EQ(engines.size(), 1);
        const QList<pid_t> encoders = childrenOf(engines.first(), "ffmpeg");
        ASSERT_EQ(encoders.size(), 1);
        drawing.engine = engines.first();
        drawing.encoder = encoders.first();
    }
    // The run ended as stopped: both programs gone, no alert, no output, no movie kept.
    void expectStoppedLeavingNothing(const Drawing &drawing)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !processAlive(drawing.engine) && !processAlive(drawing.encoder); },
                                    velmora::test::kStopHangGuardMs));
        EXPECT_EQ(m_ends, QList<int>{0});
        EXPECT_EQ(alert(), nullptr);
        EXPECT_EQ(QDir(m_output).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_FALSE(drawing.show->fileNode());
    }

    QString logText() const { return velmora::test::logText(); }
    QStringList outputs(const QString &pattern) const
    {
        return QDir(m_output).entryList({pattern}, QDir::Files, QDir::Name);
    }
    QMessageBox *alert() const
    {
        return m_controller->promptController() ? m_controller->promptController()->alert() : nullptr;
    }

    QString m_output;
    std::shared_ptr<KWFakePlatformActions> m_fake;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ZQAppController> m_controller;
    QList<int> m_ends;
};

TEST_F(ZQConvertRunGuiTest, FilesLoadedThroughTheLoaderConvertUnderTheSheet)
{
    const QString sources = makeTempDir();
    QStringList paths;
    for (const char *name : {"first.mp4", "second.mp4", "third.mp4", "fourth.mp4"})
        paths.append(copyOfSmall(sources, QString::fromLatin1(name)));

    // Cancel while the third file is handed over: it is kept, the fourth is never loaded.
    QObject::connect(m_controller.get(), &ZQAppController::mediaFilesChanged, m_controller.get(), [this] {
        if (m_controller->mediaFiles().size() == 3)
            m_controller->fileLoader()->cancelButton()->click();
    });
    m_controller->movieViewDragedFilesEnteredOfType(paths, 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isLoading(); }, 30000));
    ASSERT_EQ(m_controller->mediaFiles().size(), 3);

    for (const std::shared_ptr<ZQBasicMediaNode> &item : m_controller->mediaFiles())
        std::static_pointer_cast<KWFileNode>(item)->setProfile(makeManagerProfile(kH264Builder));
    m_controller->startConvertProgressView();
    ZQProgressController *sheet = m_controller->progressController();
    ASSERT_TRUE(sheet && sheet->progressPanel()->isVisible());
    EXPECT_EQ(sheet->progressPanel()->windowModality(), Qt::WindowModal);
    // The list may change while the run goes on: the run converts what was there at Start.
    m_controller->mediaFiles().clear();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kRunHangGuardMs));

    EXPECT_EQ(m_ends, QList<int>{0});
    EXPECT_EQ(sheet->state_remain()->text(), QStringLiteral("3 / 3 Converting"));
    EXPECT_FALSE(sheet->progressPanel()->isVisible());
    EXPECT_EQ(alert(), nullptr);
    const QStringList made = outputs(QStringLiteral("*.mp4"));
    ASSERT_EQ(made, (QStringList{"first.mp4", "second.mp4", "third.mp4"})) << logText().toStdString();
    for (const QString &name : made)
        EXPECT_TRUE(isPlayableH264(m_output + QLatin1Char('/') + name)) << name.toStdString();
}

TEST_F(ZQConvertRunGuiTest, FailingItemEndsTheRunWithTheAlertAndKeepsEarlierOutputs)
{
    const QString sources = makeTempDir();
    const auto good = fileItem(copyOfSmall(sources, QStringLiteral("good.mp4")));
    const QString vanishing = copyOfSmall(sources, QStringLiteral("vanishing.mp4"));
    const auto failing = fileItem(vanishing);
    const auto later = fileItem(copyOfSmall(sources, QStringLiteral("later.mp4")));
    ASSERT_TRUE(good && failing && later);
    QFile::remove(vanishing);   // probed, then gone before the run
    m_controller->mediaFiles() = {good, failing, later};

    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(m_ends, QList<int>{1});
    EXPECT_EQ(outputs(QStringLiteral("*.mp4")), QStringList{QStringLiteral("good.mp4")});
    EXPECT_TRUE(isPlayableH264(m_output + QStringLiteral("/good.mp4")));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), QString::fromUtf8(kZQConvertFailedMessage));
    // The request to report, then why the item failed, as the log says.
    EXPECT_EQ(alert()->informativeText(), QString::fromUtf8(kZQConvertFailedInformation) + QStringLiteral("\n\nThe input file ")
                                              + vanishing + QStringLiteral(" does not exist; it cannot be converted"));
    EXPECT_TRUE(alert()->isVisible());
}

// An output folder that stops taking files after Start (made immutable; a disk that fills up
// fails the same write): the run ends at the failed item as any failure does, the alert names
// the folder and the system's reason instead of asking for a report, and the folder the run
// wrote nothing into is not opened.
TEST_F(ZQConvertRunGuiTest, AFolderThatStopsTakingFilesIsNamedInTheAlertAndNotOpened)
{
    const QString sources = makeTempDir();
    const auto first = fileItem(copyOfSmall(sources, QStringLiteral("first.mp4")));
    const auto second = fileItem(copyOfSmall(sources, QStringLiteral("second.mp4")));
    ASSERT_TRUE(first && second);
    m_controller->mediaFiles() = {first, second};
    const std::shared_ptr<KWAppSetting> app = KWSetting::shareSetting()->appSetting();
    app->setIsOpenFolderWhenDone(true);
    const auto closeTheBox = qScopeGuard([&app] { app->setIsOpenFolderWhenDone(false); });
    UnwritableFolder folder(m_output);
    if (!folder.refuses())
        GTEST_SKIP() << "no folder refuses a new file here (neither immutable nor read-only works)";

    ASSERT_TRUE(runToEnd());
    folder.release();
    EXPECT_EQ(m_ends, QList<int>{1});
    EXPECT_EQ(QDir(m_output).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(logText().contains(QStringLiteral("The output folder %1 cannot be written: ").arg(m_output)))
        << logText().toStdString();
    EXPECT_EQ(logText().count(QStringLiteral("Video Encode Will Start")), 1) << "the run ends at the failed item";
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), QString::fromUtf8(kZQConvertFailedMessage));
    const QString reason = qt_error_string(geteuid() == 0 ? EPERM : EACCES);
    EXPECT_EQ(alert()->informativeText(), QString::fromUtf8(kZQConvertFolderInformation).arg(m_output, reason));
    EXPECT_TRUE(alert()->isVisible());
    saveScreenshot(alert(), QStringLiteral("run-failed-folder-unwritable"));
    EXPECT_FALSE(m_fake->calls().contains(QStringLiteral("openPath ") + m_output))
        << m_fake->calls().join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("The run wrote no output; the output folder is not opened.")));
}

// A file group whose temporary folder takes no file (made immutable before the run, so the run
// falls back to it from a run folder it cannot make; a disk that fills up fails the same write):
// the part's failure names the temporary folder, with advice that fits it, not the output folder,
// which still takes files.
TEST_F(ZQConvertRunGuiTest, AFullTemporaryFolderIsNamedAsTheTemporaryFolder)
{
    const QString sources = makeTempDir();
    const auto first = fileItem(copyOfSmall(sources, QStringLiteral("part1.mp4")));
    const auto second = fileItem(copyOfSmall(sources, QStringLiteral("part2.mp4")));
    ASSERT_TRUE(first && second);
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
    ASSERT_TRUE(group);
    group->setProfile(makeManagerProfile(kH264Builder));
    m_controller->mediaFiles() = {group};
    const QString temporary = KWTemporaryFolder::processFolder();
    ASSERT_FALSE(temporary.isEmpty());
    UnwritableFolder folder(temporary);
    if (!folder.refuses())
        GTEST_SKIP() << "no folder refuses a new file here (neither immutable nor read-only works)";

    ASSERT_TRUE(runToEnd());
    folder.release();
    EXPECT_EQ(m_ends, QList<int>{1});
    EXPECT_TRUE(logText().contains(QStringLiteral("The temporary folder %1 cannot be written: ").arg(temporary)))
        << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("The output folder"))) << logText().toStdString();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), QString::fromUtf8(kZQConvertFailedMessage));
    const QString reason = qt_error_string(geteuid() == 0 ? EPERM : EACCES);
    EXPECT_EQ(alert()->informativeText(), QString::fromUtf8(kZQConvertTemporaryFolderInformation).arg(temporary, reason));
    EXPECT_FALSE(alert()->informativeText().contains(QStringLiteral("output folder")));
    EXPECT_TRUE(alert()->isVisible());
    saveScreenshot(alert(), QStringLiteral("run-failed-temporary-folder-unwritable"));
}

// A subtitle file that ffmpeg cannot read: the item converts without it, the run ends well, and
// an alert names the file and the item.
TEST_F(ZQConvertRunGuiTest, AnUnreadableSubtitleFileLeavesTheItemConvertingAndTheUserIsTold)
{
    const QString sources = makeTempDir();
    const auto item = fileItem(copyOfSmall(sources, QStringLiteral("film.mp4")));
    ASSERT_TRUE(item);
    const QString subtitle = writeFile(sources + QStringLiteral("/film.srt"), "No cue in here.\n");
    item->addExtraSubtitle(subtitle);
    item->setting()->setSubtitleIndex(int(item->subtitleTracks().size()) - 1);
    m_controller->mediaFiles() = {item};

    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(m_ends, QList<int>{0});
    EXPECT_TRUE(isPlayableH264(m_output + QStringLiteral("/film.mp4")));
    EXPECT_EQ(alert(), nullptr);
    QMessageBox *notes = m_controller->promptController() ? m_controller->promptController()->notesAlert() : nullptr;
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(notes->windowModality(), Qt::WindowModal);
    EXPECT_EQ(notes->text(), QString::fromUtf8(kZQConvertNotesMessage));
    EXPECT_EQ(notes->informativeText(),
              QStringLiteral("The subtitle file \"film.srt\" could not be read; \"film.mp4\" was converted without it."));
    EXPECT_TRUE(logText().contains(QStringLiteral("The subtitle file %1 cannot be read").arg(subtitle))) << logText().toStdString();
}

TEST_F(ZQConvertRunGuiTest, StopEndsTheRunWithoutTheAlert)
{
    const auto item = fileItem(longConversionSource());
    const auto next = fileItem(copyOfSmall(makeTempDir(), QStringLiteral("next.mp4")));
    ASSERT_TRUE(item && next);
    m_controller->mediaFiles() = {item, next};
    m_controller->startConvertProgressView();
    ZQProgressController *sheet = m_controller->progressController();
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->stopButton()->isEnabled(); }, kRunHangGuardMs));
    // The one-second poll shows the encode under way.
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->curProgress()->value() > 0; }, kRunHangGuardMs));
    ASSERT_TRUE(m_controller->isConverting()) << "the encode ended before Stop";
    EXPECT_EQ(sheet->state_remain_above_progress()->text(), QStringLiteral("Converting..."));
    EXPECT_NE(sheet->converttime()->text(), QStringLiteral("00:00:00"));

    sheet->stopButton()->click();
    EXPECT_EQ(sheet->state_remain_above_progress()->text(), QStringLiteral("Stopping..."));
    EXPECT_FALSE(sheet->stopButton()->isEnabled());
    // The 30-minute source ends early only on the Stop.
    if (!QTest::qWaitFor([this] { return !m_controller->isConverting(); }, velmora::test::kStopHangGuardMs)) {
        velmora::test::killDescendants();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kRunHangGuardMs));
        FAIL() << "the encode went on after Stop";
    }
    EXPECT_EQ(m_ends, QList<int>{0});
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(logText().contains(QLatin1String("Conversion Terminated Abnormally")));
    EXPECT_FALSE(QFile::exists(m_output + QStringLiteral("/next.mp4")));
}

TEST_F(ZQConvertRunGuiTest, TwoPassesAndAFileGroupConvertAndLeaveNoPrivateFiles)
{
    const QString sources = makeTempDir();
    const auto twoPass = fileItem(copyOfSmall(sources, QStringLiteral("twopass.mp4")), true);
    const auto first = fileItem(copyOfSmall(sources, QStringLiteral("part1.mp4")));
    const auto second = fileItem(copyOfSmall(sources, QStringLiteral("part2.mp4")));
    ASSERT_TRUE(twoPass && first && second);
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
    ASSERT_TRUE(group);
    group->setProfile(makeManagerProfile(kH264Builder));
    // The group's output name emptied in its row: the file is "Untitled", and so says the sheet.
    group->nodeInfo()->setOutputName(QString());
    m_controller->mediaFiles() = {twoPass, group};
    const QStringList privateBefore = QDir(KWTemporaryFolder::processFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    QStringList named;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const ZQProgressController *sheet = m_controller->progressController();
        const QString text = sheet ? sheet->currentTargetName()->text() : QString();
        // "fetching..." stands there until an item's engine starts.
        if (!text.isEmpty() && text != QLatin1String("fetching...") && !named.contains(text))
            named.append(text);
    });
    watch.start(10);
    ASSERT_TRUE(runToEnd());
    watch.stop();
    EXPECT_EQ(m_ends, QList<int>{0}) << logText().toStdString();
    EXPECT_EQ(QFileInfo(group->outputName()).fileName(), QStringLiteral("Untitled.mp4"));
    EXPECT_EQ(named, (QStringList{QStringLiteral("twopass.mp4"), QStringLiteral("Untitled.mp4")}));
    // The two passes of the first item leave one file under its own name.
    EXPECT_EQ(outputs(QStringLiteral("*")), (QStringList{QStringLiteral("Untitled.mp4"), QStringLiteral("twopass.mp4")}));
    double seconds = 0;
    EXPECT_TRUE(isPlayableH264(twoPass->outputName(), &seconds)) << twoPass->outputName().toStdString();
    EXPECT_NEAR(seconds, 5.0, 0.6);
    EXPECT_TRUE(logText().contains(QLatin1String("two pass encode - second encode")));
    EXPECT_TRUE(isPlayableH264(group->outputName(), &seconds)) << group->outputName().toStdString();
    EXPECT_NEAR(seconds, 10.0, 1.0);
    EXPECT_EQ(QFileInfo(group->outputName()).absolutePath(), m_output);
    // Statistics, merge parts and the run's own folder are gone.
    EXPECT_EQ(QDir(KWTemporaryFolder::processFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              privateBefore);
}

TEST_F(ZQConvertRunGuiTest, DVDItemBacksUpToOneISOImageThroughTheRun)
{
    const QString source = fixturePath(QStringLiteral("dvd/pal"));
    const std::optional<QVariantMap> data = ZQDVDUtilities::readDVDIFODevice(source, QString());
    ASSERT_TRUE(data);
    const auto dvd = KWDVDNode::dvdNodeWithDataSourceInfo(*data, ZQDVDSourceInfo::sourceInfoWithPath(source));
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    ASSERT_EQ(dvd->titles().size(), 3);
    for (const std::shared_ptr<KWDVDTitle> &title : dvd->titles())
        title->setIsSelected(true);
    const auto profile = makeManagerProfile(QStringLiteral("DVD_Backup_To_ISO"), kKWISOBackupProfileID);
    profile->setFileNameSuffix(QStringLiteral("iso"));
    profile->setFileFormat(QStringLiteral("iso"));
    dvd->setProfile(profile);
    m_controller->mediaFiles() = {dvd};

    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(m_ends, QList<int>{0}) << logText().toStdString();
    const QStringList images = outputs(QStringLiteral("*.iso"));
    ASSERT_EQ(images.size(), 1);
    const std::optional<QVariantMap> copy = ZQDVDUtilities::readDVDIFODevice(m_output + QLatin1Char('/') + images.first(), QString());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->value(kKWDVDListOfTitlesKey).value<KWDVDTitleList>().size(), 3);
    EXPECT_EQ(m_controller->progressController()->state_remain()->text(), QStringLiteral("3 / 3 Converting"));
}

TEST_F(ZQConvertRunGuiTest, WhenDoneOptionsPowerOffAfterSavingAndOpenTheFolder)
{
    const auto item = fileItem(copyOfSmall(makeTempDir(), QStringLiteral("done.mp4")));
    ASSERT_TRUE(item);
    m_controller->mediaFiles() = {item};
    const std::shared_ptr<KWSetting> settings = KWSetting::shareSetting();
    settings->appSetting()->setIsShutdowWhenDone(true);
    settings->appSetting()->setIsOpenFolderWhenDone(true);
    settings->appSetting()->setIsAdd2iTunesLib(true);

    ASSERT_TRUE(runToEnd());
    settings->appSetting()->setIsShutdowWhenDone(false);
    settings->appSetting()->setIsOpenFolderWhenDone(false);
    settings->appSetting()->setIsAdd2iTunesLib(false);
    const QStringList calls = m_fake->calls();
    EXPECT_TRUE(calls.contains(QStringLiteral("musicLibrary ") + m_output + QStringLiteral("/done.mp4"))) << calls.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(calls.contains(QStringLiteral("powerOff")));
    EXPECT_TRUE(calls.contains(QStringLiteral("openPath ") + m_output)) << calls.join(QLatin1Char(';')).toStdString();
    // The settings were written before the power-off request.
    KWSetting::discardSharedSettingForTesting();
    EXPECT_TRUE(KWSetting::shareSetting()->appSetting()->isShutdowWhenDone());
    KWSetting::shareSetting()->appSetting()->setIsShutdowWhenDone(false);
    KWSetting::shareSetting()->save();
    setManagerSettings(m_output);
}

TEST_F(ZQConvertRunGuiTest, QuitDuringARunEndsCleanly)
{
    const auto item = fileItem(longConversionSource());
    ASSERT_TRUE(item);
    m_controller->mediaFiles() = {item};
    m_controller->startConvertProgressView();
    ZQProgressController *sheet = m_controller->progressController();
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->stopButton()->isEnabled(); }, kRunHangGuardMs));
    QList<pid_t> engines;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        engines = childrenOf(::getpid(), "ffmpeg");
        return sheet->curProgress()->value() > 0 && engines.size() == 1;
    }, kRunHangGuardMs));

    // The quit returns once the engine has ended; one that does not return within the hang guard
    // has the processes below the test killed, and fails.
    std::atomic<bool> returned{false};
    std::atomic<bool> guardStruck{false};
    std::thread guard([&] {
        const auto start = TestClock::now();
        while (!returned) {
            if (msSince(start) > kStopHangGuardMs) {
                guardStruck = true;
                killDescendants();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    m_controller->onApplicationWillTerminate();
    m_controller.reset();
    returned = true;
    guard.join();
    EXPECT_FALSE(guardStruck) << "the quit did not end the engine";
    EXPECT_FALSE(processAlive(engines.first()));
}

// The remaining time of a merged group works from the group's own percent, from the group's
// first progress on (not from the engine's start-up before it) and weighted towards its recent
// speed: read from the sheet at every change, between 20 % and 90 % it stays within a quarter
// of the time the group really took to finish. The members go at different speeds and the
// engine starts up slowly for the first one; each is written in steps by a stand-in for ffmpeg
// against a clock that the steps move on, so the run's speed, and with it the time left, does
// not follow the machine's load. A single file run afterwards shows nothing, not the group's
// last estimate, until it has one of its own.
TEST_F(ZQConvertRunGuiTest, RemainingTimeOfAMergedGroupFollowsTheGroupsRealRemainingTime)
{
    // Six members of 40 s each, written in 6 s and 9 s by turns; 4 s of start-up before the
    // first, 1 s before each of the others.
    constexpr int kClipSeconds = 40;
    const QStringList names{QStringLiteral("one.mp4"), QStringLiteral("two.mp4"), QStringLiteral("three.mp4"),
                            QStringLiteral("four.mp4"), QStringLiteral("five.mp4"), QStringLiteral("six.mp4")};
    QList<EncodePace> paces;
    for (int i = 0; i < names.size(); ++i)
        paces.append({names.at(i), i == 0 ? 4000 : 1000, i % 2 == 0 ? 6 : 9});
    SteppedEncodes encodes(kClipSeconds, paces);
    ASSERT_FALSE(encodes.program().isEmpty());
    auto stepped = std::make_unique<EnvironmentOverride>(kKWFFmpegEnvironmentVariable, QFile::encodeName(encodes.program()));
    const QString sources = makeTempDir();
    const QString clip = fortySecondClip();
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the 40 s clip";
    const auto profile = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                            + QStringLiteral("/Video_MP4_H264_Profile.plist"));
    ASSERT_TRUE(profile && profile->argvAssembler() == kH264Builder);
    QList<std::shared_ptr<KWFileNode>> members;
    for (const QString &name : names) {
        const QString path = sources + QLatin1Char('/') + name;
        ASSERT_TRUE(QFile::copy(clip, path));
        auto item = KWFileNode::fileNodeWithFile(path);
        ASSERT_TRUE(item);
        item->setProfile(profile);
        members.append(item);
    }
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
    ASSERT_TRUE(group);
    group->setProfile(profile);

    const auto atZeroShowNothing = [](const QList<Reading> &readings) {
        ASSERT_FALSE(readings.isEmpty());
        EXPECT_EQ(readings.first().remaining, QString());
        for (const Reading &reading : readings) {
            if (reading.percent == ZQProgressController::percentText(0)) {
                EXPECT_EQ(reading.remaining, QString()) << "an estimate at 0 % at " << reading.atMs << " ms";
            }
        }
    };

    m_controller->mediaFiles() = {group};
    QList<Reading> readings;
    // Each report the engine has taken in is read by the sheet at once, at the clock of its step.
    const qint64 endMs = watchRun(&readings, [&encodes] { return encodes.now(); }, false, [&] {
        encodes.serve([this] { m_controller->progressController()->updateInfomation(); });
    });
    stepped.reset();
    ASSERT_GT(endMs, 0);
    ASSERT_EQ(m_ends, QList<int>{0}) << logText().toStdString();
    double seconds = 0;
    EXPECT_TRUE(isPlayableH264(group->outputName(), &seconds));
    EXPECT_NEAR(seconds, 6.0 * kClipSeconds, 1.0);
    atZeroShowNothing(readings);
    // From 98 % on the parts are written and only their join and the checks of the output are
    // left, which the percentage does not measure: the real remaining time is the time until
    // the parts were written.
    const qint64 partsEndMs = partsWrittenMs(readings, endMs);

    int compared = 0;
    QStringList table;
    for (const Reading &reading : std::as_const(readings)) {
        const int estimate = secondsOf(reading.remaining);
        const int percent = percentOf(reading.percent);
        const double real = (partsEndMs - reading.atMs) / 1000.0;
        table.append(QStringLiteral("%1 ms %2: %3 s shown, %4 s left").arg(reading.atMs).arg(percent).arg(estimate).arg(real));
        if (percent < 20 || percent > 90 || reading.atMs >= partsEndMs)
            continue;
        EXPECT_GE(estimate, 0) << "no estimate at " << reading.atMs << " ms, " << reading.percent.toStdString();
        // The sheet shows whole seconds: a second of grace beside the quarter.
        EXPECT_NEAR(estimate, real, real / 4 + 1.0) << "at " << reading.atMs << " ms of " << partsEndMs << " ms, "
                                                    << reading.percent.toStdString();
        ++compared;
    }
    EXPECT_GE(compared, 20) << "run of " << endMs << " ms";
    if (HasFailure())
        ADD_FAILURE() << "readings:\n" << table.join(QLatin1Char('\n')).toStdString();

    // A single file: no reading shows the group's estimate before the file has one.
    const auto single = fileItem(copyOfSmall(sources, QStringLiteral("single.mp4")));
    ASSERT_TRUE(single);
    m_controller->mediaFiles() = {single};
    readings.clear();
    ASSERT_GT(watchRun(&readings, [] { return QDateTime::currentMSecsSinceEpoch(); }), 0);
    atZeroShowNothing(readings);
}

// The processor time that the encoders of this process (its ffmpeg runs that report their
// progress) have used since the clock was made, in milliseconds from a start of 1000 s (the sheet
// reads a time of 0 as none): what each has used as last seen, alive or a zombie not yet waited
// for. It moves with the work the encoders do, not with the load beside them. Any thread may read
// it; it never goes back.
class EncoderClock {
public:
    qint64 now()
    {
        std::lock_guard lock(m_mutex);
        for (const pid_t pid : childrenOf(::getpid(), "ffmpeg")) {
            if (!m_used.contains(pid) && !readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("-progress"))
                continue;
            m_used[pid] = std::max(m_used.value(pid), processMs(pid));
        }
        qint64 used = 0;
        for (const qint64 ms : std::as_const(m_used))
            used += ms;
        m_lastMs = std::max(m_lastMs, 1'000'000 + used);
        return m_lastMs;
    }

private:
    // The user and system time of a process (a zombie keeps its own until it is waited for).
    static qint64 processMs(pid_t pid)
    {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0;
        // Fields 14 and 15 of the line, the 12th and 13th after the name.
        return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
    }

    std::mutex m_mutex;
    QHash<pid_t, qint64> m_used;
    qint64 m_lastMs = 1'000'000;
};

// A real merge of clips of unlike lengths and sizes, each encoded by x264 with the shipped MP4
// profile: each part's share of the percent follows the processor time its encoder used (so the
// remaining time, which the percent's speed gives, holds over the whole group on a machine of
// steady speed), and the sheet shows an estimate throughout, also where one member hands over to
// the next. Equal shares for the parts fail: the longest, largest part comes last.
TEST_F(ZQConvertRunGuiTest, PartsOfARealMergeOfUnlikeClipsShareThePercentByTheirEncodersProcessorTime)
{
    struct Member {
        int width, height, seconds;
    };
    // Written into the largest frame, 640x360. Each part is long enough to be read many times
    // over, also where the window is slow to take its readings (a loaded machine, a sanitizer
    // build): a part's share runs from its first reading.
    const Member kMembers[] = {{240, 136, 10}, {320, 180, 5}, {428, 240, 14}, {480, 270, 7}, {640, 360, 36}};
    const auto profile = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                            + QStringLiteral("/Video_MP4_H264_Profile.plist"));
    ASSERT_TRUE(profile);
    QList<std::shared_ptr<KWFileNode>> members;
    double seconds = 0;
    for (const Member &member : kMembers) {
        const QString clip = ordinaryClip(member.width, member.height, member.seconds);
        ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make a " << member.seconds << " s clip";
        auto item = KWFileNode::fileNodeWithFile(clip);
        ASSERT_TRUE(item);
        item->setProfile(profile);
        members.append(item);
        seconds += member.seconds;
    }
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
    ASSERT_TRUE(group);
    group->setProfile(profile);
    m_controller->mediaFiles() = {group};

    EncoderClock clock;
    QList<Reading> readings;
    const qint64 endMs = watchRun(&readings, [&clock] { return clock.now(); }, true);
    ASSERT_GT(endMs, 0);
    ASSERT_EQ(m_ends, QList<int>{0}) << logText().toStdString();
    double written = 0;
    EXPECT_TRUE(isPlayableH264(group->outputName(), &written));
    EXPECT_NEAR(written, seconds, 1.0);
    // The parts are written when the percent reaches 98 %; the join and the checks after it are
    // not measured by the percent.
    const qint64 partsEndMs = partsWrittenMs(readings, endMs);
    QStringList table;
    for (const Reading &reading : std::as_const(readings)) {
        table.append(QStringLiteral("%1 ms %2: %3 s shown, %4 s left, %5")
                         .arg(reading.atMs)
                         .arg(percentOf(reading.percent))
                         .arg(secondsOf(reading.remaining))
                         .arg((partsEndMs - reading.atMs) / 1000.0)
                         .arg(QFileInfo(reading.member).fileName()));
    }

    // Each part's share of the parts' 98 %: from its first reading to the next part's (the last
    // to the parts' end), against its share of the processor time over the same readings.
    QList<qint64> startsMs;
    QList<int> startPercents;
    for (const std::shared_ptr<KWFileNode> &member : std::as_const(members)) {
        const auto first = std::find_if(readings.begin(), readings.end(),
                                        [&](const Reading &reading) { return reading.member == member->path(); });
        ASSERT_NE(first, readings.end()) << "no reading of " << member->path().toStdString();
        startsMs.append(first->atMs);
        startPercents.append(percentOf(first->percent));
    }
    startsMs.append(partsEndMs);
    startPercents.append(98);
    for (int part = 0; part < members.size(); ++part) {
        const double timeShare = 98.0 * double(startsMs[part + 1] - startsMs[part]) / double(partsEndMs - startsMs[0]);
        const int percentShare = startPercents[part + 1] - startPercents[part];
        // The encoder's start and flush, which weigh more in small frames than the percent gives
        // them, a reading's 50 ms and the whole percent: a third of the share, and two points.
        EXPECT_NEAR(percentShare, timeShare, timeShare / 3 + 2) << "part " << part + 1 << " of " << members.size();
    }

    // The percent never falls back, and from 20 % to 90 % the sheet shows an estimate (how near
    // it comes is for the group written in steps above: the small frames here make a part's
    // fixed cost a larger share of its processor time than the percent gives it, as the shares
    // allow).
    int compared = 0;
    int lastPercent = 0;
    for (const Reading &reading : std::as_const(readings)) {
        const int percent = percentOf(reading.percent);
        EXPECT_GE(percent, lastPercent) << "the percent fell back at " << reading.atMs << " ms";
        lastPercent = percent;
        if (percent < 20 || percent > 90 || reading.atMs >= partsEndMs)
            continue;
        ++compared;
        EXPECT_GE(secondsOf(reading.remaining), 0) << "no estimate at " << reading.atMs << " ms, " << percent << " %";
    }
    EXPECT_GE(compared, 10) << "run of " << endMs << " ms";
    if (HasFailure())
        ADD_FAILURE() << "readings:\n" << table.join(QLatin1Char('\n')).toStdString();
}

// Stop is offered while a slideshow's photos are drawn, and a click on it there ends the engine
// program and its ffmpeg and leaves no movie and no output; the run ends as stopped.
TEST_F(ZQConvertRunGuiTest, StopWhileTheSlideshowsPhotosAreDrawnLeavesNoEngineAndNoOutput)
{
    Drawing drawing;
    ASSERT_NO_FATAL_FAILURE(startDrawingASlideshow(drawing));
    ZQProgressController *sheet = drawing.sheet;
    ASSERT_TRUE(m_controller->isConverting());
    EXPECT_TRUE(sheet->photoEncodeView()->isVisible());
    ASSERT_TRUE(sheet->stopButton()->isEnabled());
    // The movie being drawn is no file of the output folder.
    EXPECT_EQ(QDir(m_output).entryList(QDir::Files | QDir::Hidden), QStringList());

    QTest::mouseClick(sheet->stopButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->state_remain_above_progress()->text(), QStringLiteral("Stopping..."));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, velmora::test::kStopHangGuardMs));
    expectStoppedLeavingNothing(drawing);
}

// A hang-up (the terminal that started the program was closed) while a slideshow's photos are
// drawn does what Stop does there: the engine program and its ffmpeg end, no movie and no output
// are left, the run ends as stopped, and the program quits once it has ended.
TEST_F(ZQConvertRunGuiTest, AHangUpWhileTheSlideshowsPhotosAreDrawnEndsAsStopDoesAndThenQuits)
{
    ZelkVideoConverterAppDelegate delegate;
    delegate.setAppController(m_controller.get());
    int terminations = 0;
    delegate.setTerminator([&terminations] { ++terminations; });
    delegate.quitOnSignals();
    Drawing drawing;
    ASSERT_NO_FATAL_FAILURE(startDrawingASlideshow(drawing));

    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&terminations] { return terminations > 0; }, velmora::test::kStopHangGuardMs));
    EXPECT_FALSE(m_controller->isConverting()) << "the program quits before the run has ended";
    expectStoppedLeavingNothing(drawing);
    EXPECT_TRUE(m_controller->convertRun().wasStopped());
    EXPECT_EQ(terminations, 1);
}

// Stop in a slideshow's final conversion once its output has appeared: the sheet names the
// slideshow as the source (not its intermediate movie, which never enters the output folder),
// and nothing stopped keeps the final name: what holds frames is set aside as incomplete, what
// holds none is removed. Once with the real ffmpeg, once with an ffmpeg that is killed while it
// finishes the output after the Stop (as the encoder's grace ends a long finish): an MP4 without
// its index, the 48-byte kind when no frame was written, which no player opens.
TEST_F(ZQConvertRunGuiTest, StopInASlideshowsConversionNamesTheSlideshowAndLeavesNoBrokenOutput)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    const QString killedWhileFinishing = makeTempDir() + QStringLiteral("/ffmpeg");
    writeFile(killedWhileFinishing, QStringLiteral("#!/bin/bash\n"
                                                   "real='%1'\n"
                                                   "case \" $* \" in\n"
                                                   "*\" -progress pipe:1 \"*) ;;\n"
                                                   "*) exec \"$real\" \"$@\" ;;\n"
                                                   "esac\n"
                                                   "\"$real\" \"$@\" &\n"
                                                   "encode=$!\n"
                                                   "trap 'kill -KILL $encode; wait $encode; exit 255' TERM INT\n"
                                                   "wait $encode\n")
                                        .arg(ffmpeg)
                                        .toUtf8());
    QFile::setPermissions(killedWhileFinishing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "ffmpeg killed while finishing" : "ffmpeg");
        std::optional<EnvironmentOverride> standIn;
        if (killed)
            standIn.emplace(kKWFFmpegEnvironmentVariable, QFile::encodeName(killedWhileFinishing));
        const auto show = longSlideshow(QStringLiteral("Summer Trip"));
        ASSERT_TRUE(show);
        m_controller->mediaFiles() = {show};
        m_ends.clear();

        m_controller->startConvertProgressView();
        ZQProgressController *sheet = m_controller->progressController();
        ASSERT_TRUE(sheet);
        // The conversion stage: the slideshow's output has appeared (under its incomplete name
        // while it is written) and Stop is offered.
        QString target;
        QString written;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            target = sheet->currentTargetName()->text();
            written = QFileInfo(target).completeBaseName() + QStringLiteral(".incomplete.") + QFileInfo(target).suffix();
            return sheet->videoConvertView()->isVisible() && sheet->stopButton()->isEnabled()
                   && target.endsWith(QLatin1String(".mp4")) && QFileInfo::exists(m_output + QLatin1Char('/') + written);
        }, kRunHangGuardMs)) << logText().toStdString();
        const QString source = sheet->currentTitle()->text();
        const QStringList during = QDir(m_output).entryList(QDir::Files | QDir::Hidden);
        QTest::mouseClick(sheet->stopButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_controller->isConverting(); }, kStopHangGuardMs));

        EXPECT_EQ(source, QStringLiteral("Summer Trip"));
        EXPECT_EQ(during, QStringList{written});
        EXPECT_EQ(m_ends, QList<int>{0});
        EXPECT_EQ(alert(), nullptr);
        EXPECT_FALSE(QFileInfo::exists(m_output + QLatin1Char('/') + target));
        // Whatever is left is a set-aside part that plays; with the killed ffmpeg nothing is.
        const QStringList left = QDir(m_output).entryList(QDir::Files | QDir::Hidden);
        if (killed) {
            EXPECT_EQ(left, QStringList()) << logText().toStdString();
        }
        for (const QString &name : left) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(name.startsWith(QLatin1String("Summer Trip.incomplete")));
            EXPECT_TRUE(isPlayableH264(m_output + QLatin1Char('/') + name));
            QFile::remove(m_output + QLatin1Char('/') + name);
        }
        // No intermediate and no header-only file anywhere in the private folder either.
        QDirIterator files(KWTemporaryFolder::processFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo file(files.next());
            EXPECT_FALSE(file.fileName().startsWith(QLatin1String("Zelk Converter"))) << file.filePath().toStdString();
            EXPECT_NE(file.size(), 48) << file.filePath().toStdString();
        }
    }
}

} // namespace
