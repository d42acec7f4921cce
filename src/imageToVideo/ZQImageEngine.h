#pragma once
// The driver that renders a photo slideshow into a movie for the conversion run. The run gives
// it the slideshow's job (seconds per photo, transitions, photos, music, frame size and rate);
// beginEncoding() writes the job as a property list into a private folder, runs the engine
// program of the application folder (Contents/bin/QuorvaneAVEngine) with the job's path, reads
// its standard output as lines ("progress:total:current:photo" per frame, "result:code:movie" at
// the end) and returns when the program has ended. The run polls the progress once a second
// from the GUI thread and may stop the rendering from there.
//
// The movie is an intermediate that only the conversion reads: it goes to a free name in the
// private folder of the job (the conversion run's folder, removed with the run), never into the
// user's output folder. When the rendering ends without a successful result (a failure, a stop,
// a missing program) no movie path is given and whatever the engine left at that name is
// removed; the job file is always removed.

#include "platform/KWProcessRunner.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <atomic>
#include <mutex>

// Keys of the job file.
inline const QString kZQJobShadingImageKey = QStringLiteral("shadingImage");
inline const QString kZQJobBlankImageKey = QStringLiteral("blankImage");
inline const QString kZQJobTargetPathKey = QStringLiteral("targetPath");
inline const QString kZQJobShowDurationKey = QStringLiteral("showDuration");
inline const QString kZQJobEffectListKey = QStringLiteral("effectList");
inline const QString kZQJobImageSquenesKey = QStringLiteral("imageSquenes");
inline const QString kZQJobAudioListKey = QStringLiteral("audioList");
inline const QString kZQJobVideoFPSKey = QStringLiteral("videoFPS");
inline const QString kZQJobVideoSizeKey = QStringLiteral("videoSize");

// The name of the engine program in Contents/bin.
inline const QString kZQSlideshowEngineProgram = QStringLiteral("QuorvaneAVEngine");

// One line of the engine's output, understood.
struct ZQEngineMessage {
    enum Kind { Ignored, Progress, Result };
    Kind kind = Ignored;
    unsigned total = 0;     // Progress
    unsigned current = 0;   // Progress
    QString imagePath;      // Progress: the photo, colons and all
    int code = -1;          // Result: 0 for success
    QString moviePath;      // Result: the movie, colons and all
};

class ZQImageEngine {
public:
    ZQImageEngine() = default;
    ZQImageEngine(const ZQImageEngine &) = delete;
    ZQImageEngine &operator=(const ZQImageEngine &) = delete;

    // The job, made on first use with the shading and blank images and the movie's path (in the
    // job's private folder).
    QVariantMap storage();
    void setShowDuration(float seconds);
    void setEffectList(const QList<int> &transitions);
    void setDataSource(const QStringList &photoPaths);
    void setAudioList(const QStringList &musicPaths);
    void setVideoFrameResolution(const QSizeF &size);
    void setFrameRate(float framesPerSecond);
    // Where the job file and the movie go (the run's private folder); the process's private
    // folder if unset.
    void setJobFolder(const QString &folder);

    // Renders the job and returns when the engine has ended (blocks the calling thread).
    void beginEncoding();
    // One line of the engine's output (the line end, if any, is dropped).
    void onMPlayerOutputChanged(const QByteArray &line);
    // Any thread: ends a running rendering; a stop before beginEncoding() keeps it from starting.
    void stopEncoding();

    // The rendered movie; empty when none was made.
    QString finiallyVideoPath() const;
    // Progress, read from any thread while the rendering runs; the photo is a null string before
    // the first progress line.
    unsigned totalFrames() const { return m_totalFrames; }
    unsigned currentFrame() const { return m_currentFrame; }
    QString currentImagePath() const;

    // The engine program's full path.
    static QString execute_bin_path();
    // A line of the engine's output: "progress:" splits into at most 4 fields and "result:" into
    // at most 3, so that colons in the last field (a path) stay in it.
    static ZQEngineMessage parseEngineLine(const QByteArray &line);
    // "<folder>/Zelk Converter <yyyy-MM-dd at AM KK.mm.ss>.mov", or a free name beside it.
    static QString targetPathFor(const QString &folder, const QDateTime &moment);
    // The text form of a size: "{640, 480}".
    static QString sizeText(const QSizeF &size);

private:
    void setValue(const QString &key, const QVariant &value);
    // The job's folder; called with the mutex held.
    QString privateFolder() const;

    mutable std::mutex m_mutex;   // guards the job, its folder, the photo path and the movie path
    QVariantMap m_storage;
    QString m_jobFolder;
    QString m_currentImagePath;
    QString m_videoPath;
    std::atomic<unsigned> m_totalFrames{0};
    std::atomic<unsigned> m_currentFrame{0};
    std::atomic<bool> m_stopped{false};
    KWProcessRunner m_runner;
};
