#include "imageToVideo/ZQImageEngine.h"

#include "Utilities/KWLog.h"

void ZQImageEngine::setShowDuration(float seconds)
{
    m_showDuration = seconds;
}

void ZQImageEngine::setEffectList(const QList<int> &transitions)
{
    m_effectList = transitions;
}

void ZQImageEngine::setDataSource(const QStringList &photoPaths)
{
    m_dataSource = photoPaths;
}

void ZQImageEngine::setAudioList(const QStringList &musicPaths)
{
    m_audioList = musicPaths;
}

void ZQImageEngine::setVideoFrameResolution(const QSizeF &size)
{
    m_frameSize = size;
}

void ZQImageEngine::setFrameRate(float framesPerSecond)
{
    m_frameRate = framesPerSecond;
}

void ZQImageEngine::beginEncoding()
{
    m_totalFrames = 0;
    m_currentFrame = 0;
    if (m_stopped)
        return;
    KWLog("Photo slideshow rendering is not available in this build: %d photos not rendered.",
          static_cast<int>(m_dataSource.size()));
}

void ZQImageEngine::stopEncoding()
{
    m_stopped = true;
}

QString ZQImageEngine::finiallyVideoPath() const
{
    std::lock_guard lock(m_mutex);
    return m_videoPath;
}

QString ZQImageEngine::currentImagePath() const
{
    std::lock_guard lock(m_mutex);
    return m_currentImagePath;
}
