#include "model/KWTrack.h"

#include "model/KWLanguageHelpers.h"

#include <QtCore/QFileInfo>

std::shared_ptr<KWTExtAudio> KWTExtAudio::extAudioTrack(const QString &path)
{
    auto track = std::make_shared<KWTExtAudio>();
    track->setPath(path);
    track->setLanguage(QFileInfo(path).fileName());
    return track;
}

std::shared_ptr<KWTExtSubtitle> KWTExtSubtitle::extSubtitleTrack(const QString &path)
{
    auto track = std::make_shared<KWTExtSubtitle>();
    track->setPath(path);
    return track;
}

void KWTExtSubtitle::resetSubtitleTrackAtt()
{
    m_fontSize = static_cast<unsigned>(extSubtitleDefaultFontSize());
    m_codePage = extSubtitleDefaultCodepage();
}

void KWTExtSubtitle::setPath(const QString &path)
{
    m_path = path;
    const QString charset = KWDetectFileCharset(path);
    m_codePage = charset.isEmpty() ? QStringLiteral("UTF-8") : charset;
}
