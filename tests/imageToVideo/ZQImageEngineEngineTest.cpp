// Photo slideshows through the conversion run on the real engine program and ffmpeg: 18 photos
// in two folders with music and one transition type per boundary, checked frame by frame against
// the catalogue; a Stop while rendering (the intermediate kept private, the drawing and the
// engine's ffmpeg ended at once); what a stopped output must hold to be kept; a show without
// music; a missing engine program; and the driver against scripted engines (two messages in one
// read, what a failed run leaves).

#include "imageToVideo/ZQEffectManager.h"
#include "imageToVideo/ZQEncoderUtility.h"
#include "imageToVideo/ZQImageEngine.h"

#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/KWConvertRun.h"
#include "convertAndProfile/encoder/KWOutputStreams.h"
#include "model/KWFileGroupNode.h"
#include "model/KWGraphicsNode.h"
#include "model/KWGraphicsSetting.h"
#include "model/KWImageNode.h"
#include "platform/KWTemporaryFolder.h"

#include "SlideshowTestImages.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QProcess>

#include <cmath>
#include <csignal>
#include <future>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace velmora::test;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 24;

// 18 photos in two folders: colour quadrants, a portrait, a JPEG stored sideways with an EXIF
// orientation, a 1920 x 1080 PNG and a TIFF (made once per process).
QStringList photoFolders()
{
    static const QStringList folders = [] {
        const QString root = makeTempDir();
        const QStringList made = {root + "/first", root + "/second"};
        for (const QString &folder : made)
            QDir().mkpath(folder);
        for (int i = 0; i < 18; ++i) {
            const QString folder = made.at(i < 9 ? 0 : 1);
            const QString stem = folder + QStringLiteral("/photo%1").arg(i, 2, 10, QLatin1Char('0'));
            const QColor a = QColor::fromHsv((i * 40) % 360, 200, 230);
            const QColor b = QColor::fromHsv((i * 40 + 120) % 360, 160, 200);
            const QColor c = QColor::fromHsv((i * 40 + 200) % 360, 220, 120);
            if (i == 3) {
                quadrantImage(300, 480, a, b, c, Qt::white).save(stem + ".png");   // portrait
            } else if (i == 7) {
                // Stored 400 x 300, shown 300 x 400.
                writeExifJpeg(stem + ".jpg", quadrantImage(400, 300, a, b, c, Qt::black), 6);
            } else if (i == 10) {
                quadrantImage(1920, 1080, a, b, c, Qt::gray).save(stem + ".png");
            } else if (i == 14) {
                quadrantImage(640, 480, a, b, c, Qt::darkBlue).save(stem + ".tiff", "TIFF");
            } else {
                quadrantImage(480, 360, a, b, c, QColor::fromHsv((i * 40 + 300) % 360, 90, 250)).save(stem + ".png");
            }
        }
        return made;
    }();
    return folders;
}

// Music made by ffmpeg's sine source.
QString music(const QString &name, int seconds, int frequency)
{
    const QString path = makeTempDir() + QLatin1Char('/') + name;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds), "-c:a", "aac",
                            "-b:a", "64k", path});
    ffmpeg.waitForFinished(60000);
    EXPECT_EQ(ffmpeg.exitCode(), 0);
    return path;
}

std::shared_ptr<KWProfile> slideshowProfile()
{
    return makeProfile(h264ProfileDictionary({{"VideoResolution", defaultValueSetting("320x240")},
                                              {"VideoFrameRate", defaultValueSetting("24")},
                                              {"VideoAspect", defaultValueSetting("keep origin")},
                                              {"VideoQuality", QVariantMap{{"DefaultValue", "1500"}}}}));
}

std::shared_ptr<KWGraphicsNode> slideshow(const QStringList &folders, float interval, const QList<int> &transitions,
                                          const QStringList &musicFiles)
{
    auto item = KWGraphicsNode::graphicsNodeWithDirsStop(folders, nullptr);
    EXPECT_TRUE(item);
    if (!item)
        return item;
    item->setting()->setInterval(interval);
    item->setting()->setTransitions(transitions);
    QList<std::shared_ptr<KWGraphicsAudio>> tracks;
    for (const QString &path : musicFiles)
        tracks.append(KWGraphicsAudio::graphicsAudio(path));
    item->setAudioTracks(tracks);
    item->setProfile(slideshowProfile());
    return item;
}

QStringList photosInShowOrder(const KWGraphicsNode &item)
{
    QStringList photos;
    for (const auto &folder : item.imageNodes())
        for (const auto &photo : folder->imageNodes())
            photos.append(photo->path());
    return photos;
}

QString probe(const QString &path, const QStringList &what)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", QStringList{"-v", "error"} + what + QStringList{"-of", "default=nw=1", path});
    ffprobe.waitForFinished(30000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput());
}

// The decoded frames of the numbers asked, in order, as 32-bit BGRA pictures.
QList<QImage> decodeFrames(const QString &path, const QList<int> &numbers)
{
    QStringList terms;
    for (const int n : numbers)
        terms.append(QStringLiteral("eq(n\\,%1)").arg(n));
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-vf", "select='" + terms.join('+') + "'",
                            "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
    ffmpeg.waitForFinished(120000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    QList<QImage> frames;
    const qsizetype frameBytes = qsizetype(kWidth) * kHeight * 4;
    for (qsizetype at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        QImage frame(kWidth, kHeight, QImage::Format_RGB32);
        memcpy(frame.bits(), bytes.constData() + at, frameBytes);
        frames.append(frame);
    }
    return frames;
}

// PSNR of the luma (BT.601), as video frames are compared: the movie's 4:2:0 chroma cannot keep
// thin coloured swirls, whatever the encoder.
double psnr(const QImage &a, const QImage &b)
{
    auto luma = [](QRgb p) { return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p); };
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const double d = luma(a.pixel(x, y)) - luma(b.pixel(x, y));
            sum += d * d;
        }
    const double mse = sum / (double(a.width()) * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// An application folder whose engine program is a shell script.
QString bundleWithEngine(const QByteArray &script)
{
    const QString bundle = makeTempDir() + "/Velmora";
    const QString program = bundle + "/Contents/bin/QuorvaneAVEngine";
    writeFile(program, "#!/bin/sh\n"
                       "target=$(sed -n '/<key>targetPath</{n;s/.*<string>\\(.*\\)<\\/string>.*/\\1/p;}' \"$1\")\n"
                       + script);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bundle;
}

class ZQImageEngineEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        m_output = makeTempDir();
        setManagerSettings(m_output);
    }
    void TearDown() override { KWLogger::discardSharedLoggerForTesting(); }

    QStringList outputFiles() const { return QDir(m_output).entryList(QDir::Files | QDir::Hidden); }
    QStringList privateFiles() const
    {
        QStringList files;
        const QDir folder(KWTemporaryFolder::processFolder());
        // The process's own lock stays as long as the process runs.
        for (const QFileInfo &info : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.fileName() != QLatin1String("lock"))
                files.append(info.fileName());
        }
        return files;
    }

    QString m_output;
};

TEST_F(ZQImageEngineEngineTest, EighteenPhotosWithMusicMatchTheCatalogueFrameByFrame)
{
    QList<int> everyType;
    for (int type = 0; type < kZQEffectTypeCount; ++type)
        everyType.append(type);
    // 2 x 25 s of music, longer than the 36 s show: cut to the video.
    const auto item = slideshow(photoFolders(), 1, everyType, {music("a.m4a", 25, 440), music("b.m4a", 25, 660)});
    ASSERT_TRUE(item);
    const QStringList photos = photosInShowOrder(*item);
    ASSERT_EQ(photos.size(), 18);
    EXPECT_NEAR(item->videoDuration(), 36, 0.01);

    KWConvertRun run;
    run.prepare();
    run.convertVideos({item});
    ASSERT_FALSE(run.failed()) << logText().toStdString();
    ASSERT_EQ(run.outputs().size(), 1);
    const QString converted = run.outputs().first();
    // Only the converted file is left: the rendered movie is gone.
    EXPECT_EQ(outputFiles(), QStringList{QFileInfo(converted).fileName()});
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();

    const QString streams = probe(converted, {"-show_entries", "stream=codec_type,codec_name"});
    EXPECT_TRUE(streams.contains("codec_name=h264")) << streams.toStdString();
    EXPECT_TRUE(streams.contains("codec_name=aac")) << streams.toStdString();
    const double seconds = probe(converted, {"-show_entries", "format=duration"}).section('=', 1).toDouble();
    EXPECT_NEAR(seconds, 36, 1.0 / kFps + 0.03);   // the container may round the audio's end

    // Each photo: 24 frames shown, then 24 of the transition. Mid-photo frame i*48+12 is the
    // letterboxed photo; mid-transition frame i*48+36 is the catalogue's frame at 12.5/24.
    QList<int> numbers;
    for (int i = 0; i < 18; ++i)
        numbers << i * 48 + 12 << i * 48 + 36;
    const QList<QImage> frames = decodeFrames(converted, numbers);
    ASSERT_EQ(frames.size(), numbers.size());
    ZQEffectManager catalogue(ZQEffectManager::shadingImage());
    const QSizeF size(kWidth, kHeight);
    const QImage blank = ZQEncoderUtility::CGImageForContentOfFile(ZQEffectManager::blankImagePath(), size);
    ASSERT_FALSE(blank.isNull());
    QImage sheet(6 * kWidth / 2, 3 * kHeight / 2, QImage::Format_RGB32);
    QPainter contact(&sheet);
    double lowest = 99;
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(QStringLiteral("boundary %1 (%2)").arg(i).arg(photos.at(i)).toStdString());
        const QImage from = ZQEncoderUtility::CIImageForContentOfFile(photos.at(i), size);
        const QImage to = i + 1 < 18 ? ZQEncoderUtility::CIImageForContentOfFile(photos.at(i + 1), size) : blank;
        const double still = psnr(frames.at(2 * i), ZQEncoderUtility::opaqueFrame(from));
        EXPECT_GE(still, 30);
        const QImage expected = ZQEncoderUtility::opaqueFrame(catalogue.effectImageWithFromImage(from, to, i, 12.5f / 24));
        const double moving = psnr(frames.at(2 * i + 1), expected);
        EXPECT_GE(moving, 30);
        lowest = std::min({lowest, still, moving});
        contact.drawImage(QRect((i % 6) * kWidth / 2, (i / 6) * kHeight / 2, kWidth / 2, kHeight / 2), frames.at(2 * i + 1));
    }
    contact.end();
    std::printf("lowest luma PSNR of the 36 frames: %.1f dB\n", lowest);
    const QString screenshots = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!screenshots.isEmpty())
        sheet.save(screenshots + "/slideshow-transitions.png");
}

TEST_F(ZQImageEngineEngineTest, StopWhileRenderingEndsTheEngineAndFfmpegAndLeavesNothing)
{
    // 18 photos shown 20 s each: still rendering when the Stop comes.
    const auto item = slideshow(photoFolders(), 20, {9}, {});
    ASSERT_TRUE(item);
    KWConvertRun run;
    run.prepare();
    std::future<void> worker = std::async(std::launch::async, [&] { run.convertVideos({item}); });
    const bool rendering = waitFor([&] {
        const std::optional<QVariantMap> info = run.updaterConvert();
        return info && info->value(kZQCurrentFrameKey).toDouble() > 0;
    }, kRunHangGuardMs);
    const QList<pid_t> engines = childrenOf(::getpid(), "QuorvaneAVEngine");
    const QList<pid_t> encoders = engines.isEmpty() ? QList<pid_t>() : childrenOf(engines.first(), "ffmpeg");
    // The movie being drawn is an intermediate in the run's private folder, not in the output
    // folder.
    const QStringList inOutput = outputFiles();
    const QStringList intermediates = QDir(run.runFolder()).entryList({"Zelk Converter *.mov"}, QDir::Files);
    run.interruptConvert();
    // The run ends on the engine's exit; one still going after the hang guard has the processes
    // below the test killed, and fails.
    EXPECT_TRUE(endsAfterStop(worker)) << "the run went on after the Stop";
    ASSERT_TRUE(rendering) << logText().toStdString();
    EXPECT_TRUE(inOutput.isEmpty()) << inOutput.join(' ').toStdString();
    EXPECT_EQ(intermediates.size(), 1);
    ASSERT_EQ(engines.size(), 1);
    ASSERT_EQ(encoders.size(), 1);
    EXPECT_TRUE(waitFor([&] { return !processAlive(engines.first()) && !processAlive(encoders.first()); }, kStopHangGuardMs));
    EXPECT_TRUE(run.wasStopped());
    EXPECT_FALSE(run.failed());
    EXPECT_TRUE(run.outputs().isEmpty());
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(' ').toStdString();
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
}

// A stand-in ffmpeg for the engine that takes in the frames and, asked to stop, takes ten minutes
// to finish its movie, as a real ffmpeg takes seconds to encode the frames it holds when the
// frames are large.
QString slowFinishingFFmpeg()
{
    const QString script = makeTempDir() + "/ffmpeg";
    writeFile(script, "#!/bin/bash\n"
                      "cat >/dev/null <&0 &\n"
                      "trap 'kill $!; exec sleep 600' TERM\n"
                      "wait\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// Stop while the photos are drawn: the drawing ends within a frame or two of where it was at the
// Stop, and the engine ends its ffmpeg before it ends itself, without being killed: with
// the real ffmpeg, and with one that would take ten minutes to finish the movie, which nobody
// reads. The show is far from its end when the Stop comes.
TEST_F(ZQImageEngineEngineTest, StopEndsTheDrawingAtOnceAndTheEnginesFfmpegWithIt)
{
    QStringList photos;
    for (const QString &folder : photoFolders())
        for (const QFileInfo &photo : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
            photos.append(photo.absoluteFilePath());
    for (const bool slowFinish : {false, true}) {
        SCOPED_TRACE(slowFinish ? "ffmpeg slow to finish" : "ffmpeg");
        std::optional<EnvironmentOverride> standIn;
        if (slowFinish)
            standIn.emplace("VELMORA_FFMPEG", slowFinishingFFmpeg().toUtf8());
        const QString folder = makeTempDir();
        ZQImageEngine engine;
        engine.setJobFolder(folder);
        engine.setShowDuration(20);
        engine.setEffectList({9});
        engine.setDataSource(photos);
        engine.setVideoFrameResolution(QSizeF(kWidth, kHeight));
        engine.setFrameRate(kFps);
        std::thread worker([&] { engine.beginEncoding(); });
        const bool drawing = waitFor([&] { return engine.currentFrame() >= 10; }, kRunHangGuardMs);
        const QList<pid_t> engines = childrenOf(::getpid(), "QuorvaneAVEngine");
        const QList<pid_t> encoders = engines.isEmpty() ? QList<pid_t>() : childrenOf(engines.first(), "ffmpeg");
        // The progress shown trails the drawing by the frames still in the pipe, more of them on
        // a busy machine: the frames drawn in the half second before the Stop are the allowance
        // for that, far fewer than a drawing that went on after the Stop would add.
        const unsigned halfASecondBefore = engine.currentFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const unsigned atStop = engine.currentFrame();
        const unsigned inTheLastHalfSecond = atStop - halfASecondBefore;
        engine.stopEncoding();
        worker.join();
        // The engine has ended: its ffmpeg is gone already, not left to finish on its own.
        const bool encoderLeft = encoders.size() == 1 && processAlive(encoders.first());
        if (encoderLeft)
            ::kill(encoders.first(), SIGKILL);
        ASSERT_TRUE(drawing) << logText().toStdString();
        ASSERT_EQ(encoders.size(), 1);
        EXPECT_FALSE(encoderLeft);
        EXPECT_FALSE(logText().contains("did not end when asked to stop")) << logText().toStdString();
        EXPECT_LT(atStop, engine.totalFrames() / 4);
        EXPECT_LE(engine.currentFrame(), atStop + 2 + inTheLastHalfSecond)
            << "of " << engine.totalFrames() << ", " << inTheLastHalfSecond << " in the half second before the Stop";
        EXPECT_TRUE(engine.finiallyVideoPath().isEmpty());
        EXPECT_TRUE(QDir(folder).isEmpty()) << QDir(folder).entryList(QDir::Files).join(' ').toStdString();
        EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(' ').toStdString();
    }
}

// What a stopped slideshow's output must hold to be kept (set aside) rather than removed: a
// frame that decodes. An MP4 cut off before its index (the 48 bytes of its head, or half of it)
// opens in no player, nor does one that ffmpeg closed before any frame. Files that open and list
// their streams but hold no frame must be found by decoding: an AVI cut where its frames begin
// (after "movi") and a Matroska file of its headers only (cut at its first cluster's ID).
TEST_F(ZQImageEngineEngineTest, OnlyAnOutputWithADecodableFrameCountsAsHoldingOne)
{
    const QString folder = makeTempDir();
    const QString whole = fixturePath("media/small.mp4");
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    writeFile(folder + "/head.mp4", bytes.left(48));
    writeFile(folder + "/half.mp4", bytes.left(bytes.size() / 2));
    const auto make = [](const QStringList &arguments) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
        EXPECT_TRUE(ffmpeg.waitForFinished(60000));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    };
    make({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-frames:v", "0", "-c:v", "libx264", folder + "/none.mp4"});
    const QStringList twoSeconds{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                 "sine=duration=2"};
    make(twoSeconds + QStringList{"-c:v", "mpeg4", "-c:a", "mp3", folder + "/whole.avi"});
    make(twoSeconds + QStringList{"-c:v", "libx264", "-c:a", "aac", folder + "/whole.mkv"});
    const auto cutAfter = [&](const QString &from, const QString &to, const QByteArray &mark) {
        const QByteArray file = readFile(from);
        const qsizetype at = file.indexOf(mark);
        ASSERT_GT(at, 0) << from.toStdString();
        writeFile(to, file.left(at + mark.size()));
    };
    cutAfter(folder + "/whole.avi", folder + "/header.avi", "movi");
    cutAfter(folder + "/whole.mkv", folder + "/headers.mkv", QByteArray::fromHex("1F43B675"));
    const struct {
        QString path;
        bool opens;   // the demuxer reads its streams
        bool frame;
    } cases[] = {
        {whole, true, true},
        {folder + "/head.mp4", false, false},
        {folder + "/half.mp4", false, false},
        {folder + "/none.mp4", true, false},
        {folder + "/whole.avi", true, true},
        {folder + "/header.avi", true, false},
        {folder + "/whole.mkv", true, true},
        {folder + "/headers.mkv", true, false},
        {music("sound.m4a", 2, 440), true, true},
        {folder + "/missing.mp4", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::optional<QList<KWOutputStream>> streams = KWReadOutputStreams(c.path);
        EXPECT_EQ(streams.has_value(), c.opens);
        if (c.opens && c.path != folder + "/none.mp4") {
            EXPECT_FALSE(streams->isEmpty()) << "it lists its streams";
        }
        EXPECT_EQ(KWOutputHasDecodableFrame(c.path), c.frame);
    }
    EXPECT_EQ(QFileInfo(folder + "/head.mp4").size(), 48);
    EXPECT_TRUE(QFileInfo::exists(folder + "/none.mp4"));
}

TEST_F(ZQImageEngineEngineTest, ShowWithoutMusicHasNoAudioAndAMissingEngineFailsTheItem)
{
    const QString folder = makeTempDir() + "/two";
    QDir().mkpath(folder);
    quadrantImage(320, 240, Qt::red, Qt::green, Qt::blue, Qt::white).save(folder + "/a.png");
    quadrantImage(320, 240, Qt::cyan, Qt::magenta, Qt::yellow, Qt::black).save(folder + "/b.png");
    {
        const auto item = slideshow({folder}, 1, {11}, {});
        ASSERT_TRUE(item);
        KWConvertRun run;
        run.prepare();
        run.convertVideos({item});
        ASSERT_FALSE(run.failed()) << logText().toStdString();
        ASSERT_EQ(run.outputs().size(), 1);
        const QString streams = probe(run.outputs().first(), {"-show_entries", "stream=codec_type"});
        EXPECT_TRUE(streams.contains("codec_type=video"));
        EXPECT_FALSE(streams.contains("codec_type=audio")) << streams.toStdString();
        QFile::remove(run.outputs().first());
    }
    // An application folder without the engine program: the item fails with its log line.
    const QString bundle = makeTempDir() + "/Velmora";
    QDir().mkpath(bundle + "/Contents/bin");
    EnvironmentOverride bundlePath("VELMORA_BUNDLE_PATH", bundle.toUtf8());
    const auto item = slideshow({folder}, 1, {11}, {});
    ASSERT_TRUE(item);
    KWConvertRun run;
    run.prepare();
    run.convertVideos({item});
    EXPECT_TRUE(run.failed());
    EXPECT_FALSE(run.wasStopped());
    EXPECT_TRUE(logText().contains("the slideshow engine program " + bundle + "/Contents/bin/QuorvaneAVEngine is missing"));
    EXPECT_TRUE(outputFiles().isEmpty());
}

TEST_F(ZQImageEngineEngineTest, DriverReadsLinesOfOneReadAndLeavesNothingBehind)
{
    const QString output = makeTempDir() + "/Trip: day 1";
    ASSERT_TRUE(QDir().mkpath(output));
    KWSetting::shareSetting()->appSetting()->setVideoOutputDirectory(output);
    const QString jobs = makeTempDir();
    struct Case {
        const char *name;
        QByteArray script;
        bool movie;
    };
    const Case cases[] = {
        // Both messages in one write; colons in the photo's and the movie's paths.
        {"success", "echo movie > \"$target\"; printf 'progress:2:2:/p/12:30.jpg\\nresult:0:%s\\n' \"$target\"", true},
        // A partial movie and no result: removed.
        {"no result", "echo partial > \"$target\"; exit 0", false},
        {"error result", "echo partial > \"$target\"; printf 'result:3:\\n'; exit 3", false},
        // A success line, then a crash: not a movie.
        {"crash", "echo movie > \"$target\"; printf 'result:0:%s\\n' \"$target\"; kill -SEGV $$", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentOverride bundlePath("VELMORA_BUNDLE_PATH", bundleWithEngine(c.script).toUtf8());
        ZQImageEngine engine;
        engine.setJobFolder(jobs);
        engine.setDataSource({"/p/12:30.jpg"});
        const QString target = engine.storage().value("targetPath").toString();
        engine.beginEncoding();
        if (c.movie) {
            EXPECT_EQ(engine.finiallyVideoPath(), target);
            EXPECT_EQ(engine.currentImagePath(), "/p/12:30.jpg");
            EXPECT_EQ(engine.currentFrame(), 2u);
            EXPECT_TRUE(QFileInfo::exists(target));
            QFile::remove(target);
        } else {
            EXPECT_TRUE(engine.finiallyVideoPath().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(target));
        }
        EXPECT_TRUE(QDir(output).isEmpty());
        // The job file is gone after the run.
        EXPECT_TRUE(QDir(jobs).isEmpty());
    }
}


// A photo of 8160 x 6120 (50 MP, over Qt's whole-image allocation limit) in one flat colour,
// made by ffmpeg with the given output options.
QString bigPhoto(const QString &path, const QColor &colour, const QStringList &options)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       QStringLiteral("color=c=%1:s=8160x6120").arg(colour.name().mid(1).prepend("0x")),
                                       "-frames:v", "1"}
                               + options + QStringList{path});
    ffmpeg.waitForFinished(120000);
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return path;
}

QColor meanColour(const QImage &image)
{
    qint64 r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    const qint64 n = qint64(image.width()) * image.height();
    return QColor(int(r / n), int(g / n), int(b / n));
}

// 50 MP photos: a JPEG (decoded scaled), and PNGs that the reader decodes whole before scaling
// (16 bits a channel, paletted), each over the reader's allocation limit when whole.
TEST_F(ZQImageEngineEngineTest, FiftyMegapixelPhotosAreRenderedAndAnUnreadableOneIsLogged)
{
    const QString folder = makeTempDir() + "/big";
    QDir().mkpath(folder);
    struct Case {
        const char *name;
        QStringList options;
        QColor colour;
    };
    const Case cases[] = {
        {"big.jpg", {"-q:v", "5"}, QColor(48, 128, 192)},
        {"big16.png", {"-pix_fmt", "rgb48be"}, QColor(200, 96, 32)},
        {"bigpal.png", {"-pix_fmt", "pal8"}, QColor(64, 176, 80)},
    };
    QStringList photos;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = bigPhoto(folder + "/" + c.name, c.colour, c.options);
        // Same 4:3 shape as the frame: it fills it, no bars.
        const QImage read = ZQEncoderUtility::CGImageForContentOfFile(path, QSizeF(kWidth, kHeight));
        EXPECT_EQ(read.size(), QSize(kWidth, kHeight));
        photos << path;
    }
    writeFile(folder + "/broken.jpg", "not a picture at all");
    photos << folder + "/broken.jpg";

    ZQImageEngine engine;
    engine.setShowDuration(1);
    engine.setEffectList({});
    engine.setDataSource(photos);
    engine.setVideoFrameResolution(QSizeF(kWidth, kHeight));
    engine.setFrameRate(kFps);
    engine.beginEncoding();
    const QString movie = engine.finiallyVideoPath();
    ASSERT_FALSE(movie.isEmpty()) << logText().toStdString();
    // Mid-photo frame of each (1 s shown, then a 1 s cut): the photos' colours, then black for
    // the unreadable one.
    QList<int> middles;
    for (int i = 0; i < photos.size(); ++i)
        middles << 48 * i + 12;
    const QList<QImage> frames = decodeFrames(movie, middles);
    ASSERT_EQ(frames.size(), photos.size());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QColor shown = meanColour(frames.at(i));
        EXPECT_NEAR(shown.red(), cases[i].colour.red(), 6);
        EXPECT_NEAR(shown.green(), cases[i].colour.green(), 6);
        EXPECT_NEAR(shown.blue(), cases[i].colour.blue(), 6);
    }
    EXPECT_LT(meanColour(frames.last()).value(), 20);
    EXPECT_TRUE(logText().contains("The photo " + folder + "/broken.jpg cannot be read")) << logText().toStdString();
    QFile::remove(movie);
}

TEST_F(ZQImageEngineEngineTest, SlideshowInAGroupLeavesOnlyTheGroupsOutput)
{
    const QString folder = makeTempDir() + "/one";
    QDir().mkpath(folder);
    quadrantImage(320, 240, Qt::red, Qt::green, Qt::blue, Qt::white).save(folder + "/a.png");
    const auto first = slideshow({folder}, 1, {11}, {});
    const auto second = slideshow({folder}, 1, {11}, {});
    ASSERT_TRUE(first && second);
    const auto group = KWFileGroupNode::fileGroupNodeWithMediaNodes({first, second});
    ASSERT_TRUE(group);
    group->setProfile(slideshowProfile());

    KWConvertRun run;
    run.prepare();
    run.convertVideos({group});
    ASSERT_FALSE(run.failed()) << logText().toStdString();
    ASSERT_EQ(run.outputs().size(), 1);
    // The members' rendered movies are gone: only the group's output is left.
    EXPECT_EQ(outputFiles(), QStringList{QFileInfo(run.outputs().first()).fileName()});
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
}

TEST_F(ZQImageEngineEngineTest, DurationThatFitsTheMusicGivesAsMuchVideoAsAudio)
{
    // 20 s of music over 3 photos: 5.67 s each and three 1-second transitions.
    const auto item = slideshow({photoFolders().first()}, 2, {1}, {music("twenty.m4a", 20, 440)});
    ASSERT_TRUE(item);
    while (item->countOfPhotos() > 3)
        item->imageNodes().first()->imageNodes().removeLast();
    item->setting()->setInterval(item->bestDisplayDuration());
    EXPECT_NEAR(item->videoDuration(), 20.0, 0.001);

    KWConvertRun run;
    run.prepare();
    run.convertVideos({item});
    ASSERT_FALSE(run.failed()) << logText().toStdString();
    ASSERT_EQ(run.outputs().size(), 1);
    const QString lengths = probe(run.outputs().first(), {"-show_entries", "stream=codec_type,duration"});
    double video = 0, audio = 0;
    QString type;
    for (const QString &line : lengths.split('\n')) {
        if (line.startsWith("codec_type="))
            type = line.section('=', 1);
        else if (line.startsWith("duration="))
            (type == "video" ? video : audio) = line.section('=', 1).toDouble();
    }
    EXPECT_NEAR(video, 20.0, 1.0 / kFps + 0.01) << lengths.toStdString();
    EXPECT_NEAR(audio, 20.0, 0.1) << lengths.toStdString();
    QFile::remove(run.outputs().first());
}

TEST_F(ZQImageEngineEngineTest, SeventyMinutesOverOnePhotoIsAcceptedByTheEngine)
{
    const QString folder = makeTempDir() + "/single";
    QDir().mkpath(folder);
    quadrantImage(64, 48, Qt::red, Qt::green, Qt::blue, Qt::white).save(folder + "/a.png");
    const auto item = slideshow({folder}, 2, {}, {});
    ASSERT_TRUE(item);
    auto track = std::make_shared<KWGraphicsAudio>();
    track->setAudioDuration(70 * 60);
    item->audioTracks() = {track};
    const float interval = item->bestDisplayDuration();
    EXPECT_FLOAT_EQ(interval, 4199.0f);

    // Rendering starts (the job is not refused); stopped at its first frame.
    ZQImageEngine engine;
    engine.setShowDuration(interval);
    engine.setDataSource({folder + "/a.png"});
    engine.setVideoFrameResolution(QSizeF(64, 48));
    engine.setFrameRate(1);
    std::thread worker([&] { engine.beginEncoding(); });
    EXPECT_TRUE(waitFor([&] { return engine.currentFrame() > 0; }, 60000)) << logText().toStdString();
    EXPECT_EQ(engine.totalFrames(), 4200u);
    engine.stopEncoding();
    worker.join();
    EXPECT_FALSE(logText().contains("bad show duration"));
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(' ').toStdString();
}


} // namespace
