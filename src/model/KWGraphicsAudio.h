#pragma once
// One background music track of a slideshow: its file and its length in whole seconds.

#include <QtCore/QString>

#include <memory>

class KWMediaInfoSource;

class KWGraphicsAudio {
public:
    // A track for the file with its length read through MediaInfo (0 when it cannot be read).
    static std::shared_ptr<KWGraphicsAudio> graphicsAudio(const QString &path);
    // Whole seconds of an opened source's general duration; 0 when it has none or it is damaged.
    static int audioDurationOfSource(const KWMediaInfoSource &source);

    QString audioPath() const { return m_audioPath; }
    void setAudioPath(const QString &v) { m_audioPath = v; }
    int audioDuration() const { return m_audioDuration; }
    void setAudioDuration(int v) { m_audioDuration = v; }

private:
    QString m_audioPath;
    int m_audioDuration = 0;
};
