// The edit operations of a DVD item, all on the selected title: times are converted to and from
// fractions of the title's length, rectangles to and from fractions of the selected video
// track's picture, and the subtitle choice spans the disc's tracks, a "Forced Subtitle" entry
// after them and the external subtitle at the end.

#include "model/KWDVDNode.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <typeinfo>

namespace {

// numerator / denominator, or 0 when the denominator is 0 (or not a number).
float fractionOf(float numerator, float denominator)
{
    return denominator > 0 ? numerator / denominator : 0.0f;
}

KWFloatRect rectFraction(const KWFloatRect &rect, const QSizeF &size)
{
    const float width = float(size.width());
    const float height = float(size.height());
    return {fractionOf(rect.x, width), fractionOf(rect.y, height), fractionOf(rect.width, width),
            fractionOf(rect.height, height)};
}

KWFloatRect rectPixels(const KWFloatRect &fraction, const QSizeF &size)
{
    const float width = float(size.width());
    const float height = float(size.height());
    return {fraction.x * width, fraction.y * height, fraction.width * width, fraction.height * height};
}

bool isExternal(const std::shared_ptr<KWDVDTSubtitle> &track)
{
    return dynamic_cast<const KWDVDTExtSubtitle *>(track.get()) != nullptr;
}

} // namespace

KWDVDTitleSetting &KWDVDNode::editTarget() const
{
    if (const std::shared_ptr<KWDVDTitle> title = selectedTitle())
        return *title->setting();
    return *m_detachedSetting;
}

std::shared_ptr<KWDVDTVideo> KWDVDNode::selectedVideoTrack() const
{
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    return title ? title->selectedVideoTrack() : nullptr;
}

void KWDVDNode::resetGeneral()
{
    editTarget().resetGeneralEdit();
}

void KWDVDNode::resetTrim()
{
    editTarget().resetTrimEdit();
}

void KWDVDNode::resetCrop()
{
    editTarget().resetCropEdit();
}

std::shared_ptr<KWBaseEditSetting> KWDVDNode::editSetting() const
{
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    return title ? title->setting() : m_detachedSetting;
}

void KWDVDNode::setEditSetting(const std::shared_ptr<KWBaseEditSetting> &setting)
{
    if (const std::shared_ptr<KWDVDTitle> title = selectedTitle())
        title->setSetting(setting);
}

// ---- Trim ----

unsigned KWDVDNode::trimStartTime() const
{
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    return title ? editTarget().trimStartSeconds(title->length()) : 0;
}

void KWDVDNode::setTrimStartTime(int seconds)
{
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    const int length = title ? title->length() : 0;
    const bool inside = length > 0 && seconds >= 0 && seconds <= length;
    editTarget().setTrimStartPercent(inside ? float(seconds) / float(length) : 0.0f);
}

unsigned KWDVDNode::trimEndTime() const
{
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    return title ? editTarget().trimEndSeconds(title->length()) : 0;
}

void KWDVDNode::setTrimEndTime(unsigned seconds)
{
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    const int length = title ? title->length() : 0;
    const bool inside = length > 0 && seconds <= static_cast<unsigned>(length);
    editTarget().setTrimEndPercent(inside ? float(seconds) / float(length) : 1.0f);
}

// ---- Rectangles ----

KWFloatRect KWDVDNode::cropRect() const
{
    return rectPixels(editTarget().cropRectPercent(), resolutionOfSelectedVideoTrack());
}

void KWDVDNode::setCropRect(const KWFloatRect &rect)
{
    editTarget().setCropRectPercent(rectFraction(rect, resolutionOfSelectedVideoTrack()));
}

KWFloatRect KWDVDNode::watermarkRect() const
{
    return rectPixels(editTarget().watermarkRectPercent(), resolutionOfSelectedVideoTrack());
}

void KWDVDNode::setWatermarkRect(const KWFloatRect &rect)
{
    editTarget().setWatermarkRectPercent(rectFraction(rect, resolutionOfSelectedVideoTrack()));
}

// ---- Selected video track and title length ----

QSizeF KWDVDNode::resolutionOfSelectedVideoTrack() const
{
    const std::shared_ptr<KWDVDTVideo> track = selectedVideoTrack();
    return track ? track->videoResolution() : QSizeF(0, 0);
}

void KWDVDNode::setResolutionOfSelectedVideoTrack(const QSizeF &size)
{
    if (const std::shared_ptr<KWDVDTVideo> track = selectedVideoTrack())
        track->setVideoResolution(size);
}

QSizeF KWDVDNode::aspectOfSelectedVideoTrack() const
{
    const std::shared_ptr<KWDVDTVideo> track = selectedVideoTrack();
    return track ? track->videoAspect() : QSizeF(-1, -1);
}

int KWDVDNode::currentVideoTrackDuration() const
{
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    return title ? title->length() : 0;
}

void KWDVDNode::setCurrentVideoTrackDuration(int seconds)
{
    if (const std::shared_ptr<KWDVDTitle> title = selectedTitle())
        title->setLength(seconds);
}

// ---- Subtitles ----
//
// The editor shows the disc's subtitle tracks followed by a "Forced Subtitle" entry in one list,
// and the external subtitle (the title's last track, after the disc's) apart. A choice of an
// external track reads as external: its position lies past the disc's tracks, where the
// forced-subtitles entry of the list would otherwise take it.

int KWDVDNode::countOfDiscSubtitles() const
{
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    if (!title)
        return 0;
    return static_cast<int>(std::count_if(title->subtitleTracks().cbegin(), title->subtitleTracks().cend(),
                                          [](const auto &track) { return track && !isExternal(track); }));
}

int KWDVDNode::countOfInnerSubtitle() const
{
    const int disc = countOfDiscSubtitles();
    return disc > 0 ? disc + 1 : 0;
}

QStringList KWDVDNode::innerSubtitlesName() const
{
    QStringList names;
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    if (!title)
        return names;
    for (const std::shared_ptr<KWDVDTSubtitle> &track : title->subtitleTracks()) {
        if (!track || isExternal(track))
            continue;
        names << QCoreApplication::translate("KWDVDNode", "Track%1 [%2]")
                     .arg(names.size() + 1)
                     .arg(track->subtitleName());
    }
    if (!names.isEmpty())
        names << QCoreApplication::translate("KWDVDNode", "Forced Subtitle");
    return names;
}

int KWDVDNode::indexOfSubtitleType() const
{
    const int index = editTarget().subtitleIndex();
    if (index < 0)
        return countOfInnerSubtitle() == 0 ? 1 : 0;
    return index < countOfDiscSubtitles() ? 0 : 1;
}

int KWDVDNode::indexOfInnerSubtitle() const
{
    const int inner = countOfInnerSubtitle();
    if (inner > 0 && editTarget().forceSubOnly())
        return inner - 1;
    const int index = editTarget().subtitleIndex();
    return index >= 0 && index < countOfDiscSubtitles() ? index : 0;
}

void KWDVDNode::selectSubtitleAtIndexExtraSubtitle(unsigned index, bool extraSubtitle)
{
    KWDVDTitleSetting &setting = editTarget();
    if (!setting.subtitleEnable()) {
        setting.setSubtitleIndex(-1);
        return;
    }
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    const qsizetype count = title ? title->subtitleTracks().size() : 0;
    const int disc = countOfDiscSubtitles();
    setting.setForceSubOnly(false);
    qsizetype position = extraSubtitle ? count - 1 : qsizetype(index);
    // From the list of the disc's tracks, the entry after them asks for forced subtitles only.
    if (!extraSubtitle && disc > 0 && position >= disc)
        position = count;
    if (position >= 0 && position < count) {
        setting.setSubtitleIndex(static_cast<int>(position));
    } else {
        setting.setSubtitleIndex(-1);
        setting.setForceSubOnly(true);
    }
}

std::shared_ptr<KWDVDTExtSubtitle> KWDVDNode::externalSubtitle() const
{
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    if (!title || title->subtitleTracks().isEmpty() || !title->subtitleTracks().last())
        return nullptr;
    const std::shared_ptr<KWDVDTSubtitle> &last = title->subtitleTracks().last();
    return typeid(*last) == typeid(KWDVDTExtSubtitle) ? std::static_pointer_cast<KWDVDTExtSubtitle>(last) : nullptr;
}

void KWDVDNode::addExtraSubtitle(const QString &path)
{
    const std::shared_ptr<KWDVDTitle> title = selectedTitle();
    if (!title)
        return;
    const auto &tracks = title->subtitleTracks();
    if (!tracks.isEmpty() && tracks.last() && isExternal(tracks.last()))
        std::static_pointer_cast<KWDVDTExtSubtitle>(tracks.last())->setPath(path);
    else
        title->subtitleTracks().append(KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(path));
}

QString KWDVDNode::extraSubtitlePath() const
{
    const auto external = externalSubtitle();
    return external ? external->path() : QStringLiteral("");
}

void KWDVDNode::setExtraSubtitlePath(const QString &path)
{
    if (const auto external = externalSubtitle())
        external->setPath(path);
}

QString KWDVDNode::extraSubtitleCodePage() const
{
    const auto external = externalSubtitle();
    return external ? external->codePage() : KWDVDTExtSubtitle::extSubtitleDefaultCodepage();
}

void KWDVDNode::setExtraSubtitleCodePage(const QString &codePage)
{
    if (const auto external = externalSubtitle())
        external->setCodePage(codePage);
}

QString KWDVDNode::extraSubtitleLanguage() const
{
    const auto external = externalSubtitle();
    return external ? external->language() : KWDVDTExtSubtitle::extSubtitleLanguage();
}

void KWDVDNode::setExtraSubtitleLanguage(const QString &language)
{
    if (const auto external = externalSubtitle())
        external->setLanguage(language);
}

unsigned KWDVDNode::extraSubtitleFontSize() const
{
    const auto external = externalSubtitle();
    return external ? external->fontSize() : static_cast<unsigned>(KWDVDTExtSubtitle::extSubtitleDefaultFontSize());
}

void KWDVDNode::setExtraSubtitleFontSize(unsigned size)
{
    if (const auto external = externalSubtitle())
        external->setFontSize(size);
}
