// The conversion run of the main window controller: Start opens the progress sheet, whose worker
// runs the engine's job loop; the controller forwards the run's operations to it and passes what
// the run reports on to the sheet.

#include "mainwindow/ZQAppController.h"

#include "Utilities/KWLog.h"
#include "mainwindow/ZQProgressController.h"
#include "mainwindow/ZQPromptController.h"
#include "platform/KWNotificationCenter.h"

// ---- Starting ----

void ZQAppController::startConvertProgressView()
{
    startConvert();
}

bool ZQAppController::isConverting() const
{
    return m_progressController && m_progressController->isRunning();
}

void ZQAppController::stopConvertForQuit()
{
    if (!isConverting())
        return;
    KWLog("The application quits during the conversion: the conversion is stopped.");
    m_progressController->stopProgress();
}

void ZQAppController::startConvert()
{
    if (!m_progressController) {
        m_progressController = new ZQProgressController(this);
        connect(m_progressController, &ZQProgressController::quitRequested, this, &ZQAppController::quitRequested);
    }
    if (m_progressController->isRunning())
        return;
    m_run.prepare();
    // The run converts the list as it is now; the list may change while it runs.
    const ZQMediaList snapshot = m_mediaFiles;
    m_progressController->showWithInWindow(
        m_mainWindow, [this, snapshot] { convertVideos(snapshot); }, [this] { return updaterConvert(); },
        [this] { interruptConvert(); }, kZQProgressVideoPage, this);
}

// ---- The run ----

void ZQAppController::convertVideos(const ZQMediaList &items)
{
    m_run.convertVideos(items);
    // A run that wrote nothing has no output folder worth opening.
    if (m_progressController)
        m_progressController->setOutputsWritten(static_cast<int>(m_run.outputs().size()));
}

void ZQAppController::interruptConvert()
{
    m_run.interruptConvert();
}

std::optional<QVariantMap> ZQAppController::updaterConvert()
{
    return m_run.updaterConvert();
}

void ZQAppController::endConvert()
{
    m_run.endConvert();
}

void ZQAppController::convertStateChanged(int32_t state)
{
    if (m_progressController)
        m_progressController->converterStateDidChanged(state);
}

void ZQAppController::onFinishedConvertJobs(const KWNotification &notification)
{
    const int *failed = std::any_cast<int>(&notification.object);
    const bool isErr = failed && *failed == 1;
    // The run has ended: its notes are final.
    const QStringList notes = m_run.notes();
    if (!isErr && notes.isEmpty())
        return;
    if (!m_promptController)
        m_promptController = new ZQPromptController(this);
    const std::optional<KWOutputFolderProblem> folder = m_run.outputFolderProblem();
    m_promptController->showWithInWindowIsErr(m_mainWindow, isErr, folder ? folder->folder : QString(),
                                              folder ? folder->reason : QString(), folder && folder->temporary,
                                              m_run.failureReason());
    m_promptController->showNotesInWindow(m_mainWindow, notes);
}

// ---- What the run reports ----

void ZQAppController::convertRunTotalCount(int count)
{
    if (m_progressController)
        m_progressController->setTotalConvertCount(count);
}

void ZQAppController::convertRunItemWillConvert(const KWConvertItemSnapshot &item)
{
    if (m_progressController)
        m_progressController->setInfoWithItem(item);
}

void ZQAppController::convertRunItemFailed(bool failed)
{
    if (m_progressController)
        m_progressController->setStartConvertFailed(failed);
}

bool ZQAppController::convertRunShowsConvertPage()
{
    return !m_progressController || m_progressController->isShowConvertView();
}

void ZQAppController::convertRunShowConvertPageAndWait()
{
    if (m_progressController)
        m_progressController->showConvertViewView();
}

void ZQAppController::convertRunShowPhotoPage()
{
    if (m_progressController)
        m_progressController->showPhotos2VideoView();
}

void ZQAppController::convertRunStateChanged(int32_t state)
{
    convertStateChanged(state);
}
