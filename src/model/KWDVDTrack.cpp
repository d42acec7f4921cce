#include "model/KWDVDTrack.h"

#include "Utilities/KWFormat.h"
#include "model/KWFileNode.h"
#include "model/KWLanguageHelpers.h"

namespace {

// Audio codec ranks of the default audio choice.
constexpr int kSurroundCodecPriority = 100;
constexpr int kMPEG2CodecPriority = 99;
constexpr int kMPEG1CodecPriority = 98;
constexpr int kLPCMCodecPriority = -1;
constexpr int kOtherCodecPriority = 0;

} // namespace

QString KWDVDTVideo::description() const
{
    return KWFormat("index:%d-->codec:%@", m_index, m_videoCodec);
}

int KWDVDTAudio::audioCodecPriority() const
{
    const QString codec = m_audioCodec.toUpper();
    if (codec.startsWith(QLatin1String("AC")) || codec.startsWith(QLatin1String("DT")))
        return kSurroundCodecPriority;
    if (codec == QLatin1String("MPEG2"))
        return kMPEG2CodecPriority;
    if (codec == QLatin1String("MPEG1"))
        return kMPEG1CodecPriority;
    if (codec == QLatin1String("LPCM"))
        return kLPCMCodecPriority;
    return kOtherCodecPriority;
}

QString KWDVDTAudio::description() const
{
    return KWFormat("%d: lang-->%@ ID-->%d", m_index, m_audioLang, m_audioID);
}

QString KWDVDTSubtitle::description() const
{
    return KWFormat("index:%d-->lang:%@", m_index, m_subtitleName);
}

std::shared_ptr<KWDVDTExtSubtitle> KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(const QString &path)
{
    auto track = std::make_shared<KWDVDTExtSubtitle>();
    track->setPath(path);
    return track;
}

void KWDVDTExtSubtitle::setPath(const QString &path)
{
    m_path = path;
    const QString charset = KWDetectFileCharset(path);
    m_codePage = charset.isEmpty() ? extSubtitleDefaultCodepage() : charset;
    setSubtitleName(KWFileBaseName(path));
}

void KWDVDTExtSubtitle::resetSubtitleTrackAtt()
{
    m_fontSize = static_cast<unsigned>(extSubtitleDefaultFontSize());
    m_language = extSubtitleLanguage();
    m_codePage = extSubtitleDefaultCodepage();
}

QString KWDVDTitleInfo::description() const
{
    return KWFormat("index:%d-->lang:%@", m_index, m_ifoName);
}
