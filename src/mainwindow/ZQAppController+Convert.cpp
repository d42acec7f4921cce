// The conversion run of the main window controller: the job loop that converts the task list
// item by item on the progress sheet's worker thread, slideshow rendering, the progress
// dictionary, Stop, and the music-library hand-off.

#include "mainwindow/ZQAppController.h"

#include "Utilities/KWLog.h"
#include "mainwindow/ZQProgressController.h"
#include "mainwindow/ZQPromptController.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/ZQProfileParser.h"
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
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWTemporaryFolder.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <chrono>
#include <thread>
#include <typeinfo>

namespace {

constexpr auto kPauseBetweenItems = std::chrono::milliseconds(100);
constexpr auto kPauseAfterRendering = std::chrono::milliseconds(1100);
constexpr int kUnexpectedItemLine = 248;

int countOfWork(const ZQMediaList &items)
{
    int count = 0;
    for (const std::shared_ptr<ZQBasicMediaNode> &item : items) {
        if (const auto dvd = std::dynamic_pointer_cast<KWDVDNode>(item)) {
            for (const std::shared_ptr<KWDVDTitle> &title : dvd->titles())
                count += title && title->isSelected();
        } else if (item) {
            ++count;
        }
    }
    return count;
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

} // namespace

void KWConvertStateCallback(void *controller, int32_t state)
{
    if (controller)
        static_cast<ZQAppController *>(controller)->convertStateChanged(state);
}

// ---- Starting ----

void ZQAppController::startConvertProgressView()
{
    startConvert();
}

bool ZQAppController::isConverting() const
{
    return m_progressController && m_progressController->isRunning();
}

void ZQAppController::startConvert()
{
    if (!m_progressController)
        m_progressController = new ZQProgressController(this);
    if (m_progressController->isRunning())
        return;
    m_stopFlag = false;
    // The run converts the list as it is now; the list may change while it runs.
    const ZQMediaList snapshot = m_mediaFiles;
    m_progressController->showWithInWindow(
        m_mainWindow, [this, snapshot] { convertVideos(snapshot); }, [this] { return updaterConvert(); },
        [this] { interruptConvert(); }, kZQProgressVideoPage, this);
}

// ---- The job loop ----

void ZQAppController::recordRecentProfile(const std::shared_ptr<KWProfile> &profile, int type)
{
    KWProfileManager::profileManager()->addRecentUseProfileType(profile, type);
}

void ZQAppController::showConvertPageAndWait()
{
    if (m_progressController && !m_progressController->isShowConvertView())
        m_progressController->showConvertViewView();
}

void ZQAppController::convertVideos(const ZQMediaList &items)
{
    ZQProgressController *sheet = m_progressController;
    m_convertPhase = kZQConvertPhaseIdle;
    if (sheet)
        sheet->setTotalConvertCount(countOfWork(items));
    QStringList outputs;

    // The run's private folder holds merge parts, statistics and cover pictures until the end.
    const QString runFolder = KWTemporaryFolder::createRunFolder();
    if (runFolder.isEmpty())
        KWLog("Error: no private folder for the conversion run; using the process folder.");
    KWVideoConverterBeginRun(runFolder);

    const auto report = [&](int result) {
        if (sheet)
            sheet->setStartConvertFailed(result < 0);
        return result >= 0;
    };

    bool stopped = false;
    for (const std::shared_ptr<ZQBasicMediaNode> &item : items) {
        if (m_stopFlag) {
            stopped = true;
            break;
        }
        if (!item)
            continue;
        if (const auto show = std::dynamic_pointer_cast<KWGraphicsNode>(item)) {
            if (!encodeGraphics2QuickTimeMovieEncode2VideoWithAVEncode(show, true))
                break;
            if (show->fileNode())
                outputs.append(show->fileNode()->outputName());
        } else if (const auto file = std::dynamic_pointer_cast<KWFileNode>(item)) {
            if (!KWHasNoProtectedVideoTrack(file.get()))
                continue;
            recordRecentProfile(file->profile(), kZQRecentVideoProfile);
            if (const auto group = std::dynamic_pointer_cast<KWFileGroupNode>(file)) {
                if (!convertGrahphicNodeInGroupNode(group))
                    break;
            }
            m_convertPhase = kZQConvertPhaseConvertingFile;
            showConvertPageAndWait();
            if (sheet)
                sheet->setInfoWithNode(file);
            if (!report(KWVideoConverterStart(file, 0, KWConvertStateCallback, this)))
                break;
            outputs.append(file->outputName());
        } else if (const auto dvd = std::dynamic_pointer_cast<KWDVDNode>(item)) {
            recordRecentProfile(dvd->profile(), kZQRecentDVDProfile);
            m_convertPhase = kZQConvertPhaseConvertingDVD;
            bool failed = false;
            if (dvd->mergeIntoOne()) {
                const std::shared_ptr<KWDVDGroupTitle> merged = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(dvd);
                if (sheet)
                    sheet->setInfoWithNode(merged);
                failed = !report(KWVideoConverterStart(merged, -1, KWConvertStateCallback, this));
                if (!failed)
                    outputs.append(merged->outputName());
            } else {
                const KWDVDTitleList titles = dvd->titles();
                for (int position = 0; position < titles.size() && !m_stopFlag; ++position) {
                    const std::shared_ptr<KWDVDTitle> &title = titles.at(position);
                    if (!title || !title->isSelected())
                        continue;
                    if (sheet)
                        sheet->setInfoWithNode(title);
                    if (!report(KWVideoConverterStart(dvd, position, KWConvertStateCallback, this))) {
                        failed = true;
                        break;
                    }
                    outputs.append(title->outputName());
                }
            }
            if (failed)
                break;
        } else {
            m_convertPhase = kZQConvertPhaseIdle;
            KWLog("Assertion failure in ZQAppController+Convert:%d: the kind of %s node type, it should NOT come here..",
                  kUnexpectedItemLine, typeid(*item).name());
        }
        std::this_thread::sleep_for(kPauseBetweenItems);
    }

    stopped = stopped || m_stopFlag;
    const std::shared_ptr<KWAppSetting> app = KWSetting::shareSetting()->appSetting();
    if (!stopped && app && app->isAdd2iTunesLib())
        addToAppleiTunesThread(outputs);
    endConvert();
    KWVideoConverterEndRun();
    if (!runFolder.isEmpty())
        KWTemporaryFolder::removeFolder(runFolder);
}

bool ZQAppController::encodeGraphics2QuickTimeMovieEncode2VideoWithAVEncode(const std::shared_ptr<KWGraphicsNode> &item,
                                                                            bool convert)
{
    m_convertPhase = kZQConvertPhaseRenderingSlideshow;
    if (m_stopFlag || !item)
        return false;
    ZQProgressController *sheet = m_progressController;
    if (sheet && sheet->isShowConvertView())
        sheet->showPhotos2VideoView();

    auto engine = std::make_shared<ZQImageEngine>();
    {
        std::lock_guard lock(m_engineMutex);
        m_currentEngine = engine;
    }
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
        std::lock_guard lock(m_engineMutex);
        m_currentEngine.reset();
    }

    if (movie.isEmpty()) {
        // A rendering that gave nothing is a failed item unless the user stopped it.
        if (!m_stopFlag) {
            KWLog("The photo slideshow %@ gave no movie; the run ends.", item->path());
            if (sheet)
                sheet->setStartConvertFailed(true);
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
        if (sheet)
            sheet->setStartConvertFailed(true);
        return false;
    }
    recordRecentProfile(file->profile(), kZQRecentVideoProfile);
    m_convertPhase = kZQConvertPhaseConvertingFile;
    showConvertPageAndWait();
    if (sheet)
        sheet->setInfoWithNode(file);
    const int result = KWVideoConverterStart(file, 0, KWConvertStateCallback, this);
    if (sheet)
        sheet->setStartConvertFailed(result < 0);
    if (result < 0)
        return false;
    QFile::remove(movie);
    return true;
}

bool ZQAppController::convertGrahphicNodeInGroupNode(const std::shared_ptr<KWFileGroupNode> &group)
{
    for (const std::shared_ptr<ZQBasicMediaNode> &child : group->children()) {
        if (const auto show = std::dynamic_pointer_cast<KWGraphicsNode>(child)) {
            if (!encodeGraphics2QuickTimeMovieEncode2VideoWithAVEncode(show, false))
                return false;
        }
    }
    return true;
}

void ZQAppController::addToAppleiTunesThread(const QStringList &outputPaths)
{
    QStringList files;
    for (const QString &path : outputPaths)
        if (isMusicLibraryFile(path))
            files.append(path);
    KWPlatformActions::shared().addToMusicLibrary(files);
}

// ---- Stop, progress and the end ----

void ZQAppController::interruptConvert()
{
    m_stopFlag = true;
    // Also between items: the manager then stops the next item before it starts anything.
    KWVideoConverterInterrupt();
    std::lock_guard lock(m_engineMutex);
    if (m_currentEngine)
        m_currentEngine->stopEncoding();
}

std::optional<QVariantMap> ZQAppController::updaterConvert()
{
    const int32_t phase = m_convertPhase;
    if (phase == kZQConvertPhaseConvertingFile || phase == kZQConvertPhaseConvertingDVD) {
        KWEncodeProgress progress{};
        KWVideoConverterUpdateProgress(&progress);
        return QVariantMap{{kZQEncodeCategoryKey, 2},
                           {kZQCurrentPercentKey, progress.current_percent},
                           {kZQCurrentFPSKey, progress.currentFPS},
                           {kZQFrameNumberKey, progress.frame_number},
                           {kZQConvertedTimeKey, progress.convertedTime}};
    }
    if (phase == kZQConvertPhaseRenderingSlideshow) {
        std::lock_guard lock(m_engineMutex);
        if (!m_currentEngine)
            return QVariantMap{{kZQEncodeCategoryKey, 0}, {kZQTotalFramesKey, 0.0}, {kZQCurrentFrameKey, 0.0}};
        return QVariantMap{{kZQEncodeCategoryKey, 0},
                           {kZQTotalFramesKey, static_cast<double>(m_currentEngine->totalFrames())},
                           {kZQCurrentFrameKey, static_cast<double>(m_currentEngine->currentFrame())},
                           {kZQCurrentImageKey, m_currentEngine->currentImagePath()}};
    }
    return std::nullopt;
}

void ZQAppController::endConvert()
{
    m_stopFlag = false;
    m_convertPhase = kZQConvertPhaseIdle;
    std::lock_guard lock(m_engineMutex);
    if (m_currentEngine) {
        m_currentEngine->stopEncoding();
        m_currentEngine.reset();
    }
}

void ZQAppController::convertStateChanged(int32_t state)
{
    if (m_progressController)
        m_progressController->converterStateDidChanged(state);
}

void ZQAppController::onFinishedConvertJobs(const KWNotification &notification)
{
    const int *failed = std::any_cast<int>(&notification.object);
    if (!failed || *failed != 1)
        return;
    if (!m_promptController)
        m_promptController = new ZQPromptController(this);
    m_promptController->showWithInWindowIsErr(m_mainWindow, true);
}
