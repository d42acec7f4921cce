// The main window, built in code: a toolbar row of add and tool buttons, the task list on the
// left, the preview area on the right, and a bottom row with the output folder, the engine
// options, the merge-all switch and Start. Widgets are found by their objectNames, which are the
// controller's outlet names.

#include "mainwindow/ZQAppController.h"

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWMenuButton.h"
#include "CustomerTable/ZQSlider.h"
#include "CustomerTable/ZQSwitch.h"
#include "mainwindow/KWWindow.h"
#include "mainwindow/ZQNotificationNames.h"
#include "platform/KWImageStore.h"
#include "platform/KWNotificationCenter.h"
#include "settings/KWMainWindowSetting.h"
#include "settings/KWSetting.h"
#include "tableView/ZQMediaTableView.h"

#include <QtCore/QEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The window opens at this size. The height may shrink from 640 to 560, the width not at all.
constexpr int kDefaultWidth = 980;
constexpr int kDefaultHeight = 640;
// Not narrower than the default: the task list's rows are laid out for 595 points (thumbnail,
// track pop-ups, output column, profile frame), and a narrower list overlaps their columns.
constexpr int kMinimumWidth = kDefaultWidth;
constexpr int kMinimumHeight = 560;
// The preview picture of the right-hand area.
constexpr int kPreviewWidth = 320;
// At 16 to 9, widescreen pictures nearly fill it; other shapes are scaled to fit by
// showPreviewPictureOfItem, which leaves bars of the label's black background.
constexpr int kPreviewHeight = 180;

// Dark fields and pop-ups belong to the bottom row only: the task list's light rows keep their
// own transparent field and pop-ups, and an open pop-up's list stays readable.
const char kDarkStyle[] = R"(
#contentView { background: #262626; }
#contentView QLabel { color: #d8d8d8; }
#contentView ZQMediaTableView QLabel { color: #2b2b2b; }
#contentView QCheckBox { color: #d8d8d8; }
#bottomRow QLineEdit { background: #1a1a1a; color: #e6e6e6; border: 1px solid #444; padding: 2px 4px; }
#bottomRow QComboBox { background: #1a1a1a; color: #e6e6e6; border: 1px solid #444; padding: 1px 6px; }
#bottomRow QComboBox QAbstractItemView { background: #1a1a1a; color: #e6e6e6; selection-background-color: #3a3a3a; }
#contentView QPushButton { background: #3a3a3a; color: #e6e6e6; border: 1px solid #555; border-radius: 3px; padding: 3px 10px; }
#contentView QPushButton:hover { background: #474747; }
#toolbarRow { background: #1e1e1e; border-bottom: 1px solid #111; }
#bottomRow { background: #1e1e1e; border-top: 1px solid #111; }
#subWindowTrackView { background: #000; border: 1px solid #111; }
#rightAreaBox { background: #2e2e2e; }
)";

QImage imageNamed(const QString &name)
{
    return KWImageStore::shared().imageNamed(name);
}

// An image button showing "<base>_nor.png", "<base>_on.png" under the pointer.
template <class Button = KWButton>
Button *imageButton(const char *objectName, const QString &base, const QString &toolTip, QWidget *parent)
{
    // Button may be KWButton or a class with the same image setters, such as KWMenuButton for the
    // DVD button; the return type then fits the member without a cast.
    auto *button = new Button(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setNormalImage(imageNamed(base + QStringLiteral("_nor.png")));
    button->setHighlightImageName(base + QStringLiteral("_on.png"));
    button->setToolTip(toolTip);
    // The button shows a picture and no text, so the tool tip doubles as the name that screen
    // readers announce.
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Creates the widgets into the controller's members, then connects them. It has to run before
// setupSliders, setupDVDLoadMenu, doPrepertyWork and addPlaybackViewIfNeed, which return early
// when their widgets are missing. Some object names are also used by the style sheet or by
// findChild, so changing one means changing both places.
void ZQAppController::buildMainWindow()
{
    auto *window = new KWWindow;
    window->setObjectName(QStringLiteral("mainWindow"));
    // Closing does not delete the window, so the member pointers to it and its widgets stay
    // usable.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QStringLiteral("Velmora"));
    window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    window->resize(kDefaultWidth, kDefaultHeight);
    m_mainWindow = window;

    auto *content = new QWidget(window);
    content->setObjectName(QStringLiteral("contentView"));
    // The attribute has the background from the style sheet painted on this bare container; the
    // toolbar, right box and bottom row set it too.
    content->setAttribute(Qt::WA_StyledBackground);
    // Set here and not on the window, so the rules also reach widgets added later, such as the
    // sliders, while the menu bar stays outside and gets its own sheet.
    content->setStyleSheet(QString::fromLatin1(kDarkStyle));
    window->setCentralWidget(content);
    // The menu bar in the window's own dark tone rather than a light strip above it.
    window->menuBar()->setStyleSheet(QStringLiteral(
        "QMenuBar { background: #1e1e1e; color: #d8d8d8; }"
        "QMenuBar::item:selected { background: #3a3a3a; }"));
    setupSelectionMenu(window);
    // Makes the action that fullScreenAction looks for by name; the call order also puts Edit
    // before View in the bar.
    setupViewMenu(window);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // ---- Toolbar ----
    auto *toolbar = new QWidget(content);
    toolbar->setObjectName(QStringLiteral("toolbarRow"));
    toolbar->setAttribute(Qt::WA_StyledBackground);
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(12, 6, 12, 6);
    tools->setSpacing(8);
    m_videoLoadButton = imageButton("videoLoadButton", QStringLiteral("load_video_clip"), tr("Add Videos"), toolbar);
    m_photoLoadButton = imageButton("photoLoadButton", QStringLiteral("load_photo_folder"), tr("Add Photo Folder"), toolbar);
    // A KWMenuButton, because setupDVDLoadMenu later gives it the menu of DVD sources.
    m_DVDLoadButton = imageButton<KWMenuButton>("DVDLoadButton", QStringLiteral("dvd_load"), tr("Add DVD"), toolbar);
    m_youtubeDownloadButton =
        imageButton("youtubeDownloadButton", QStringLiteral("you_tube_download"), tr("Online Video"), toolbar);
    m_cameraButton = imageButton("cameraButton", QStringLiteral("camera"), tr("Camera Recorder"), toolbar);
    m_recordBUtton = imageButton("recordBUtton", QStringLiteral("record_desktop"), tr("Screen Recorder"), toolbar);
    m_settingButton = imageButton("settingButton", QStringLiteral("setting"), tr("Preferences"), toolbar);
    m_clearAllButton = imageButton("clearAllButton", QStringLiteral("yt_clear_all"), tr("Clear All"), toolbar);
    // The list needs one common pointer type, hence the casts; the DVD button is of another class
    // than the others. The order here is the order on screen.
    for (QWidget *button : {static_cast<QWidget *>(m_videoLoadButton), static_cast<QWidget *>(m_photoLoadButton),
                            static_cast<QWidget *>(m_DVDLoadButton), static_cast<QWidget *>(m_youtubeDownloadButton),
                            static_cast<QWidget *>(m_cameraButton), static_cast<QWidget *>(m_recordBUtton)})
        tools->addWidget(button);
    // Takes up the free width, which puts Preferences and Clear All at the right end.
    tools->addStretch(1);
    tools->addWidget(m_settingButton);
    tools->addWidget(m_clearAllButton);
    column->addWidget(toolbar);

    // ---- The list and the preview ----
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(8, 8, 8, 8);
    middle->setSpacing(8);
    m_tableView = new ZQMediaTableView(content);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    // With stretch 1 the list takes the width that the fixed right box leaves: at the default, 980
    // less 16 for margins, 8 for spacing and 336 for the box is 620, which covers the 595 the rows
    // need.
    middle->addWidget(m_tableView, 1);

    m_rightAreaBox = new QWidget(content);
    m_rightAreaBox->setObjectName(QStringLiteral("rightAreaBox"));
    m_rightAreaBox->setAttribute(Qt::WA_StyledBackground);
    auto *right = new QVBoxLayout(m_rightAreaBox);
    right->setContentsMargins(8, 8, 8, 8);
    right->setSpacing(6);
    m_subWindowTrackView = new QLabel(m_rightAreaBox);
    m_subWindowTrackView->setObjectName(QStringLiteral("subWindowTrackView"));
    m_subWindowTrackView->setAttribute(Qt::WA_StyledBackground);
    // The fixed size means the player view laid over this label changes position with the window,
    // not size.
    m_subWindowTrackView->setFixedSize(kPreviewWidth, kPreviewHeight);
    m_subWindowTrackView->setAlignment(Qt::AlignCenter);
    right->addWidget(m_subWindowTrackView, 0, Qt::AlignHCenter);

    auto *transport = new QHBoxLayout;
    transport->setSpacing(6);
    // The preview buttons swap their pictures with the player's state, not under the pointer.
    m_playAndStop = new KWButton(KWButton::Tracking::None, m_rightAreaBox);
    m_playAndStop->setObjectName(QStringLiteral("playAndStop"));
    m_playAndStop->setToolTip(tr("Play"));
    m_pauseAndGoon = new KWButton(KWButton::Tracking::None, m_rightAreaBox);
    m_pauseAndGoon->setObjectName(QStringLiteral("pauseAndGoon"));
    m_pauseAndGoon->setToolTip(tr("Pause"));
    // These two buttons are not made by imageButton, so they get their first pictures here, in the
    // stopped state.
    setPlayButtonImages(false);
    setPauseButtonImages(false);
    transport->addWidget(m_playAndStop);
    transport->addWidget(m_pauseAndGoon);
    // The sliders are made by the launch steps (setupSliders) into this row.
    transport->addStretch(1);
    // setupSliders finds the row by this name, as no member holds it.
    transport->setObjectName(QStringLiteral("transportRow"));
    // Adding the row makes it a descendant of the right box, which is where findChild searches.
    right->addLayout(transport);

    auto *times = new QHBoxLayout;
    m_playedDuration = new QLabel(QStringLiteral("00:00:00"), m_rightAreaBox);
    m_playedDuration->setObjectName(QStringLiteral("playedDuration"));
    m_leftDuration = new QLabel(QStringLiteral("00:00:00"), m_rightAreaBox);
    m_leftDuration->setObjectName(QStringLiteral("leftDuration"));
    times->addWidget(m_playedDuration);
    times->addStretch(1);
    times->addWidget(m_leftDuration);
    right->addLayout(times);

    auto *snapshots = new QHBoxLayout;
    // Built enabled; setupSliders disables both until playback is about to begin.
    m_capureSnap = imageButton("capureSnap", QStringLiteral("right_snapshot"), tr("Snapshot"), m_rightAreaBox);
    m_openFile = imageButton("openFile", QStringLiteral("right_open_video"), tr("Open Snapshot Folder"), m_rightAreaBox);
    snapshots->addStretch(1);
    snapshots->addWidget(m_capureSnap);
    snapshots->addWidget(m_openFile);
    snapshots->addStretch(1);
    right->addLayout(snapshots);
    right->addStretch(1);
    // The box is the preview plus its own margins of 8 on both sides: 320 + 16 = 336. A change to
    // the margins has to be matched here.
    m_rightAreaBox->setFixedWidth(kPreviewWidth + 16);
    middle->addWidget(m_rightAreaBox);
    column->addLayout(middle, 1);

    // ---- Output folder, engine options, merge-all, Start ----
    auto *bottom = new QWidget(content);
    bottom->setObjectName(QStringLiteral("bottomRow"));
    bottom->setAttribute(Qt::WA_StyledBackground);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(12, 8, 12, 8);
    bottomRow->setSpacing(12);
    auto *settings = new QVBoxLayout;
    settings->setSpacing(6);

    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(6);
    auto *folderLabel = new QLabel(tr("Output Folder:"), bottom);
    m_outputFolderField = new QLineEdit(bottom);
    m_outputFolderField->setObjectName(QStringLiteral("outputFolderField"));
    // Read-only for the user, while setText from the code still works, so the shown path comes
    // from the program rather than from typing.
    m_outputFolderField->setReadOnly(true);
    m_outputBrowseButton = new QPushButton(tr("Browse..."), bottom);
    m_outputBrowseButton->setObjectName(QStringLiteral("outputFolderBrowseButton"));
    m_outputOpenButton = new QPushButton(tr("Open"), bottom);
    m_outputOpenButton->setObjectName(QStringLiteral("outputFolderOpenButton"));
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_outputFolderField, 1);
    folderRow->addWidget(m_outputBrowseButton);
    folderRow->addWidget(m_outputOpenButton);
    settings->addLayout(folderRow);

    auto *optionRow = new QHBoxLayout;
    optionRow->setSpacing(14);
    m_highQualityBox = new QCheckBox(tr("High Quality"), bottom);
    m_highQualityBox->setObjectName(QStringLiteral("highQualityBox"));
    m_deinterlacingBox = new QCheckBox(tr("Deinterlacing"), bottom);
    m_deinterlacingBox->setObjectName(QStringLiteral("deinterlacingBox"));
    m_safeModeBox = new QCheckBox(tr("Safe Mode"), bottom);
    m_safeModeBox->setObjectName(QStringLiteral("safeModeBox"));
    auto *coresLabel = new QLabel(tr("CPU Cores:"), bottom);
    // Left empty here; bindEngineOptions fills it.
    m_CPUCores = new QComboBox(bottom);
    m_CPUCores->setObjectName(QStringLiteral("CPUCores"));
    auto *mergeLabel = new QLabel(tr("Merge into one file"), bottom);
    m_mergeAllButton = new ZQSwitch(bottom);
    m_mergeAllButton->setObjectName(QStringLiteral("mergeAllButton"));
    // Fixed at its own preferred size so that the row does not stretch the switch.
    m_mergeAllButton->setFixedSize(m_mergeAllButton->sizeHint());
    optionRow->addWidget(m_highQualityBox);
    optionRow->addWidget(m_deinterlacingBox);
    optionRow->addWidget(m_safeModeBox);
    optionRow->addWidget(coresLabel);
    optionRow->addWidget(m_CPUCores);
    optionRow->addStretch(1);
    optionRow->addWidget(mergeLabel);
    optionRow->addWidget(m_mergeAllButton);
    settings->addLayout(optionRow);
    bottomRow->addLayout(settings, 1);

    m_right_run_btn = imageButton("right_run_btn", QStringLiteral("right_run"), tr("Start"), bottom);
    bottomRow->addWidget(m_right_run_btn, 0, Qt::AlignVCenter);
    column->addWidget(bottom);

    // ---- Actions ----
    connect(m_videoLoadButton, &QAbstractButton::clicked, this, [this] { loadVideos(); });
    connect(m_photoLoadButton, &QAbstractButton::clicked, this, [this] { loadPhotos(); });
    // This button is heard through actionTriggered instead of clicked, since it is a KWMenuButton
    // with its own menu.
    connect(m_DVDLoadButton, &KWMenuButton::actionTriggered, this, [this] { loadDVD(); });
    connect(m_youtubeDownloadButton, &QAbstractButton::clicked, this, [this] { youtubeDownloader(); });
    connect(m_cameraButton, &QAbstractButton::clicked, this, [this] { cameraRecord(); });
    connect(m_recordBUtton, &QAbstractButton::clicked, this, [this] { screenRecord(); });
    connect(m_settingButton, &QAbstractButton::clicked, this, [this] { setting(); });
    connect(m_clearAllButton, &QAbstractButton::clicked, this, [this] { clearAll(); });
    connect(m_playAndStop, &QAbstractButton::clicked, this, [this] { playbackSelected(); });
    connect(m_pauseAndGoon, &QAbstractButton::clicked, this, [this] { pausePlayback(); });
    connect(m_capureSnap, &QAbstractButton::clicked, this, [this] { getSnapshot(); });
    connect(m_openFile, &QAbstractButton::clicked, this, [this] { openSelectedFile(); });
    connect(m_right_run_btn, &QAbstractButton::clicked, this, [this] { onStartConvertClick(); });
    connect(m_outputBrowseButton, &QAbstractButton::clicked, this, [this] { browseToSelectOutputFolder(); });
    connect(m_outputOpenButton, &QAbstractButton::clicked, this, [this] { openOutputFolder(); });
    connect(m_mergeAllButton, &ZQSwitch::triggered, this, [this] { mergerExistNodeAction(); });
    // Called after the check boxes and the pop-up exist, since their pointers are used there
    // without a check.
    bindEngineOptions();
    // Resizes of the main window move the preview's player view with the preview area.
    window->installEventFilter(this);
}

void ZQAppController::bindEngineOptions()
{
    // The stored values are shown before the signals are connected, so filling in the boxes does
    // not write the same values back to the settings.
    m_highQualityBox->setChecked(useHighQualityEngine());
    m_deinterlacingBox->setChecked(deinterlacing());
    m_safeModeBox->setChecked(safeMode());
    connect(m_highQualityBox, &QCheckBox::toggled, this, [this](bool on) { setUseHighQualityEngine(on); });
    connect(m_deinterlacingBox, &QCheckBox::toggled, this, [this](bool on) { setDeinterlacing(on); });
    connect(m_safeModeBox, &QCheckBox::toggled, this, [this](bool on) { setSafeMode(on); });
    // The number is stored as item data as well as text, so the reaction reads an int and does not
    // parse the label.
    for (int cores : cpuCoresContents())
        m_CPUCores->addItem(QString::number(cores), cores);
    // findData gives -1 for a stored count that is not in the list, and qMax turns that into the
    // first entry: with 8 stored and a list of 1, 2 and 4, entry 0 is shown. As the connection
    // follows later, this fallback is not saved as a choice.
    m_CPUCores->setCurrentIndex(qMax(0, m_CPUCores->findData(cpuCore())));
    connect(m_CPUCores, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when the pop-up has no current entry; there is no count to store then.
        if (index >= 0)
            setCpuCore(m_CPUCores->itemData(index).toInt());
    });
}

// Watches the main window for the player view's sake. Passing the event on to the base class
// leaves it unconsumed, so the window still handles its own resize. trackWindowFrame returns at
// once as long as the player view has no parent.
bool ZQAppController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mainWindow && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        trackWindowFrame();
    return QObject::eventFilter(watched, event);
}

void ZQAppController::setupButtonImages()
{
    // The play and pause buttons are absent, since their pictures follow the player's state. The
    // DVD button keeps the name that imageButton gave it.
    const QList<std::pair<KWButton *, const char *>> hover = {
        {m_videoLoadButton, "load_video_clip_on.png"}, {m_photoLoadButton, "load_photo_folder_on.png"},
        {m_youtubeDownloadButton, "you_tube_download_on.png"}, {m_cameraButton, "camera_on.png"},
        {m_recordBUtton, "record_desktop_on.png"}, {m_settingButton, "setting_on.png"},
        {m_clearAllButton, "yt_clear_all_on.png"}, {m_right_run_btn, "right_run_on.png"},
        {m_capureSnap, "right_snapshot_on.png"}, {m_openFile, "right_open_video_on.png"}};
    for (const auto &[button, image] : hover) {
        if (button)
            button->setHighlightImageName(QString::fromLatin1(image));
    }
    if (m_mergeAllButton) {
        // This leaves the merge switch off and usable, whatever its state before.
        m_mergeAllButton->setOn(false);
        m_mergeAllButton->setEnable(true);
    }
}

void ZQAppController::setupDVDLoadMenu()
{
    if (!m_DVDLoadButton)
        return;
    // Owned by the button, so the menu goes away with it; the member is an additional pointer.
    auto *menu = new QMenu(QStringLiteral("DVDLoadMenu"), m_DVDLoadButton);
    menu->setObjectName(QStringLiteral("DVDLoadMenu"));
    // Title, icon and reaction stand together, so a new DVD source needs one more row here.
    const QList<std::tuple<QString, const char *, void (ZQAppController::*)()>> items = {
        {tr("DVD Disc"), "dvd_disc_nor.png", &ZQAppController::dvdLoad_Disc},
        {tr("DVD Path"), "dvd_path_nor.png", &ZQAppController::dvdLoad_Path},
        {tr("ISO"), "iso_nor.png", &ZQAppController::dvdLoad_ISO}};
    for (const auto &[title, image, action] : items) {
        QAction *item = menu->addAction(QIcon(QPixmap::fromImage(imageNamed(QString::fromLatin1(image)))), title);
        // The init-capture copies the member pointer, because the loop variable action is a
        // structured binding and is gone when the entry is chosen.
        connect(item, &QAction::triggered, this, [this, action = action] { (this->*action)(); });
    }
    m_DVDLoadMenu = menu;
    m_DVDLoadButton->setMenu(menu);
}

void ZQAppController::setupSliders()
{
    // A second call finds the seek slider and returns, so the row does not get a second pair.
    if (!m_rightAreaBox || m_durationSlider)
        return;
    auto *transport = m_rightAreaBox->findChild<QHBoxLayout *>(QStringLiteral("transportRow"));
    m_durationSlider = new ZQSlider(m_rightAreaBox);
    m_durationSlider->setObjectName(QStringLiteral("durationSlider"));
    // Disabled until mplayerWillStartNotification; its range follows when the length is known. The
    // volume slider is not disabled.
    m_durationSlider->setEnabled(false);
    m_durationSlider->setValue(0);
    m_durationSlider->setFixedHeight(12);
    m_durationSlider->setMinimumWidth(120);
    connect(m_durationSlider, &ZQSlider::triggered, this, [this] { durationValueChanged(); });
    m_volumeSlider = new ZQSlider(m_rightAreaBox);
    m_volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    m_volumeSlider->setFixedSize(76, 12);
    connect(m_volumeSlider, &ZQSlider::triggered, this, [this] { volumeValueChanged(); });
    if (transport) {
        // In place of the stretch that kept the row's end.
        transport->insertWidget(2, m_durationSlider, 1);
        // Indexes count layout items: Play is 0, Pause 1 and the seek slider 2, so the volume
        // slider takes 3 and the row's own stretch moves to 4.
        transport->insertWidget(3, m_volumeSlider);
    }
    // The same state that mplayerEndedNotification restores: no snapshots without a playing video.
    for (QWidget *control : {static_cast<QWidget *>(m_capureSnap.data()), static_cast<QWidget *>(m_openFile.data())}) {
        if (control)
            control->setEnabled(false);
    }
}

void ZQAppController::doPrepertyWork()
{
    m_mediaFiles.clear();
    if (!m_tableView)
        return;
    // The list view receives the address of the controller's own list, not a copy, so both look at
    // the same items and the controller's list must outlive that use.
    m_tableView->setDatasource(&m_mediaFiles);
    m_tableView->setDelegate(this);
}

void ZQAppController::setupSelectionMenu(QWidget *window)
{
    auto *mainWindow = qobject_cast<QMainWindow *>(window);
    if (!mainWindow)
        return;
    QMenu *menu = mainWindow->menuBar()->addMenu(tr("Edit"));
    menu->setObjectName(QStringLiteral("selectionMenu"));
    // What an entry needs to do anything: items in the list, or that many selected rows.
    enum Needs { Items, Selection, OneSelected, TwoSelected };
    // The titles are only marked for translation here with QT_TR_NOOP; tr looks them up when the
    // action is made.
    const struct {
        const char *name;
        const char *title;
        void (ZQAppController::*action)();
        Needs needs;
    } entries[] = {
        {"mergerSelected", QT_TR_NOOP("Merge Selected"), &ZQAppController::mergerSelected, TwoSelected},
        {"renameSelected", QT_TR_NOOP("Rename"), &ZQAppController::renameSelected, Selection},
        {"editSelected", QT_TR_NOOP("Edit"), &ZQAppController::editSelected, OneSelected},
        {"infoOfSelected", QT_TR_NOOP("Information"), &ZQAppController::infoOfSelected, Selection},
        {"removeSelected", QT_TR_NOOP("Remove"), &ZQAppController::removeSelected, Selection},
        {"clearAll", QT_TR_NOOP("Clear All"), &ZQAppController::clearAll, Items},
    };
    // The entries array ends with this method, so the actions and their needs are copied into a
    // list that the lambda keeps.
    QList<std::pair<QAction *, Needs>> needs;
    for (const auto &entry : entries) {
        QAction *action = menu->addAction(tr(entry.title));
        action->setObjectName(QString::fromLatin1(entry.name));
        connect(action, &QAction::triggered, this, [this, method = entry.action] { (this->*method)(); });
        needs.append({action, entry.needs});
    }
    // An entry that would do nothing is disabled when the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, needs] {
        // Counted afresh at each opening. With one row selected, Rename, Edit, Information and
        // Remove are enabled and Merge Selected is not; with two, Merge Selected is enabled and
        // Edit is not.
        const int selected = selectedCount();
        for (const auto &[action, need] : needs) {
            switch (need) {
            case Items:
                action->setEnabled(!m_mediaFiles.isEmpty());
                break;
            case Selection:
                action->setEnabled(selected > 0);
                break;
            case OneSelected:
                action->setEnabled(selected == 1);
                break;
            case TwoSelected:
                action->setEnabled(selected >= 2);
                break;
            }
        }
    });
}

void ZQAppController::setupViewMenu(QWidget *window)
{
    auto *mainWindow = qobject_cast<QMainWindow *>(window);
    if (!mainWindow)
        return;
    QMenu *menu = mainWindow->menuBar()->addMenu(tr("View"));
    menu->setObjectName(QStringLiteral("viewMenu"));
    QAction *action = menu->addAction(tr("Full Screen"));
    // fullScreenAction finds the action by this name; renaming it here alone would leave it
    // disabled for good, since the lookup would return null.
    action->setObjectName(QStringLiteral("makeFullScreen"));
    // The desktop's own full-screen keys, F11 where the platform names none. The full-screen
    // player is a window of its own: the keys must reach it there too, to leave.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::FullScreen);
    if (keys.isEmpty())
        keys.append(QKeySequence(Qt::Key_F11));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::ApplicationShortcut);
    // Also turns off the shortcuts. mplayerDidStartNotification enables the action and
    // mplayerEndedNotification disables it again.
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, &ZQAppController::makeFullScreen);
}

// Null before the main window or its View menu exists, so callers check the result.
QAction *ZQAppController::fullScreenAction() const
{
    return m_mainWindow ? m_mainWindow->findChild<QAction *>(QStringLiteral("makeFullScreen")) : nullptr;
}
