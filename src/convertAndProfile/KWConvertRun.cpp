// The conversion run: the job loop that converts the items one after another, slideshow
// rendering, the progress dictionary, Stop, and the music-library hand-off.

#include "convertAndProfile/KWConvertRun.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/encoder/KWOutputStreams.h"
#include "imageToVideo/ZQImageEngine.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/KWGraphicsSetting.h"
#include "model/KWImageNode.h"
#include "model/KWMediaNodePredicates.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWTemporaryFolder.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <chrono>
#include <thread>

namespace {

constexpr auto kPauseBetweenItems = std::chrono::milliseconds(100);
constexpr auto kPauseAfterRendering = std::chrono::milliseconds(1100);
constexpr int kUnexpectedItemLine = 248;

int countOfWork(const ZQMediaList &items)
{
    int count = 0;
    for (const std::shared_ptr<ZQBasicMediaNode> &item : items) {
        if (const auto dvd = ZQNodeAs<KWDVDNode>(item)) {
            for (const std::shared_ptr<KWDVDTitle> &title : dvd->titles())
                count += title && title->isSelected();
        } else if (item) {
            ++count;
        }
    }
    return count;
}

void removeFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        QFile::remove(path);
}

// The photos of a slideshow in show order: each folder's photos, and photos listed directly.
QStringList photoListOf(const KWGraphicsNode &show)
{
    QStringList photos;
    for (const std::shared_ptr<KWImageNode> &entry : show.imageNodes()) {
        if (!entry)
            continue;
        if (entry->isFolder()) {
            for (const std::shared_ptr<KWImageNode> &photo : entry->imageNodes())
                if (photo)
                    photos.append(photo->path());
        } else {
            photos.append(entry->path());
        }
    }
    return photos;
}

bool isMusicLibraryFile(const QString &path)
{
    return (path.endsWith(QLatin1String("mp4")) || path.endsWith(QLatin1String("m4v"))) && QFileInfo::exists(path);
}

const char *kindName(ZQNodeKind kind)
{
    switch (kind) {
    case ZQNodeKind::Basic:
        return "ZQBasicMediaNode";
    case ZQNodeKind::File:
        return "KWFileNode";
    case ZQNodeKind::FileGroup:
        return "KWFileGroupNode";
    case ZQNodeKind::Slideshow:
        return "KWGraphicsNode";
    case ZQNodeKind::DVD:
        return "KWDVDNode";
    case ZQNodeKind::DVDTitle:
        return "KWDVDTitle";
    case ZQNodeKind::DVDGroupTitle:
        return "KWDVDGroupTitle";
    }
    return "unknown";
}

} // namespace

void KWConvertStateCallback(void *controller, int32_t state)
{
    if (controller)
        static_cast<KWConvertRun *>(controller)->convertStateChanged(state);
}

KWConvertRun::~KWConvertRun()
{
    endConvert();
}

void KWConvertRun::prepare()
{
    m_stopFlag = false;
}

QString KWConvertRun::runFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_runFolder;
}

QStringList KWConvertRun::outputs() const
{
    std::lock_guard lock(m_mutex);
    return m_outputs;
}

QStringList KWConvertRun::notes() const
{
    std::lock_guard lock(m_mutex);
    return m_notes;
}

QString KWConvertRun::failureReason() const
{
    std::lock_guard lock(m_mutex);
    return m_failureReason;
}

std::optional<KWOutputFolderProblem> KWConvertRun::outputFolderProblem() const
{
    std::lock_guard lock(m_mutex);
    return m_folderProblem;
}

void KWConvertRun::addOutput(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_outputs.append(path);
}

// ---- The job loop ----

void KWConvertRun::recordRecentProfile(const std::shared_ptr<KWProfile> &profile, int type)
{
    KWProfileManager::profileManager()->addRecentUseProfileType(profile, type);
}

void KWConvertRun::showConvertPageAndWait()
{
    if (m_observer && !m_observer->convertRunShowsConvertPage())
        m_observer->convertRunShowConvertPageAndWait();
}

void KWConvertRun::itemWillConvert(const KWConvertItemSnapshot &item)
{
    if (m_observer)
        m_observer->convertRunItemWillConvert(item);
}

// Tells the observer how the conversion ended; true unless it failed.
bool KWConvertRun::report(int result)
{
    if (result < 0)
        m_failed = true;
    if (m_observer)
        m_observer->convertRunItemFailed(result < 0);
    return result >= 0;
}

void KWConvertRun::convertVideos(const ZQMediaList &items)
{
    m_convertPhase = kZQConvertPhaseIdle;
    m_failed = false;
    m_stopped = false;
    {
        std::lock_guard lock(m_mutex);
        m_outputs.clear();
        m_notes.clear();
        m_folderProblem.reset();
        m_failureReason.clear();
    }
    // A reason left by a conversion outside a run is not this run's.
    KWVideoConverterTakeFailureReason();
    if (m_observer)
        m_observer->convertRunTotalCount(countOfWork(items));

    // The run's private folder holds merge parts, statistics and cover pictures until the end.
    const QString folder = KWTemporaryFolder::createRunFolder();
    if (folder.isEmpty())
        KWLog("Error: no private folder for the conversion run; using the process folder.");
    {
        std::lock_guard lock(m_mutex);
        m_runFolder = folder;
    }
    KWVideoConverterBeginRun(folder);
    KWVideoConverterTakeNotes();   // builders called outside a run leave theirs behind
    KWVideoConverterTakeOutputFolderProblem();

    for (const std::shared_ptr<ZQBasicMediaNode> &item : items) {
        if (m_stopFlag)
            break;
        if (!item)
            continue;
        const ZQNodeKind kind = item->nodeKind();
        if (kind == ZQNodeKind::Slideshow) {
            const auto show = ZQNodeAs<KWGraphicsNode>(item);
            if (!encodeGraphics2QuickTimeMovieEncode2VideoWithAVEncode(show, true))
                break;
            if (show->fileNode() && !m_stopFlag)
                addOutput(show->fileNode()->outputName());
        } else if (const auto file = ZQNodeAs<KWFileNode>(item)) {
            if (!KWHasNoProtectedVideoTrack(file.get()))
                continue;
            recordRecentProfile(file->profile(), kZQRecentVideoProfile);
            // The members' rendered movies are only inputs of the group's output: they go when
            // the group's conversion ends, whatever its result.
            QStringList renderedMovies;
            const auto group = ZQNodeAs<KWFileGroupNode>(item);
            if (group && !convertGrahphicNodeInGroupNode(group, &renderedMovies)) {
                removeFiles(renderedMovies);
                break;
            }
            m_convertPhase = kZQConvertPhaseConvertingFile;
            showConvertPageAndWait();
            itemWillConvert(KWConvertItemSnapshotOf(file.get(), 0));
            const int result = KWVideoConverterStart(file, 0, KWConvertStateCallback, this);
            removeFiles(renderedMovies);
            if (!report(result))
                break;
            if (result == kKWVideoConverterSucceeded)
                addOutput(file->outputName());
        } else if (kind == ZQNodeKind::DVD || kind == ZQNodeKind::DVDGroupTitle) {
            const auto dvd = ZQNodeAs<KWDVDNode>(item);
            recordRecentProfile(dvd->profile(), kZQRecentDVDProfile);
            m_convertPhase = kZQConvertPhaseConvertingDVD;
            bool failed = false;
            if (dvd->mergeIntoOne()) {
                const std::shared_ptr<KWDVDGroupTitle> merged = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(dvd);
                itemWillConvert(KWConvertItemSnapshotOf(merged.get(), -1));
                const int result = KWVideoConverterStart(merged, -1, KWConvertStateCallback, this);
                failed = !report(result);
                if (result == kKWVideoConverterSucceeded)
                    addOutput(merged->outputName());
            } else {
                const KWDVDTitleList titles = dvd->titles();
                for (int position = 0; position < titles.size() && !m_stopFlag; ++position) {
                    const std::shared_ptr<KWDVDTitle> &title = titles.at(position);
                    if (!title || !title->isSelected())
                        continue;
                    itemWillConvert(KWConvertItemSnapshotOf(dvd.get(), position));
                    const int result = KWVideoConverterStart(dvd, position, KWConvertStateCallback, this);
                    if (!report(result)) {
                        failed = true;
                        break;
                    }
                    if (result == kKWVideoConverterSucceeded)
                        addOutput(title->outputName());
                }
            }
            if (failed)
                break;
        } else {
            m_convertPhase = kZQConvertPhaseIdle;
            KWLog("Assertion failure in ZQAppController+Convert:%d: the kind of %s node type, it should NOT come here..",
                  kUnexpectedItemLine, kindName(kind));
        }
        std::this_thread::sleep_for(kPauseBetweenItems);
    }

    const bool stopped = m_stopFlag;
    m_stopped = stopped;
    const std::shared_ptr<KWAppSetting> app = KWSetting::shareSetting()->appSetting();
    if (!stopped && app && app->isAdd2iTunesLib())
        addToAppleiTunesThread(outputs());
    endConvert();
    const QStringList notes = KWVideoConverterTakeNotes();
    const std::optional<KWOutputFolderProblem> folderProblem = KWVideoConverterTakeOutputFolderProblem();
    const QString failureReason = KWVideoConverterTakeFailureReason();
    {
        std::lock_guard lock(m_mutex);
        m_notes = notes;
        // Only a failed run has a cause to name.
        if (m_failed) {
            m_folderProblem = folderProblem;
            m_failureReason = failureReason;
        }
    }
    KWVideoConverterEndRun();
    if (!folder.isEmpty())
        KWTemporaryFolder::removeFolder(folder);
    std::lock_guard lock(m_mutex);
    m_runFolder.clear();
}

bool KWConvertRun::encodeGraphics2QuickTimeMovieEncode2VideoWithAVEncode(const std::shared_ptr<KWGraphicsNode> &item,
                                                                         bool convert)
{
    m_convertPhase = kZQConvertPhaseRenderingSlideshow;
    if (m_stopFlag || !item)
        return false;
    if (m_observer && m_observer->convertRunShowsConvertPage())
        m_observer->convertRunShowPhotoPage();

    auto engine = std::make_shared<ZQImageEngine>();
    {
        std::lock_guard lock(m_mutex);
        m_currentEngine = engine;
    }
    // A Stop that came before the engine was reachable would otherwise be missed: the whole show
    // would be drawn.
    if (m_stopFlag)
        engine->stopEncoding();
    engine->setJobFolder(runFolder());
    engine->setShowDuration(item->setting()->interval());
    engine->setEffectList(item->setting()->transitions());
    engine->setDataSource(photoListOf(*item));
    engine->setAudioList(item->audioTracksPath());
    const std::shared_ptr<KWProfile> profile = item->profile();
    if (profile) {
        engine->setVideoFrameResolution(profile->videoResultion());
        engine->setFrameRate(static_cast<float>(profile->videoFrameRateIntegerValue()));
    }
    engine->beginEncoding();
    const QString movie = engine->finiallyVideoPath();
    {
        std::lock_guard lock(m_mutex);
        m_currentEngine.reset();
    }

    if (movie.isEmpty()) {
        // A rendering that gave nothing is a failed item unless the user stopped it.
        if (!m_stopFlag) {
            KWLog("The photo slideshow %@ gave no movie; the run ends.", item->path());
            report(kKWVideoConverterFailed);
        }
        return false;
    }
    std::this_thread::sleep_for(kPauseAfterRendering);
    if (m_stopFlag) {
        QFile::remove(movie);
        return false;
    }
    const std::shared_ptr<KWFileNode> file = item->convertGraphicsNodeToFileNode(movie);
    if (!convert)
        return true;
    if (!file) {
        report(kKWVideoConverterFailed);
        return false;
    }
    recordRecentProfile(file->profile(), kZQRecentVideoProfile);
    m_convertPhase = kZQConvertPhaseConvertingFile;
    showConvertPageAndWait();
    // The slideshow itself is converted (through its movie), so that the sheet names it, not the
    // intermediate movie.
    itemWillConvert(KWConvertItemSnapshotOf(item.get(), 0));
    const int result = KWVideoConverterStart(item, 0, KWConvertStateCallback, this);
    // The movie is in the run's folder and goes with it at the latest.
    // A stopped pass has already set its output aside (or removed it when it held no frame).
    QFile::remove(movie);
    return report(result);
}

bool KWConvertRun::convertGrahphicNodeInGroupNode(const std::shared_ptr<KWFileGroupNode> &group, QStringList *movies)
{
    for (const std::shared_ptr<ZQBasicMediaNode> &child : group->children()) {
        if (const auto show = ZQNodeAs<KWGraphicsNode>(child)) {
            // A rendering that ends false has left no movie behind.
            if (!encodeGraphics2QuickTimeMovieEncode2VideoWithAVEncode(show, false))
                return false;
            if (show->fileNode())
                movies->append(show->fileNode()->path());
        }
    }
    return true;
}

void KWConvertRun::addToAppleiTunesThread(const QStringList &outputPaths)
{
    QStringList files;
    for (const QString &path : outputPaths)
        if (isMusicLibraryFile(path))
            files.append(path);
    KWPlatformActions::shared().addToMusicLibrary(files);
}

// ---- Stop, progress and the end ----

void KWConvertRun::interruptConvert()
{
    m_stopFlag = true;
    // Also between items: the manager then stops the next item before it starts anything.
    KWVideoConverterInterrupt();
    std::lock_guard lock(m_mutex);
    if (m_currentEngine)
        m_currentEngine->stopEncoding();
}

std::optional<QVariantMap> KWConvertRun::updaterConvert()
{
    const int32_t phase = m_convertPhase;
    if (phase == kZQConvertPhaseConvertingFile || phase == kZQConvertPhaseConvertingDVD) {
        KWEncodeProgress progress{};
        KWVideoConverterUpdateProgress(&progress);
        QVariantMap info{{kZQEncodeCategoryKey, 2},
                         {kZQCurrentPercentKey, progress.current_percent},
                         {kZQCurrentFPSKey, progress.currentFPS},
                         {kZQFrameNumberKey, progress.frame_number},
                         {kZQConvertedTimeKey, progress.convertedTime}};
        const KWConvertItemSnapshot item = KWVideoConverterCurrentItem();
        if (item.isValid())
            info.insert(kZQCurrentItemKey, QVariant::fromValue(item));
        return info;
    }
    if (phase == kZQConvertPhaseRenderingSlideshow) {
        std::lock_guard lock(m_mutex);
        if (!m_currentEngine)
            return QVariantMap{{kZQEncodeCategoryKey, 0}, {kZQTotalFramesKey, 0.0}, {kZQCurrentFrameKey, 0.0}};
        return QVariantMap{{kZQEncodeCategoryKey, 0},
                           {kZQTotalFramesKey, static_cast<double>(m_currentEngine->totalFrames())},
                           {kZQCurrentFrameKey, static_cast<double>(m_currentEngine->currentFrame())},
                           {kZQCurrentImageKey, m_currentEngine->currentImagePath()}};
    }
    return std::nullopt;
}

void KWConvertRun::endConvert()
{
    m_stopFlag = false;
    m_convertPhase = kZQConvertPhaseIdle;
    std::lock_guard lock(m_mutex);
    if (m_currentEngine) {
        m_currentEngine->stopEncoding();
        m_currentEngine.reset();
    }
}

void KWConvertRun::convertStateChanged(int32_t state)
{
    if (m_observer)
        m_observer->convertRunStateChanged(state);
}
