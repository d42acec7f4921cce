// The main window's buttons: adding media under the conflict rule, the merge-all switch, the
// output folder, the engine options, the preview controls and Start.

#include "mainwindow/ZQAppController.h"

#include "camerarecord/ZQCameraRecorderController.h"
#include "mainwindow/ZQWindowTransition.h"
#include "screenrecord/KWSRWindowController.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "Utilities/ZQAction.h"
#include "imageToVideo/KWImageEditor.h"
#include "model/KWGraphicsNode.h"
#include "mainwindow/KWFileLoader.h"
#include "mainwindow/ZQDiscScanerController.h"
#include "mainwindow/ZQFloatInfoWindowController.h"
#include "mainwindow/ZQMainSettingController.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWFileNode.h"
#include "model/ZQBasicMediaNode.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "platform/KWUserDefaults.h"
#include "playerModel/ZQMPlayerControl.h"
#include "tableView/ZQMediaTableView.h"
#include "settings/KWAppSetting.h"
#include "settings/KWMainWindowSetting.h"
#include "settings/KWSetting.h"
#include "CustomerTable/KWCellView.h"
#include "CustomerTable/ZQSlider.h"
#include "CustomerTable/ZQSwitch.h"
#include "mainwindow/ZQWindowTransition.h"
#include "youtube/ZQYoutubeControlller.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// The action that runs one of the controller's operations later (held weakly).
std::shared_ptr<ZQAction> controllerAction(ZQAppController *controller, std::function<void(ZQAppController &)> op)
{
    // The operation is copied into the action, so the caller's lambda may be gone by the time it
    // runs. Both arguments an action carries are ignored; what the operation needs, such as a DVD
    // kind, must be captured in it.
    return ZQAction::actionWithTargetSelector<ZQAppController>(
        controller, [op](ZQAppController &self, const std::any &, const std::any &) { op(self); });
}

std::shared_ptr<KWMainWindowSetting> mainWindowSetting()
{
    return KWSetting::shareSetting()->mainWindowSetting();
}

} // namespace

// ---- Adding media ----

void ZQAppController::beginLoad()
{
    // This must be read before the loader delivers anything: the blockers add to m_mediaFiles, and
    // from the first added item on the list would no longer count as empty.
    m_isNeedPreSelect = m_mediaFiles.isEmpty();
    m_loading = true;
}

// Wraps one of the block_ or actionForDVD methods as an action a loader can call. The first
// argument carries the loaded item and goes to the method unchanged; the second is dropped.
std::shared_ptr<ZQAction> ZQAppController::loadBlocker(void (ZQAppController::*blocker)(const std::any &))
{
    return ZQAction::actionWithTargetSelector<ZQAppController>(
        this, [blocker](ZQAppController &self, const std::any &item, const std::any &) { (self.*blocker)(item); });
}

bool ZQAppController::canAddMediaWithType(int kind) const
{
    if (m_mediaFiles.isEmpty())
        return true;
    // The last item alone decides, which holds as long as discs and files are not mixed in one
    // list. With a disc in last place, a DVD request gives true and a file request gives false;
    // with a file there it is the other way round.
    const bool dvdListed = ZQNodeAs<KWDVDNode>(m_mediaFiles.last()) != nullptr;
    return kind == kZQMediaKindDVD ? dvdListed : !dvdListed;
}

// Opens the panel at once if the list accepts files. Otherwise the same step is handed over as a
// pending action, which runs only after the user has agreed to lose the listed discs.
void ZQAppController::loadVideos()
{
    if (canAddMediaWithType(kZQMediaKindFiles))
        verificationBlockForAddVideo();
    else
        askForMakeSoure2ClearAdded(controllerAction(this, [](ZQAppController &self) { self.verificationBlockForAddVideo(); }));
}

void ZQAppController::loadPhotos()
{
    if (canAddMediaWithType(kZQMediaKindFiles))
        verificationBlockForAddPhoto();
    else
        askForMakeSoure2ClearAdded(controllerAction(this, [](ZQAppController &self) { self.verificationBlockForAddPhoto(); }));
}

void ZQAppController::loadDVD()
{
    dvdLoad_Disc();
}

namespace {
// On a conflict both flags are set: emptyLater keeps the alert from clearing the list, and
// replaceList makes the scanner's result clear it instead. The listed files therefore survive if
// the disc panel delivers nothing.
void loadDVDOfKind(ZQAppController *controller, int kind)
{
    if (controller->canAddMediaWithType(kZQMediaKindDVD))
        controller->verificationBlockForAddDVDTypeFile(kind);
    else
        controller->askForMakeSoure2ClearAdded(
            controllerAction(controller, [kind](ZQAppController &self) { self.verificationBlockForAddDVDTypeFile(kind, true); }),
            true);
}
} // namespace

void ZQAppController::dvdLoad_Disc()
{
    loadDVDOfKind(this, kZQDVDLoadDisc);
}

void ZQAppController::dvdLoad_Path()
{
    loadDVDOfKind(this, kZQDVDLoadFolder);
}

void ZQAppController::dvdLoad_ISO()
{
    loadDVDOfKind(this, kZQDVDLoadISO);
}

void ZQAppController::verificationBlockForAddVideo()
{
    beginLoad();
    fileLoader()->showVideoLoaderWithOpenPanelWithLoadBlocker(m_mainWindow, loadBlocker(&ZQAppController::block_loadVideoNode));
}

void ZQAppController::verificationBlockForAddPhoto()
{
    beginLoad();
    fileLoader()->showPhotoLoaderWithOpenPanelWithLoadBlocker(m_mainWindow, loadBlocker(&ZQAppController::block_loadPhotoNode));
}

void ZQAppController::verificationBlockForAddDVDTypeFile(int kind, bool replaceList)
{
    // A list that is about to be replaced counts as empty, although its old items are still in it
    // at this point. Three listed files with replaceList set give true, and the same three without
    // it give false.
    m_isNeedPreSelect = replaceList || m_mediaFiles.isEmpty();
    showDVDChoosePanel(kind, replaceList);
}

void ZQAppController::showDVDChoosePanel(int kind, bool replaceList)
{
    // The blocker is chosen before the panel opens, because the panels don't know whether the list
    // is to be replaced. All three get the same action.
    auto action = loadBlocker(replaceList ? &ZQAppController::actionForDVDScanerReplacingList
                                          : &ZQAppController::actionForDVDScaner);
    ZQDiscScanerController *scaner = discScanerController();
    // Any kind other than folder or ISO ends in the scanner panel, so kZQDVDLoadDisc needs no test
    // of its own.
    if (kind == kZQDVDLoadFolder)
        scaner->loadDVDFolderPanel(m_mainWindow, action);
    else if (kind == kZQDVDLoadISO)
        scaner->loadISOFilePanel(m_mainWindow, action);
    else
        scaner->showScanerPanel(m_mainWindow, action);
}

ZQDiscScanerController *ZQAppController::discScanerController()
{
    // Created on first use and kept, so panels and dropped discs share one scanner controller.
    if (!m_discScanerController)
        m_discScanerController = new ZQDiscScanerController(this);
    return m_discScanerController;
}

namespace {
std::shared_ptr<ZQBasicMediaNode> itemOf(const std::any &item)
{
    // The pointer form of any_cast gives null on a type mismatch instead of throwing. The match is
    // exact: a std::any holding a shared_ptr to a derived node class is not recognised, so loaders
    // must pass the base pointer type.
    if (const auto *base = std::any_cast<std::shared_ptr<ZQBasicMediaNode>>(&item))
        return *base;
    return nullptr;
}
} // namespace

void ZQAppController::block_loadVideoNode(const std::any &item)
{
    const auto node = itemOf(item);
    if (!node)
        return;
    // Open discs are folded before the new row is added, and the table is refreshed last, when the
    // list is complete. Photos and dropped files take this same route.
    foldDVDChildren();
    addMovieNode(node);
    updateTableView();
}

void ZQAppController::block_loadPhotoNode(const std::any &item)
{
    block_loadVideoNode(item);
}

void ZQAppController::actionForDVDScaner(const std::any &item)
{
    const auto node = itemOf(item);
    if (!node)
        return;
    KWLog("will add Node to Table View");
    foldDVDChildren();
    addMovieNode(node);
    KWLog("Finished add Node to Table View");
    // Only discs are selected on arrival. The earlier disc selection is dropped first, and this
    // happens after addMovieNode, since the table has to know the node before it can select it.
    if (m_tableView && ZQNodeAs<KWDVDNode>(node)) {
        m_tableView->unselectDvdNode();
        m_tableView->selectDvdNode(node);
    }
    KWLog("refresh Table View OK..");
}

void ZQAppController::actionForDVDScanerReplacingList(const std::any &item)
{
    // The item is checked before anything is cleared, so a result that holds no node leaves the
    // existing list as it is.
    if (!itemOf(item))
        return;
    emptyListForConflict();
    actionForDVDScaner(item);
}

void ZQAppController::addFilesFromContentOfFilesWithDelay(const QStringList &paths)
{
    // A precise timer: a coarse one may fire up to 5 % before the delay.
    QTimer::singleShot(kZQAddFilesDelayMs, Qt::PreciseTimer, this, [this, paths] { addFilesFromContentOfFiles(paths); });
}

void ZQAppController::addFilesFromContentOfFiles(const QStringList &paths)
{
    m_isNeedPreSelect = m_mediaFiles.isEmpty();
    // Leaving before beginLoad matters: m_loading would otherwise be set with no loader started
    // for it.
    if (paths.isEmpty())
        return;
    KWLog("add files: %@", paths.join(QStringLiteral(", ")));
    beginLoad();
    // The loader probes on its worker (only existing regular files) and hands the items over in
    // order; its end notification follows the last one.
    fileLoader()->showVideoLoaderWithoutOpenPanelWithFilesWithLoadBlocker(
        m_mainWindow, paths, loadBlocker(&ZQAppController::block_loadDragVideoNode));
}

// ---- The conflict between DVD sources and files ----

void ZQAppController::emptyListForConflict()
{
    // The switch and its stored value are turned off together, so that they agree and the list
    // that follows starts unmerged.
    if (m_mergeAllButton)
        m_mergeAllButton->setOn(false);
    KWUserDefaults::standardUserDefaults().setObject(kZQMergeExistsMediaNodeKey, false);
    clearAll();
}

// Settles a clash between discs and files, then runs the pending action. With emptyLater set, the
// list is not cleared here and the pending action has to see to it. The method returns before the
// user has answered; the rest happens in askAlertDidEnd.
void ZQAppController::askForMakeSoure2ClearAdded(std::shared_ptr<ZQAction> pending, bool emptyLater)
{
    // Once the user has ticked the box, the conflict is treated as if Continue had been clicked,
    // without an alert and with a delay of 0.
    if (KWUserDefaults::standardUserDefaults().boolForKey(kZQNotPressentDiffTypeKey)) {
        if (!emptyLater)
            emptyListForConflict();
        if (pending)
            pending->exeDelay(0);
        return;
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, KWBundleName(), tr("Conflict between two media!"),
                                  QMessageBox::NoButton, m_mainWindow);
    alert->setObjectName(QStringLiteral("conflictAlert"));
    alert->setInformativeText(tr("A conflict happened between two media. if continue, the existing media will be removed."));
    QPushButton *continueButton = alert->addButton(tr("Continue"), QMessageBox::AcceptRole);
    alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(continueButton);
    auto *suppress = new QCheckBox(tr("Do not show this message again"));
    alert->setCheckBox(suppress);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality needs a parent window to block; without a main window the alert blocks the
    // whole application instead.
    alert->setWindowModality(m_mainWindow ? Qt::WindowModal : Qt::ApplicationModal);
    // The lambda holds its own reference to the pending action, which keeps it alive while the
    // alert is open. The button is compared, not the result code, so only a click on Continue
    // counts as agreement.
    connect(alert, &QMessageBox::finished, this, [this, alert, continueButton, suppress, pending, emptyLater](int) {
        askAlertDidEnd(alert->clickedButton() == continueButton, suppress->isChecked(), pending, emptyLater);
    });
    // At most one alert is held at a time: one that is still there is deleted before the new one
    // takes its place. Deleting null does nothing. showSheetAlert shares this member and does the
    // same.
    delete m_alert.data();
    m_alert = alert;
    alert->open();
}

void ZQAppController::askAlertDidEnd(bool continued, bool suppress, const std::shared_ptr<ZQAction> &pending,
                                     bool emptyLater)
{
    if (suppress)
        KWUserDefaults::standardUserDefaults().setObject(kZQNotPressentDiffTypeKey, true);
    if (!continued)
        return;
    // The list is cleared before the action is scheduled, so that a load started by it finds an
    // empty list and beginLoad asks for the preselection.
    if (!emptyLater)
        emptyListForConflict();
    if (pending)
        pending->exeDelay(kZQConflictContinueDelayMs / 1000.0f);
}

// ---- Tool windows and preferences (their windows come later) ----

void ZQAppController::youtubeDownloader()
{
    // Playback stops even when the tool is already open or there is no main window, since this
    // comes before the check.
    stopPlayingMovieAnyway();
    if (m_youtube || !m_mainWindow)
        return;
    auto youtube = std::make_shared<ZQYoutubeControlller>();
    // Centres the tool on the main window by moving its outer frame. A main window of 1000 x 600
    // at (100, 100) and a tool of 400 x 300 put the tool's corner at (400, 250).
    QRect frame = youtube->window()->frameGeometry();
    frame.moveCenter(m_mainWindow->frameGeometry().center());
    youtube->window()->move(frame.topLeft());
    // Set before the flip begins, so that a second click during the animation stops at the check
    // above and opens no second tool.
    m_youtube = youtube;
    ZQWindowTransition::transition().flipWindowToIsForward(m_mainWindow, youtube->window(), true);
}

void ZQAppController::cameraRecord()
{
    stopPlayingMovieAnyway();
    if (m_cameraRecorderController || !m_mainWindow)
        return;
    // Capture starts once the flip has ended.
    auto controller = std::make_shared<ZQCameraRecorderController>();
    // The member is set before the flip, which makes a repeated call return early while the
    // animation still runs.
    m_cameraRecorderController = controller;
    ZQWindowTransition::transition().flipWindowToIsForwardEndAction(
        m_mainWindow, controller->toolWindow(), true,
        ZQAction::actionWithTargetSelector<ZQCameraRecorderController>(
            controller, [](ZQCameraRecorderController &recorder, const std::any &, const std::any &) {
                recorder.getReadyToRecord();
            }));
}

void ZQAppController::screenRecord()
{
    stopPlayingMovieAnyway();
    if (m_screenRecord || !m_mainWindow)
        return;
    // Capture starts once the flip has ended.
    auto controller = std::make_shared<KWSRWindowController>();
    m_screenRecord = controller;
    ZQWindowTransition::transition().flipWindowToIsForwardEndAction(
        m_mainWindow, controller->toolWindow(), true,
        ZQAction::actionWithTargetSelector<KWSRWindowController>(
            controller, [](KWSRWindowController &recorder, const std::any &, const std::any &) {
                recorder.createCaptureRecorder();
            }));
}

void ZQAppController::setting()
{
    mainSettingController()->showSettingPanelAttench2Window(m_mainWindow);
}

ZQMainSettingController *ZQAppController::mainSettingController()
{
    // The delegate is set once, together with the creation, so later calls get a controller that
    // is already wired to this one.
    if (!m_mainSettingController) {
        m_mainSettingController = new ZQMainSettingController(this);
        m_mainSettingController->setDelegate(this);
    }
    return m_mainSettingController;
}

// ---- The merge-all switch ----

void ZQAppController::mergerExistNodeAction()
{
    // Applies the switch's new position to the list. Discs only get a flag each, while files are
    // grouped into one row or split up again. autoEnableMergeButton lifts the freeze.
    if (m_mergeButtonFrozen || !m_mergeAllButton)
        return;
    // Frozen for 0.5 s: a second flip within that time has no effect.
    m_mergeButtonFrozen = true;
    m_mergeAllButton->setEnable(false);
    QTimer::singleShot(kZQMergeSwitchFreezeMs, this, &ZQAppController::autoEnableMergeButton);

    // The position is stored before the list is looked at, so it is kept even when there is
    // nothing to merge yet.
    const bool on = m_mergeAllButton->isOn();
    KWUserDefaults::standardUserDefaults().setObject(kZQMergeExistsMediaNodeKey, on);
    // A disc list keeps its rows: each disc notes whether its titles go into one output. No
    // regrouping follows, hence the early return.
    if (!m_mediaFiles.isEmpty() && ZQNodeAs<KWDVDNode>(m_mediaFiles.last())) {
        for (const std::shared_ptr<ZQBasicMediaNode> &item : m_mediaFiles) {
            if (const auto dvd = ZQNodeAs<KWDVDNode>(item))
                dvd->setMergeIntoOne(on);
        }
        return;
    }
    // A single plain item can neither be merged nor split. A single group passes, since switching
    // off has to ungroup it.
    if (m_mediaFiles.size() == 1 && m_mediaFiles.first()->mediaType() != kZQMediaTypeFileGroup)
        return;
    if (m_tableView) {
        // Three files with the switch on become one group. Switched off, a list of size one can
        // only hold a group here because of the check above, and the path (0, -1) names that first
        // main row, not one of its members.
        if (on && m_mediaFiles.size() >= 2)
            m_tableView->mergeMovieNodes(m_mediaFiles);
        else if (!on && m_mediaFiles.size() == 1)
            m_tableView->ungroupMergedGroup(ZQMediaPath(0, -1));
        m_tableView->reloadData();
    }
    Q_EMIT mediaFilesChanged();
}

void ZQAppController::autoEnableMergeButton()
{
    m_mergeButtonFrozen = false;
    if (m_mergeAllButton)
        m_mergeAllButton->setEnable(true);
}

// ---- Output folder ----

void ZQAppController::resetMainAppViewVideoOutputFolder()
{
    if (m_outputFolderField)
        m_outputFolderField->setText(KWSetting::shareSetting()->appSetting()->videoOutputDirectory());
}

void ZQAppController::browseToSelectOutputFolder()
{
    auto *panel = new QFileDialog(m_mainWindow);
    panel->setObjectName(QStringLiteral("outputFolderPanel"));
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setDirectory(KWSetting::shareSetting()->appSetting()->videoOutputDirectory());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(m_mainWindow ? Qt::WindowModal : Qt::ApplicationModal);
    connect(panel, &QDialog::finished, this, &ZQAppController::openBrowseOutputPanelDidEnd);
    // A panel still held from an earlier click is removed first, so that
    // openBrowseOutputPanelDidEnd reads the selection of the newest one.
    delete m_outputFolderPanel.data();
    m_outputFolderPanel = panel;
    panel->open();
}

void ZQAppController::openBrowseOutputPanelDidEnd(int code)
{
    auto *panel = qobject_cast<QFileDialog *>(m_outputFolderPanel.data());
    // Cancel, a vanished panel and an empty selection all leave the stored folder untouched.
    if (code != QDialog::Accepted || !panel || panel->selectedFiles().isEmpty())
        return;
    // The path is made absolute and tidied before it is stored: "/home/a/../b/" becomes "/home/b".
    // The field is then refilled from the setting, so both show the same text.
    const QString folder = QDir::cleanPath(QFileInfo(panel->selectedFiles().first()).absoluteFilePath());
    KWSetting::shareSetting()->appSetting()->setVideoOutputDirectory(folder);
    resetMainAppViewVideoOutputFolder();
}

void ZQAppController::openOutputFolder()
{
    // The text shown to the user wins over the setting; the setting is used only when there is no
    // field. An empty path opens nothing.
    const QString folder = m_outputFolderField ? m_outputFolderField->text()
                                               : KWSetting::shareSetting()->appSetting()->videoOutputDirectory();
    if (!folder.isEmpty())
        KWPlatformActions::shared().openPath(folder);
}

// ---- Engine options ----

bool ZQAppController::useHighQualityEngine() const
{
    return mainWindowSetting()->highQuality();
}

void ZQAppController::setUseHighQualityEngine(bool on)
{
    mainWindowSetting()->setHighQuality(on);
}

bool ZQAppController::deinterlacing() const
{
    return mainWindowSetting()->deinterlacing();
}

void ZQAppController::setDeinterlacing(bool on)
{
    mainWindowSetting()->setDeinterlacing(on);
}

bool ZQAppController::safeMode() const
{
    return mainWindowSetting()->safemode();
}

void ZQAppController::setSafeMode(bool on)
{
    mainWindowSetting()->setSafemode(on);
}

QList<int> ZQAppController::cpuCoresContents()
{
    QList<int> cores;
    // The upper bound is included: with four processors the choices are 1, 2, 3 and 4.
    for (int i = 1; i <= KWProcessorCount(); ++i)
        cores.append(i);
    return cores;
}

int ZQAppController::cpuCore() const
{
    const int cores = mainWindowSetting()->cpuCore();
    // A stored 0 stands for all processors and is turned into the real count here: on a machine
    // with eight, 0 gives 8 while 3 stays 3.
    return cores == 0 ? KWProcessorCount() : cores;
}

void ZQAppController::setCpuCore(int cores)
{
    mainWindowSetting()->setCpuCore(cores);
}

// ---- Start ----

QMessageBox *ZQAppController::showSheetAlert(int icon, const QString &message, const QString &information)
{
    // The title bar carries the program's short name: a narrow alert's title bar would cut the
    // message short ("No m...rce!"); the message itself is the alert's text.
    auto *alert = new QMessageBox(static_cast<QMessageBox::Icon>(icon), KWBundleName(), message, QMessageBox::NoButton,
                                  m_mainWindow);
    alert->addButton(tr("OK"), QMessageBox::AcceptRole);
    if (!information.isEmpty())
        alert->setInformativeText(information);
    // The alert deletes itself on closing, so the returned pointer is good only while it is open
    // and must not be kept beyond that.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(m_mainWindow ? Qt::WindowModal : Qt::ApplicationModal);
    delete m_alert.data();
    m_alert = alert;
    alert->open();
    return alert;
}

void ZQAppController::onStartConvertClick()
{
    // Only the preview players this program started are ended.
    KWKillAllPlayerProcesses();
    if (m_mediaFiles.isEmpty()) {
        showSheetAlert(QMessageBox::Warning, tr("No media source!"), QString());
        return;
    }
    // The last item tells whether this is a disc list, as in canAddMediaWithType. One ticked title
    // on any of the discs is enough to go on.
    if (ZQNodeAs<KWDVDNode>(m_mediaFiles.last())) {
        bool anySelected = false;
        for (const std::shared_ptr<ZQBasicMediaNode> &item : m_mediaFiles) {
            if (const auto dvd = ZQNodeAs<KWDVDNode>(item)) {
                for (const auto &title : dvd->titles())
                    anySelected = anySelected || title->isSelected();
            }
        }
        if (!anySelected) {
            showSheetAlert(QMessageBox::Warning, tr("No DVD Title Selected!"), tr("Please select a DVD title to rip."));
            return;
        }
    }
    const QFileInfo folder(KWSetting::shareSetting()->appSetting()->videoOutputDirectory());
    // The empty path is tested by itself, and isDir is false both for a missing path and for a
    // plain file. This has to pass before the write test below, which expects a folder.
    if (folder.filePath().isEmpty() || !folder.isDir()) {
        showSheetAlert(QMessageBox::Critical, tr("Invalid Output Directory!"),
                       tr("The destination folder you specified is an invalid path! You must specify a valid directory "
                          "name."));
        return;
    }
    // A folder that takes no new file (read-only, immutable, another user's) is found out now,
    // not after every item has been worked on.
    const QString folderPath = folder.absoluteFilePath();
    // An empty reason means the folder can be written. Any other text is shown to the user as the
    // cause.
    if (const QString reason = KWFolderWriteProblem(folderPath); !reason.isEmpty()) {
        KWLog("The output folder %@ cannot be written (%@); the conversion does not start", folderPath, reason);
        showSheetAlert(QMessageBox::Critical, tr("The output folder cannot be written"),
                       tr("\"%1\"\n(%2)\nChoose another output folder.").arg(folderPath, reason));
        return;
    }
    KWLog("start button click. convert...");
    startConvertProgressView();
}

// ---- Selection actions ----

void ZQAppController::mergerSelected()
{
    if (!m_tableView)
        return;
    const ZQMediaList selected = m_tableView->viewSelectedNodes();
    std::shared_ptr<ZQBasicMediaNode> group;
    // The first group in the selection becomes the target. Selecting file A, group G and file B
    // merges all of them into G; without a group among them, mergeMovieNodes is called on the
    // files instead.
    for (const auto &item : selected) {
        if (item && item->mediaType() == kZQMediaTypeFileGroup) {
            group = item;
            break;
        }
    }
    if (group)
        m_tableView->mergeMovieNodesToGroup(selected, m_tableView->pathForMediaNode(group.get()));
    else
        m_tableView->mergeMovieNodes(selected);
    m_tableView->reloadData();
    // The merge leaves nothing selected: the preview controls follow.
    selectionDidChangeNotification(nullptr);
    Q_EMIT mediaFilesChanged();
}

void ZQAppController::renameSelected()
{
    if (!m_tableView)
        return;
    const QList<KWCellRecord *> selected = m_tableView->viewSelectedCell();
    if (selected.isEmpty())
        return;
    KWCellRecord *record = selected.first();
    // A childOrder of 0 or more marks a row inside a group or disc. A DVD title hands the editing
    // over to its disc's row, while a file in a group is renamed itself.
    if (record->childOrder >= 0) {
        const auto item = m_tableView->mediaNodeAtPath(ZQMediaPath(record->mainOrder, record->childOrder));
        if (item && item->mediaType() == kZQMediaTypeDVDTitle)
            record = m_tableView->recordForItem(item->parent().get());
    }
    // Looking up the disc's record may have replaced the pointer with null, so it is tested again
    // before use.
    if (!record)
        return;
    // The row may have no widget while it is out of view: bring it in first.
    m_tableView->scrollViewToNodePath(ZQMediaPath(record->mainOrder, record->childOrder));
    m_tableView->reloadData();
    if (KWCellView *row = m_tableView->viewForRecord(record))
        row->setEditState(true);
}

void ZQAppController::editSelected()
{
    if (!m_tableView || selectedCount() != 1)
        return;
    const QList<ZQMediaPath> paths = m_tableView->viewSelectedCellPaths();
    // The child part is replaced by -1, so a selected member opens the editor for its whole main
    // row: path (2, 1) becomes (2, -1).
    const auto item = m_tableView->mediaNodeAtPath(ZQMediaPath(paths.first().mainIndex(), -1));
    if (!item)
        return;
    // Slideshows have their own editor. Everything else goes to the video editor, opened at tab 0.
    if (const auto slideshow = ZQNodeAs<KWGraphicsNode>(item)) {
        imageEditor()->setGraphicsNode(slideshow);
        imageEditor()->displayOnWindow(m_mainWindow);
    } else {
        openVideoEditor(item, 0);
    }
}

void ZQAppController::infoOfSelected()
{
    if (const std::shared_ptr<ZQBasicMediaNode> item = lastSelectedItem())
        ZQFloatInfoWindowController::shareInstance()->showWindowWithNode(item);
}

void ZQAppController::removeSelected()
{
    if (!m_tableView)
        return;
    QList<ZQMediaPath> paths = m_tableView->viewSelectedCellPaths();
    if (paths.isEmpty())
        return;
    // A selected title of a disc whose titles are shown is unticked, not removed with its disc;
    // the disc goes only when none of its titles is left ticked for conversion. A folded disc's
    // selection (its current title) stands for the disc.
    QList<std::shared_ptr<KWDVDNode>> discs;
    // Runs backwards because entries are removed on the way. Taking out index 1 of three moves
    // index 2 down to 1, and that one has already been handled.
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        const auto title = ZQNodeAs<KWDVDTitle>(m_tableView->mediaNodeAtPath(paths[i]));
        const auto disc = title ? ZQNodeAs<KWDVDNode>(title->parent()) : nullptr;
        if (!disc)
            continue;
        if (disc->isHiddenChildren()) {
            // The title's path is replaced by its disc's, so the folded disc is removed as a whole
            // further down.
            paths[i] = m_tableView->pathForMediaNode(disc.get());
            continue;
        }
        title->setIsSelected(false);
        // Each disc is noted once, however many of its titles were selected.
        if (!discs.contains(disc))
            discs << disc;
        paths.removeAt(i);
    }
    // This waits until every selected title is unticked. With titles 1, 2 and 3 ticked and 1 and 2
    // selected, 3 is left and the disc stays; had all three been selected, the disc's path would
    // be added. No row has been removed yet, so the paths still fit the table.
    for (const std::shared_ptr<KWDVDNode> &disc : discs) {
        const KWDVDTitleList titles = disc->titles();
        if (std::none_of(titles.begin(), titles.end(), [](const auto &title) { return title && title->isSelected(); }))
            paths << m_tableView->pathForMediaNode(disc.get());
    }
    // Nothing is left to remove when the selection was only titles to untick.
    if (paths.isEmpty())
        return;
    if (m_tableView->viewSelectedType() == kZQSelectionKeyMembers)
        m_tableView->removeChildNodeAtPaths(paths);
    else
        m_tableView->removeNodeAtPaths(paths);
    Q_EMIT mediaFilesChanged();
}
