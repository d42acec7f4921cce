// The slideshow engine against plain ffmpeg: a 10-photo 1280x720 24 fps slideshow (shown 1 s
// each, the 18 transition types in turn) rendered by the engine program, and ffmpeg encoding the
// same frames from PNG files the same way (libx264 at quality 18, yuv420p). Then one row per transition type:
// 10 photos with no still time, every frame a transition of that type. Prints the seconds and
// frames per second of each (the fastest of three runs taken in turn) and the ratio engine /
// ffmpeg (the slideshow's target is 1.35 or less; a report, not a gate).
//
// usage: bench_slideshow [types...]   (no types: the slideshow and every type)

#include "KWBenchSupport.h"

#include "imageToVideo/ZQEffectManager.h"
#include "imageToVideo/ZQEncoderUtility.h"
#include "imageToVideo/ZQImageEngine.h"
#include "platform/KWPropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdio>

using namespace velmora::bench;

namespace {

const QSize kSize(1280, 720);
constexpr int kFps = 24;
constexpr int kPhotos = 10;

QStringList makePhotos(const QString &folder)
{
    QStringList photos;
    for (int i = 0; i < kPhotos; ++i) {
        QImage image(1600, 1000 + 80 * (i % 3), QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient gradient(0, 0, image.width(), image.height());
        gradient.setColorAt(0, QColor::fromHsv(i * 36, 200, 230));
        gradient.setColorAt(1, QColor::fromHsv((i * 36 + 150) % 360, 180, 90));
        p.fillRect(image.rect(), gradient);
        p.setBrush(QColor::fromHsv((i * 36 + 60) % 360, 220, 250));
        p.drawEllipse(QPoint(400 + 60 * i, 500), 260, 200);
        p.end();
        const QString path = folder + QStringLiteral("/photo%1.jpg").arg(i);
        image.save(path, "JPG", 90);
        photos.append(path);
    }
    return photos;
}

QVariantMap job(const QStringList &photos, double showDuration, const QList<int> &types, const QString &target)
{
    QVariantList effects;
    for (const int type : types)
        effects.append(qint64(type));
    return {{kZQJobShadingImageKey, ZQEffectManager::shadingImagePath()},
            {kZQJobBlankImageKey, ZQEffectManager::blankImagePath()},
            {kZQJobTargetPathKey, target},
            {kZQJobShowDurationKey, showDuration},
            {kZQJobEffectListKey, effects},
            {kZQJobImageSquenesKey, photos},
            {kZQJobAudioListKey, QStringList()},
            {kZQJobVideoFPSKey, double(kFps)},
            {kZQJobVideoSizeKey, ZQImageEngine::sizeText(QSizeF(kSize))}};
}

// The frames the engine draws for the job, written as PNG files.
int writeFrames(const QStringList &photos, double showDuration, const QList<int> &types, const QString &folder)
{
    ZQEffectManager catalogue(ZQEffectManager::shadingImage());
    QList<QImage> fitted;
    for (const QString &photo : photos)
        fitted.append(ZQEncoderUtility::CIImageForContentOfFile(photo, QSizeF(kSize)));
    fitted.append(ZQEncoderUtility::CIImageForContentOfFile(ZQEffectManager::blankImagePath(), QSizeF(kSize)));
    const int still = int(showDuration * kFps);
    int n = 0;
    for (int i = 0; i < photos.size(); ++i) {
        for (int k = 0; k < still; ++k)
            ZQEncoderUtility::opaqueFrame(fitted.at(i)).save(folder + QStringLiteral("/%1.png").arg(n++, 5, 10, QLatin1Char('0')));
        const int type = types.at(i % types.size());
        for (int k = 0; k < kFps; ++k) {
            const QImage frame = catalogue.effectImageWithFromImage(fitted.at(i), fitted.at(i + 1), type, float((k + 0.5) / kFps));
            ZQEncoderUtility::opaqueFrame(frame).save(folder + QStringLiteral("/%1.png").arg(n++, 5, 10, QLatin1Char('0')));
        }
    }
    return n;
}

struct Row {
    double engine = 0;
    double ffmpeg = 0;
    int frames = 0;
};

// The engine and ffmpeg run in turn kRuns times and each keeps its fastest run: on a shared or
// virtual machine the speed of the cores drifts over seconds, and taking turns lets both sides
// meet the same moments.
constexpr int kRuns = 3;

Row measure(const QString &engineProgram, const QStringList &photos, double showDuration, const QList<int> &types,
            const QString &work)
{
    Row row;
    const QString jobPath = work + "/job.plist";
    KWPropertyList::writeFile(jobPath, job(photos, showDuration, types, work + "/engine.mov"), KWPropertyList::Format::Xml);
    const QString frames = work + "/frames";
    QDir(frames).removeRecursively();
    QDir().mkpath(frames);
    row.frames = writeFrames(photos, showDuration, types, frames);
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point engineStart = Clock::now();
        if (!runQuietly({QFile::encodeName(engineProgram), QFile::encodeName(jobPath)}))
            std::fprintf(stderr, "the engine failed\n");
        const double engine = secondsSince(engineStart);
        const Clock::time_point ffmpegStart = Clock::now();
        if (!runQuietly({"ffmpeg", "-nostdin", "-v", "error", "-y", "-framerate", "24", "-i",
                         QFile::encodeName(frames + "/%05d.png"), "-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p",
                         "-f", "mov", QFile::encodeName(work + "/ffmpeg.mov")}))
            std::fprintf(stderr, "ffmpeg failed\n");
        const double ffmpeg = secondsSince(ffmpegStart);
        row.engine = run == 0 ? engine : std::min(row.engine, engine);
        row.ffmpeg = run == 0 ? ffmpeg : std::min(row.ffmpeg, ffmpeg);
    }
    return row;
}

void print(const char *name, const Row &row)
{
    std::printf("%-24s %5d frames  engine %6.2f s (%6.1f fps)  ffmpeg from PNG %6.2f s (%6.1f fps)  ratio %.2f\n", name,
                row.frames, row.engine, row.frames / row.engine, row.ffmpeg, row.frames / row.ffmpeg,
                row.engine / row.ffmpeg);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qputenv("VELMORA_BUNDLE_PATH", VELMORA_BENCH_BUNDLE_DIR);
    const QString engine = QStringLiteral(VELMORA_BENCH_BUNDLE_DIR) + "/Contents/bin/QuorvaneAVEngine";
    QTemporaryDir work;
    const QStringList photos = makePhotos(work.path());
    QList<int> types;
    for (int i = 1; i < argc; ++i)
        types.append(QByteArray(argv[i]).toInt());
    if (types.isEmpty()) {
        QList<int> every;
        for (int type = 0; type < kZQEffectTypeCount; ++type)
            every.append(type);
        print("slideshow (1 s + 1 s)", measure(engine, photos, 1, every, work.path()));
        types = every;
    }
    for (const int type : types) {
        const QByteArray name = "type " + QByteArray::number(type) + " "
                                + ZQEffectManager::filterNameOfType(type).toLatin1();
        print(name.constData(), measure(engine, photos, 0, {type}, work.path()));
    }
    return 0;
}
