#pragma once
// The conversion run: the job loop that converts a list of task-list items one after another
// through the conversion manager, renders photo slideshows first, and keeps the run's state (its
// phase, the stop flag, the slideshow engine rendering, the run's private folder, the outputs and
// whether an item failed). It needs no window: what it tells the progress sheet goes through a
// KWConvertRunObserver, and the sheet reads the progress dictionary and the item snapshot.
//
// Threads: convertVideos() runs on the caller's thread (the sheet's worker) and blocks until the
// run ends; interruptConvert() and updaterConvert() may be called from any other thread.

#include "convertAndProfile/KWConvertItemSnapshot.h"
#include "convertAndProfile/KWVideoConvertManager.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class KWFileGroupNode;
class KWFileNode;
class KWGraphicsNode;
class KWProfile;
class ZQBasicMediaNode;
class ZQImageEngine;

using ZQMediaList = QList<std::shared_ptr<ZQBasicMediaNode>>;

// Phases of a conversion run.
enum ZQConvertPhase : int32_t {
    kZQConvertPhaseIdle = 0,
    kZQConvertPhaseRenderingSlideshow = 1,
    kZQConvertPhaseConvertingFile = 2,
    kZQConvertPhaseConvertingDVD = 3,
};

// Keys of the progress dictionary that updaterConvert() gives the sheet.
inline const QString kZQEncodeCategoryKey = QStringLiteral("EncodeCategory");
inline const QString kZQCurrentPercentKey = QStringLiteral("current_percent");
inline const QString kZQCurrentFPSKey = QStringLiteral("currentFPS");
inline const QString kZQFrameNumberKey = QStringLiteral("frame_number");
inline const QString kZQConvertedTimeKey = QStringLiteral("convertedTime");
inline const QString kZQTotalFramesKey = QStringLiteral("totalFrames");
inline const QString kZQCurrentFrameKey = QStringLiteral("currentFrame");
inline const QString kZQCurrentImageKey = QStringLiteral("currentImage");
// While an item converts: the manager's snapshot of it (a KWConvertItemSnapshot).
inline const QString kZQCurrentItemKey = QStringLiteral("currentItem");

// Recent-profile list types.
inline constexpr int kZQRecentDVDProfile = 1;
inline constexpr int kZQRecentVideoProfile = 2;

// What a run tells whoever shows it, in the order it happens. Called on the run's thread (and
// convertRunStateChanged() on an encoder module's thread); every call has a default that does
// nothing.
class KWConvertRunObserver {
public:
    virtual ~KWConvertRunObserver() = default;
    // The number of conversions ahead (each selected DVD title counts, merged or not).
    virtual void convertRunTotalCount(int count) { (void)count; }
    // A conversion starts: what the sheet shows of it.
    virtual void convertRunItemWillConvert(const KWConvertItemSnapshot &item) { (void)item; }
    // After each conversion (and a slideshow that gave no movie): true when it failed.
    virtual void convertRunItemFailed(bool failed) { (void)failed; }
    // Whether the conversion page is shown; a conversion asks for it and waits until it is.
    virtual bool convertRunShowsConvertPage() { return true; }
    virtual void convertRunShowConvertPageAndWait() {}
    // A slideshow renders: the photo page, without waiting.
    virtual void convertRunShowPhotoPage() {}
    // An encoder module's event (kKWConvertPassStartedEvent: a pass started).
    virtual void convertRunStateChanged(int32_t state) { (void)state; }
};

class KWConvertRun {
public:
    explicit KWConvertRun(KWConvertRunObserver *observer = nullptr) : m_observer(observer) {}
    ~KWConvertRun();
    KWConvertRun(const KWConvertRun &) = delete;
    KWConvertRun &operator=(const KWConvertRun &) = delete;

    void setObserver(KWConvertRunObserver *observer) { m_observer = observer; }

    // A new run is about to start: a Stop left over from the last one is forgotten.
    void prepare();
    // The job loop over the items, on the caller's thread, until the last item, the first
    // failing item or a Stop.
    void convertVideos(const ZQMediaList &items);
    // Renders a slideshow into a movie, and with convert also converts the movie.
    bool encodeGraphics2QuickTimeMovieEncode2VideoWithAVEncode(const std::shared_ptr<KWGraphicsNode> &item, bool convert);
    // Renders every slideshow member of the group (without converting); each movie rendered is
    // appended to movies, so that the caller removes them once the group's conversion ends.
    bool convertGrahphicNodeInGroupNode(const std::shared_ptr<KWFileGroupNode> &group, QStringList *movies);
    // Hands the converted MP4 and M4V files that exist to the music library.
    static void addToAppleiTunesThread(const QStringList &outputPaths);
    // The Stop request (any thread).
    void interruptConvert();
    // The progress dictionary, or nothing while idle (any thread).
    std::optional<QVariantMap> updaterConvert();
    // Resets the phase, the stop flag and the slideshow engine.
    void endConvert();
    // A module's event, passed to the observer.
    void convertStateChanged(int32_t state);

    ZQConvertPhase convertPhase() const { return static_cast<ZQConvertPhase>(m_convertPhase.load()); }
    bool isStopRequested() const { return m_stopFlag; }
    // The run's private folder while convertVideos() runs, else empty.
    QString runFolder() const;
    // Of the last run (read once convertVideos() has returned): the outputs converted, in order;
    // whether an item failed; whether a Stop ended it.
    QStringList outputs() const;
    // What items were converted without (a subtitle that could not be read), for the user.
    QStringList notes() const;
    // The output folder that took no file when an item failed, with the reason.
    std::optional<KWOutputFolderProblem> outputFolderProblem() const;
    // Why the item failed, as its log line says; empty when the run did not fail or told none.
    QString failureReason() const;
    bool failed() const { return m_failed; }
    bool wasStopped() const { return m_stopped; }

private:
    void recordRecentProfile(const std::shared_ptr<KWProfile> &profile, int type);
    void showConvertPageAndWait();
    void itemWillConvert(const KWConvertItemSnapshot &item);
    bool report(int result);
    void addOutput(const QString &path);

    KWConvertRunObserver *m_observer = nullptr;
    // The phase and the stop flag are read by the run's thread and written by others; the
    // engine, the folder and the outputs are guarded by the mutex.
    std::atomic<int32_t> m_convertPhase{kZQConvertPhaseIdle};
    std::atomic<bool> m_stopFlag{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stopped{false};
    mutable std::mutex m_mutex;
    std::shared_ptr<ZQImageEngine> m_currentEngine;
    QString m_runFolder;
    QStringList m_outputs;
    QStringList m_notes;
    std::optional<KWOutputFolderProblem> m_folderProblem;
    QString m_failureReason;
};

// The run's state callback for KWVideoConverterStart: controller is the KWConvertRun.
void KWConvertStateCallback(void *controller, int32_t state);
