#include "KWSlideshowRender.h"

#include "imageToVideo/ZQEffectManager.h"
#include "imageToVideo/ZQFilter.h"
#include "imageToVideo/ZQImageEngine.h"
#include "model/KWGraphicsSetting.h"
#include "platform/KWPropertyList.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>

#include <cmath>
#include <limits>

QSize KWParseSizeText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\{\s*([0-9.]+)\s*,\s*([0-9.]+)\s*\}$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return QSize();
    return QSize(int(std::lround(match.captured(1).toDouble())), int(std::lround(match.captured(2).toDouble())));
}

bool KWReadSlideshowJob(const QString &path, KWSlideshowJob *job, QString *error)
{
    const QVariant root = KWPropertyList::readFile(path, error);
    if (root.metaType().id() != QMetaType::QVariantMap) {
        if (error && error->isEmpty())
            *error = QStringLiteral("the job is not a dictionary");
        return false;
    }
    const QVariantMap map = root.toMap();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    job->shadingImage = map.value(kZQJobShadingImageKey).toString();
    job->blankImage = map.value(kZQJobBlankImageKey).toString();
    job->targetPath = map.value(kZQJobTargetPathKey).toString();
    if (job->targetPath.isEmpty())
        return fail(QStringLiteral("no target path"));
    bool ok = false;
    job->showDuration = map.value(kZQJobShowDurationKey).toDouble(&ok);
    if (!ok || !std::isfinite(job->showDuration) || job->showDuration < 0 || job->showDuration > kKWLongestPhotoInterval)
        return fail(QStringLiteral("bad show duration"));
    job->fps = map.value(kZQJobVideoFPSKey).toDouble(&ok);
    if (!ok || !std::isfinite(job->fps) || job->fps < 1 || job->fps > 240)
        return fail(QStringLiteral("bad frame rate"));
    job->size = KWParseSizeText(map.value(kZQJobVideoSizeKey).toString());
    if (job->size.width() < 2 || job->size.height() < 2 || job->size.width() > 8192 || job->size.height() > 8192)
        return fail(QStringLiteral("bad video size"));
    job->effectList.clear();
    for (const QVariant &entry : map.value(kZQJobEffectListKey).toList())
        job->effectList.append(entry.toInt());
    job->photos = map.value(kZQJobImageSquenesKey).toStringList();
    if (job->photos.isEmpty())
        return fail(QStringLiteral("no photos"));
    job->audio = map.value(kZQJobAudioListKey).toStringList();
    // Frames are counted in an int.
    const double frames = (job->showDuration + 1.0) * job->fps * double(job->photos.size());
    if (frames >= double(std::numeric_limits<int>::max()) / 2)
        return fail(QStringLiteral("the show is too long"));
    return true;
}

KWSlideshowPlan::KWSlideshowPlan(const KWSlideshowJob &job)
    : m_photos(int(job.photos.size()))
    , m_transitionFrames(std::max(1, int(std::lround(job.fps))))
{
    m_perPhoto = job.showDuration * job.fps + m_transitionFrames;
    for (int boundary = 0; boundary < m_photos; ++boundary) {
        int type = kZQEffectNone;
        if (!job.effectList.isEmpty())
            type = job.effectList.at(boundary % job.effectList.size());
        if (type == kZQEffectRandom)
            type = int(QRandomGenerator::global()->bounded(kZQEffectTypeCount));
        m_types.append(type);
    }
}

int KWSlideshowPlan::startOf(int photo) const
{
    return int(std::llround(double(photo) * m_perPhoto));
}

KWSlideshowFrame KWSlideshowPlan::frame(int index) const
{
    KWSlideshowFrame f;
    if (m_photos <= 0 || m_perPhoto <= 0)
        return f;
    int photo = std::clamp(int(index / m_perPhoto), 0, m_photos - 1);
    while (photo + 1 < m_photos && startOf(photo + 1) <= index)
        ++photo;
    while (photo > 0 && startOf(photo) > index)
        --photo;
    f.photo = photo;
    const int local = index - startOf(photo);
    const int showFrames = std::max(0, startOf(photo + 1) - startOf(photo) - m_transitionFrames);
    if (local >= showFrames) {
        const int k = local - showFrames;
        f.transition = true;
        f.type = boundaryType(photo);
        f.progress = float((k + 0.5) / m_transitionFrames);
    }
    return f;
}
