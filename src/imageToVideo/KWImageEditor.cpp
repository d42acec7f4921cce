/*
 * Runs the sheet that edits one slideshow: its photo tree, sort order, photo duration, transitions
 * and live preview. setGraphicsNode comes before displayOnWindow, which fills the controls from
 * the slideshow's setting and opens the panel; edits are then written straight into the slideshow.
 * Setters store a value and emit a change signal, and the connections made in bindControls bring
 * the widgets up to date. The browser shows the folders or one folder's photos, as m_displayFolder
 * tells, and is reset when that list is edited. Leaving drops the slideshow, the transition strip
 * and the timer.
 */
#include "imageToVideo/KWImageEditor.h"

#include "Utilities/KWFormat.h"
#include "Utilities/Utilities.h"
#include "imageToVideo/KWImageBrowserView.h"
#include "imageToVideo/KWSlideshowImages.h"
#include "imageToVideo/SlideshowView.h"
#include "imageToVideo/ZQEffectManager.h"
#include "model/KWGraphicsNode.h"
#include "platform/KWImageStore.h"
#include "platform/KWNotificationCenter.h"
#include "tableView/ZQMediaTableView.h"

#include <QtCore/QTimer>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The browser's background: grey 212/255.
const QColor kBrowserBackground(212, 212, 212);
// Seconds per photo when the duration text gives 1 or less, or is not a number.
constexpr float kFallbackInterval = 2.0f;

QString oneDecimal(double value)
{
    return KWFormat("%.1f", value);
}

// The sort pop-up's item for a stored key: 100 file name, 102 creation date, else position.
int sortPopupIndexOfKey(int key)
{
    // The numbers returned here must follow the order in which buildBrowserColumn adds the
    // pop-up's items: position 0, date 1, name 2.
    if (key == kKWImageNodeSortByName)
        return 2;
    if (key == kKWImageNodeSortByDate)
        return 1;
    return 0;
}

} // namespace

KWImageEditor::KWImageEditor(QObject *parent)
    : QObject(parent)
{
    KWRegisterSlideshowImages();
    // bindControls connects widgets that buildPanel makes, so this order is fixed. The duration
    // fields below are set without a signal; the box stays empty until displayOnWindow publishes
    // them.
    buildPanel();
    bindControls();
    m_valueOfDuration = QStringLiteral("2.0");
    m_displayDurations = defaultDurations();
}

KWImageEditor::~KWImageEditor()
{
    // The timer's slot draws into the viewer, which belongs to the panel, so the timer goes first.
    stopSlideshowTimer();
    delete m_panel.data();
}

QStringList KWImageEditor::defaultDurations()
{
    // Written with one decimal like the output of oneDecimal, because the duration box looks a
    // value up by its text.
    return {QStringLiteral("2.0"), QStringLiteral("4.0"), QStringLiteral("6.0"), QStringLiteral("8.0"),
            QStringLiteral("10.0")};
}

// ---- The sheet's controls ----

void KWImageEditor::buildPanel()
{
    m_panel = new QDialog;
    m_panel->setObjectName(QStringLiteral("KWImageEditor"));
    m_panel->setWindowTitle(tr("Edit Slideshow"));
    auto *root = new QVBoxLayout(m_panel);
    auto *columns = new QHBoxLayout;
    columns->addWidget(buildPreviewColumn(), 0, Qt::AlignTop);
    columns->addWidget(buildBrowserColumn(), 1);
    root->addLayout(columns, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), m_panel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *done = new QPushButton(tr("Done"), m_panel);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    root->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &KWImageEditor::onCancel);
    connect(done, &QPushButton::clicked, this, &KWImageEditor::onDone);
    // Escape and the window's close button end the sheet as Cancel does.
    connect(m_panel, &QDialog::finished, this, [this] {
        // After Done or Cancel the slideshow has already been dropped, so this test keeps
        // onLeaveEditor from running twice. After Escape or the close button it is still set, and
        // the leaving happens here.
        if (m_graphicsNode)
            onLeaveEditor();
        sheetDidEnd();
    });
}

QWidget *KWImageEditor::buildPreviewColumn()
{
    auto *column = new QWidget(m_panel);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    m_previewArea = new QWidget(column);
    m_previewArea->setObjectName(QStringLiteral("previewArea"));
    m_previewArea->setFixedSize(kPreviewAreaWidth, kPreviewAreaHeight);
    // The viewer is placed by geometry and not by a layout, so that onTransitionPressed can
    // shorten it and put the strip underneath.
    m_slideshowViewer = new SlideshowView(m_previewArea);
    m_slideshowViewer->setGeometry(0, 0, kPreviewAreaWidth, kPreviewAreaHeight);
    layout->addWidget(m_previewArea);

    auto *controls = new QHBoxLayout;
    m_previewButton = new QToolButton(column);
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    m_previewButton->setAutoRaise(true);
    m_previewButton->setIconSize(QSize(32, 32));
    m_previewButton->setToolTip(tr("Play or stop the preview"));
    m_transitionButton = new QPushButton(tr("Transitions"), column);
    m_transitionButton->setObjectName(QStringLiteral("transitionButton"));
    m_durationBox = new QComboBox(column);
    m_durationBox->setObjectName(QStringLiteral("durationBox"));
    m_durationBox->setEditable(true);
    // A typed duration does not become a list item; the list is filled from m_displayDurations
    // alone.
    m_durationBox->setInsertPolicy(QComboBox::NoInsert);
    m_durationBox->setMinimumContentsLength(5);
    controls->addWidget(m_previewButton);
    controls->addWidget(m_transitionButton);
    controls->addStretch(1);
    controls->addWidget(new QLabel(tr("Seconds per photo:"), column));
    controls->addWidget(m_durationBox);
    layout->addLayout(controls);

    auto *totals = new QHBoxLayout;
    m_totalVideoLabel = new QLabel(column);
    m_totalVideoLabel->setObjectName(QStringLiteral("totalVideoLabel"));
    m_totalAudioLabel = new QLabel(column);
    m_totalAudioLabel->setObjectName(QStringLiteral("totalAudioLabel"));
    totals->addWidget(m_totalVideoLabel);
    totals->addStretch(1);
    totals->addWidget(m_totalAudioLabel);
    layout->addLayout(totals);
    return column;
}

QWidget *KWImageEditor::buildBrowserColumn()
{
    auto *column = new QWidget(m_panel);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *tools = new QHBoxLayout;
    m_goRootButton = new QPushButton(tr("All Folders"), column);
    m_goRootButton->setObjectName(QStringLiteral("goRootButton"));
    auto *addFolder = new QPushButton(tr("Add Folder..."), column);
    addFolder->setObjectName(QStringLiteral("addFolderButton"));
    auto *remove = new QPushButton(tr("Remove"), column);
    remove->setObjectName(QStringLiteral("removeButton"));
    tools->addWidget(m_goRootButton);
    tools->addWidget(addFolder);
    tools->addWidget(remove);
    tools->addStretch(1);
    layout->addLayout(tools);
    connect(m_goRootButton, &QPushButton::clicked, this, &KWImageEditor::onGoToRoot);
    connect(addFolder, &QPushButton::clicked, this, &KWImageEditor::onAddPhotoFolder);
    connect(remove, &QPushButton::clicked, this, &KWImageEditor::onRemove);

    auto *sorting = new QHBoxLayout;
    sorting->addWidget(new QLabel(tr("Sort by:"), column));
    m_sortBy = new QComboBox(column);
    m_sortBy->setObjectName(QStringLiteral("sortBy"));
    // The item order is a contract with sortPopupIndexOfKey and with kSortKeys, which is indexed
    // by the chosen item.
    m_sortBy->addItems({tr("GPS Position"), tr("Creation Date"), tr("File Name")});
    sorting->addWidget(m_sortBy);
    m_sortType = new QButtonGroup(column);
    m_sortType->setExclusive(true);
    const QStringList segments = {tr("Descending"), tr("Ascending")};
    for (int segment = 0; segment < segments.size(); ++segment) {
        auto *button = new QToolButton(column);
        button->setText(segments.at(segment));
        button->setCheckable(true);
        button->setObjectName(segment == kSegmentDescending ? QStringLiteral("descendingSegment")
                                                            : QStringLiteral("ascendingSegment"));
        // The segment number becomes the button's id, which checkedId and button() use later to
        // read and set the direction.
        m_sortType->addButton(button, segment);
        sorting->addWidget(button);
    }
    sorting->addStretch(1);
    layout->addLayout(sorting);
    // Both signals come from user actions only, so makeUISettingControlFitNodeSetting can set
    // these controls without sorting the photos.
    connect(m_sortBy, &QComboBox::activated, this, &KWImageEditor::onSortImageTypeChanged);
    connect(m_sortType, &QButtonGroup::idClicked, this, &KWImageEditor::onSortImageTypeChanged);

    m_imageBrowserView = new KWImageBrowserView(column);
    m_imageBrowserView->setObjectName(QStringLiteral("imageBrowserView"));
    // The view owns the model, but the node list the model shows stays with the slideshow or
    // folder.
    m_browserModel = new KWImageBrowserModel(m_imageBrowserView);
    m_imageBrowserView->setModel(m_browserModel);
    m_imageBrowserView->setMinimumSize(420, 300);
    m_imageBrowserView->acceptsDrag = [this](QObject *source) { return draggingEntered(source); };
    m_imageBrowserView->moveRows = [this](const QList<int> &rows, int destination) {
        imageBrowserMoveItemsAtIndexesToIndex(rows, destination);
    };
    m_imageBrowserView->removeRows = [this](const QList<int> &rows) { imageBrowserRemoveItemsAtIndexes(rows); };
    connect(m_imageBrowserView, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { imageBrowserCellWasDoubleClickedAtIndex(index.row()); });
    layout->addWidget(m_imageBrowserView, 1);

    layout->addWidget(new QLabel(tr("Background music:"), column));
    m_audioList = new QTableWidget(0, 3, column);
    m_audioList->setObjectName(QStringLiteral("audioList"));
    m_audioList->setHorizontalHeaderLabels({tr("File"), tr("Duration"), QString()});
    m_audioList->verticalHeader()->hide();
    m_audioList->verticalHeader()->setDefaultSectionSize(18);
    m_audioList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_audioList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_audioList->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_audioList->horizontalHeader()->resizeSection(2, 24);
    m_audioList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_audioList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_audioList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_audioList->setFixedHeight(110);
    layout->addWidget(m_audioList);
    // The last column is each row's remove button: a click selects the row, then removes it.
    connect(m_audioList, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 2) {
            // buttonCellClick takes its row from the selection, not from the click.
            m_audioList->selectRow(row);
            buttonCellClick();
        }
    });

    auto *music = new QHBoxLayout;
    auto *addMusic = new QPushButton(tr("Add Music..."), column);
    addMusic->setObjectName(QStringLiteral("addMusicButton"));
    m_autoDurationNote = new QLabel(tr("Photo duration fits the music."), column);
    m_autoDurationNote->setObjectName(QStringLiteral("autoDurationNote"));
    music->addWidget(addMusic);
    music->addWidget(m_autoDurationNote, 1);
    layout->addLayout(music);
    connect(addMusic, &QPushButton::clicked, this, &KWImageEditor::addMovieMusic);
    return column;
}

void KWImageEditor::bindControls()
{
    connect(this, &KWImageEditor::stateOfGoRootChanged, this,
            [this] { m_goRootButton->setEnabled(m_stateOfGoRoot); });
    // The note stays true: shown while the slideshow lasts as long as its music.
    const auto showAutoDurationNote = [this] {
        // A slideshow of 59.97 seconds rounds to 60 and so matches 60 seconds of music. The
        // duration of the photos, the music and the automatic state can each change the answer,
        // hence the three connections below.
        m_autoDurationNote->setVisible(m_stateOfAutoCaltulate && m_graphicsNode
                                       && std::lround(m_graphicsNode->videoDuration()) == m_graphicsNode->audioDuration());
    };
    connect(this, &KWImageEditor::stateOfAutoCaltulateChanged, this, showAutoDurationNote);
    connect(this, &KWImageEditor::totalVideoDurationChanged, this, showAutoDurationNote);
    connect(this, &KWImageEditor::totalAudioDurationChanged, this, showAutoDurationNote);
    connect(this, &KWImageEditor::displayDurationsChanged, this, [this] {
        // Refilling the box would otherwise send out its own change signals.
        const QSignalBlocker blocker(m_durationBox);
        m_durationBox->clear();
        m_durationBox->addItems(m_displayDurations);
        // Adding items to an empty box selects the first one, so the current value has to be put
        // back last.
        m_durationBox->setCurrentText(m_valueOfDuration);
    });
    connect(this, &KWImageEditor::valueOfDurationChanged, this, [this] {
        const QSignalBlocker blocker(m_durationBox);
        const int index = m_durationBox->findText(m_valueOfDuration);
        // A value outside the list, such as a typed "3.5", gives -1; then only the text is set and
        // no item is selected.
        if (index >= 0)
            m_durationBox->setCurrentIndex(index);
        m_durationBox->setCurrentText(m_valueOfDuration);
    });
    // One signal drives the next: a new duration refreshes the total label and the note above
    // without a separate call.
    connect(this, &KWImageEditor::valueOfDurationChanged, this, &KWImageEditor::totalVideoDurationChanged);
    connect(this, &KWImageEditor::totalVideoDurationChanged, this,
            [this] { m_totalVideoLabel->setText(tr("Slideshow: %1").arg(totalVideoDuration())); });
    connect(this, &KWImageEditor::totalAudioDurationChanged, this,
            [this] { m_totalAudioLabel->setText(tr("Music: %1").arg(totalAudioDuration())); });
    connect(this, &KWImageEditor::imageForPreviewButtonChanged, this,
            [this] { m_previewButton->setIcon(QIcon(QPixmap::fromImage(imageForPreviewButton()))); });
    connect(m_transitionButton, &QPushButton::clicked, this, &KWImageEditor::onTransitionPressed);
    connect(m_previewButton, &QToolButton::clicked, this, &KWImageEditor::onPlay);
    connect(m_durationBox, &QComboBox::activated, this,
            [this](int index) { setValueOfDuration(m_durationBox->itemText(index)); });
    connect(m_durationBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the focus merely leaves the box. Without this test an
        // untouched "3.3" would replace a stored 3.27 and start the preview.
        if (m_durationBox->currentText() != m_valueOfDuration)
            setValueOfDuration(m_durationBox->currentText());
    });

    QPalette palette = m_imageBrowserView->palette();
    // An item view paints its background with the Base colour.
    palette.setColor(QPalette::Base, kBrowserBackground);
    m_imageBrowserView->setPalette(palette);
    // No change signal has been sent yet, so the starting states are set by hand.
    m_goRootButton->setEnabled(false);
    m_autoDurationNote->setVisible(false);
}

QFileDialog *KWImageEditor::addPhotoPanel() const
{
    return m_addPhotoPanel.data();
}

QFileDialog *KWImageEditor::addMusicPanel() const
{
    return m_addMusicPanel.data();
}

// ---- Opening and leaving ----

void KWImageEditor::setGraphicsNode(const std::shared_ptr<KWGraphicsNode> &item)
{
    m_graphicsNode = item;
    // The open folder belongs to the previous slideshow. The browser model may still point into
    // that slideshow's list, so reloadBrowser must follow before anything is drawn.
    m_displayFolder = nullptr;
    reloadBrowser();
}

void KWImageEditor::displayOnWindow(QWidget *window)
{
    reloadMusicTable();
    setStateOfGoRoot(false);
    setStateOfAutoCaltulate(m_graphicsNode && !m_graphicsNode->audioTracks().isEmpty());
    Q_EMIT imageForPreviewButtonChanged();

    // The first photo is shown as a still until the preview runs; advanceSlideshow counts on this
    // when it has no current photo and goes on to the second.
    const KWImageNodeList photos = allImagesNodesWithoutFolderNode();
    if (!photos.isEmpty() && photos.first()) {
        QImageReader reader(photos.first()->path());
        // Applies the orientation stored in the file, so a photo taken upright is not shown lying
        // on its side.
        reader.setAutoTransform(true);
        m_slideshowViewer->displayDefaultImage(reader.read());
    }
    // Filling the list shows the value left from before; the next call replaces it with this
    // slideshow's own interval.
    setDisplayDurations(defaultDurations());
    makeUISettingControlFitNodeSetting();
    Q_EMIT totalVideoDurationChanged();
    Q_EMIT totalAudioDurationChanged();

    // Setting a parent alone resets the window flags and would embed the panel in the window as a
    // plain child. Passing them on with Qt::Dialog keeps it a window of its own.
    if (window && m_panel->parentWidget() != window)
        m_panel->setParent(window, m_panel->windowFlags() | Qt::Dialog);
    m_panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_panel->adjustSize();
    // open() returns at once, so the lines below run with the sheet already up; its end is
    // reported through the finished signal.
    m_panel->open();

    // This call is a toggle. onLeaveEditor closes the strip, so at this point it opens one.
    onTransitionPressed();
    reloadBrowser();
}

void KWImageEditor::makeUISettingControlFitNodeSetting()
{
    if (!m_graphicsNode)
        return;
    const auto setting = m_graphicsNode->setting();
    m_sortBy->setCurrentIndex(sortPopupIndexOfKey(setting->sortby()));
    // The stored direction: -1 (and 0) sorts ascending, anything above 0 descending.
    const int segment = setting->ascOrDesc() == kKWImageNodeOrderAscending ? kSegmentAscending : kSegmentDescending;
    m_sortType->button(segment)->setChecked(true);
    // Only the text is set, so the stored interval keeps its exact value although the box shows
    // one decimal.
    setValueOfDurationText(oneDecimal(setting->interval()));
}

void KWImageEditor::onDone()
{
    // Leaving comes before accept(), which emits finished; that handler then finds no slideshow
    // and only ends the sheet.
    onLeaveEditor();
    m_panel->accept();
}

void KWImageEditor::onCancel()
{
    onLeaveEditor();
    m_panel->reject();
}

void KWImageEditor::onLeaveEditor()
{
    // Dropped first, so the browser lets go of the node list and onEffectsSelectionChanged can no
    // longer write to the slideshow while the strip is closed.
    setGraphicsNode(nullptr);
    if (m_effectsView)
        onTransitionPressed();
    stopSlideshowTimer();
    m_slideshowViewer->clear();
    // Releases the shared photo, so the next slideshow does not start from a photo of this one.
    m_slideshowCurrentAsset = nullptr;
    // The button's picture depends on whether the timer exists, so the signal follows
    // stopSlideshowTimer.
    Q_EMIT imageForPreviewButtonChanged();
}

void KWImageEditor::sheetDidEnd()
{
    // Reached through the finished signal, so it runs for each way of closing the sheet.
    KWNotificationCenter::defaultCenter().post(kZQMediaTableViewRefreshAllCells);
    m_panel->hide();
}

// ---- Browsing ----

KWImageNodeList *KWImageEditor::imageNodesAtCurrentLevel() const
{
    // The result points at the live list, so callers edit the slideshow in place and must reload
    // the browser afterwards. It is null when no slideshow is set.
    if (m_displayFolder)
        return &m_displayFolder->imageNodes();
    if (m_graphicsNode)
        return &m_graphicsNode->imageNodes();
    return nullptr;
}

KWImageNodeList KWImageEditor::allImagesNodesWithoutFolderNode() const
{
    KWImageNodeList photos;
    if (!m_graphicsNode)
        return photos;
    // Goes one level down, in folder order: folders of 3 and 2 photos give positions 0 to 2 and 3
    // to 4. The result is a new list sharing the same nodes, so changing it does not alter the
    // slideshow.
    for (const auto &folder : m_graphicsNode->imageNodes()) {
        if (folder)
            photos += folder->imageNodes();
    }
    return photos;
}

void KWImageEditor::setStateOfGoRoot(bool on)
{
    m_stateOfGoRoot = on;
    Q_EMIT stateOfGoRootChanged();
}

void KWImageEditor::reloadBrowser()
{
    // Entries can be moved only among the folders, the same rule as in draggingEntered. It is set
    // before setLevel, whose reset makes the view read the entries anew.
    m_browserModel->setDragEnabled(!m_displayFolder);
    m_browserModel->setLevel(imageNodesAtCurrentLevel());
}

void KWImageEditor::onGoToRoot()
{
    // Must be cleared before reloadBrowser, which picks the list by this field.
    m_displayFolder = nullptr;
    setStateOfGoRoot(false);
    reloadBrowser();
}

void KWImageEditor::imageBrowserCellWasDoubleClickedAtIndex(int index)
{
    KWImageNodeList *level = imageNodesAtCurrentLevel();
    if (!level || index < 0 || index >= level->size())
        return;
    // The shared pointer is copied, so the folder stays alive while it is displayed. Photos fall
    // out below: a double click opens folders only.
    const std::shared_ptr<KWImageNode> entry = level->at(index);
    if (!entry || !entry->isFolder())
        return;
    m_displayFolder = entry;
    setStateOfGoRoot(true);
    reloadBrowser();
}

// ---- Changing the photos ----

void KWImageEditor::onAddPhotoFolder()
{
    if (!m_graphicsNode)
        return;
    auto *panel = new QFileDialog(m_panel, tr("Add Photo Folders"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog is required here, because the loop below changes list views inside it.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    // Several folders at once: the panel's own lists take an extended selection.
    for (QAbstractItemView *view : panel->findChildren<QAbstractItemView *>()) {
        if (qobject_cast<QListView *>(view) || qobject_cast<QTreeView *>(view))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    panel->setWindowModality(Qt::WindowModal);
    // The panel is still alive while finished is delivered, as its deletion on close is deferred,
    // so its selection can be read here.
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        addPhotoPanelDidEndReturnCode(result == QDialog::Accepted ? 1 : 0, panel->selectedFiles());
    });
    m_addPhotoPanel = panel;
    panel->open();
}

void KWImageEditor::addPhotoPanelDidEndReturnCode(int code, const QStringList &folders)
{
    if (code != 1 || !m_graphicsNode)
        return;
    QStringList cleaned;
    // Makes each path absolute and tidy: "/a/b/../c/" becomes "/a/c".
    for (const QString &folder : folders)
        cleaned << QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    m_graphicsNode->appendingPhotosWithDir(cleaned);
    Q_EMIT totalVideoDurationChanged();
    // New folders stand at the top level, so the browser goes there to show them; this also resets
    // the model.
    onGoToRoot();
}

void KWImageEditor::onRemove()
{
    imageBrowserRemoveItemsAtIndexes(m_imageBrowserView->selectedRows());
}

void KWImageEditor::imageBrowserRemoveItemsAtIndexes(const QList<int> &indexes)
{
    KWImageNodeList *level = imageNodesAtCurrentLevel();
    if (level) {
        QList<int> rows = indexes;
        // Removing from the highest row down keeps the lower numbers valid. For rows 1 and 3,
        // taking 1 first would shift the old row 3 to 2, and the wrong entry would go.
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        // A row given twice would otherwise remove its neighbour as well.
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (int row : rows) {
            if (row >= 0 && row < level->size())
                level->removeAt(row);
        }
        Q_EMIT totalVideoDurationChanged();
    }
    reloadBrowser();
}

// Takes the rows out, then inserts them as one block in their old relative order. For A B C D E
// with rows 1 and 3 and destination 4, B and D are lifted, A C E remains, and 4 less the 2 rows
// before it gives 2: the result is A C B D E.
bool KWImageEditor::imageBrowserMoveItemsAtIndexesToIndex(const QList<int> &indexes, int destination)
{
    KWImageNodeList *level = imageNodesAtCurrentLevel();
    if (!level)
        return false;
    QList<int> rows;
    for (int row : indexes) {
        // Rows out of range or named twice are skipped, so no entry is lifted twice.
        if (row >= 0 && row < level->size() && !rows.contains(row))
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    KWImageNodeList moved;
    int before = 0;
    for (int row : rows) {
        // The copy keeps the node alive while it is out of the list.
        moved << level->at(row);
        if (row < destination)
            ++before;
    }
    // Highest row first, so that the rows still to be removed keep their numbers.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        level->removeAt(*it);
    // The destination was counted with the moved rows in place, so those before it are subtracted.
    // A destination beyond either end is brought back into the list.
    const int at = std::clamp(destination - before, 0, int(level->size()));
    for (int i = 0; i < moved.size(); ++i)
        level->insert(at + i, moved.at(i));
    reloadBrowser();
    return true;
}

bool KWImageEditor::draggingEntered(QObject *source) const
{
    // moveRows receives this view's selected rows, so a drag from elsewhere would have no meaning
    // here.
    return source == m_imageBrowserView && m_graphicsNode && !m_displayFolder;
}

void KWImageEditor::onSortImageTypeChanged()
{
    // The pop-up and the direction buttons share this slot, so both controls are read, whichever
    // one was used. An index of -1, nothing chosen, leaves the order alone.
    const int item = m_sortBy->currentIndex();
    if (m_graphicsNode && item >= 0 && item < int(std::size(kSortKeys))) {
        // Segment 0 reads "Descending", segment 1 "Ascending"; the model sorts ascending for a
        // direction of 0 or less.
        const int direction = m_sortType->checkedId() == kSegmentDescending ? kKWImageNodeOrderDescending
                                                                           : kKWImageNodeOrderAscending;
        m_graphicsNode->sortPhotoNodeWithOrderType(kSortKeys[item], direction);
    }
    reloadBrowser();
}

// ---- Duration ----

void KWImageEditor::setDisplayDurations(const QStringList &durations)
{
    m_displayDurations = durations;
    Q_EMIT displayDurationsChanged();
}

// Changes only the text and what is shown. The timer and the stored interval stay as they are,
// which is why filling the sheet and fitting the music use it.
void KWImageEditor::setValueOfDurationText(const QString &text)
{
    m_valueOfDuration = text;
    Q_EMIT valueOfDurationChanged();
}

// For a duration picked or typed by the user: it updates the text, the timer and the slideshow.
// The text is set first, because slideshowInterval reads it in the steps that follow.
void KWImageEditor::setValueOfDuration(const QString &value)
{
    // Never longer than the engine shows a photo.
    setValueOfDurationText(oneDecimal(std::min(value.trimmed().toDouble(), double(kKWLongestPhotoInterval))));
    // A timer keeps the interval it was made with, so it is replaced. The preview runs afterwards
    // even if it was stopped before.
    stopSlideshowTimer();
    startSlideshowTimer();
    if (m_graphicsNode)
        m_graphicsNode->setting()->setInterval(slideshowInterval());
    // Setting the text already sent this signal, but before the new interval was stored; the
    // second one makes the label show the new total.
    Q_EMIT totalVideoDurationChanged();
    Q_EMIT imageForPreviewButtonChanged();
}

float KWImageEditor::slideshowInterval() const
{
    const float value = m_valueOfDuration.toFloat();
    // Text that is no number converts to 0 and gets the fallback too: "1.5" gives 1.5, while "1.0"
    // gives 2.0.
    return value > 1.0f ? value : kFallbackInterval;
}

QString KWImageEditor::totalVideoDuration() const
{
    if (!m_graphicsNode)
        return KWFormatDuration(0);
    // Rounded: a duration that fits the music may come out a hair under its whole seconds.
    return KWFormatDuration(std::lround(std::max(0.0f, m_graphicsNode->videoDuration())));
}

QString KWImageEditor::totalAudioDuration() const
{
    return KWFormatDuration(m_graphicsNode ? m_graphicsNode->audioDuration() : 0);
}

// ---- Transitions ----

void KWImageEditor::onTransitionPressed()
{
    // The first press opens the strip and the next closes it. The pointer tells which, so it must
    // be null again after the delete.
    if (m_effectsView) {
        m_effectsView->stopPreview();
        delete m_effectsView;
        m_effectsView = nullptr;
        return;
    }
    auto *strip = new KWEffectPreview(QPoint(0, 0), m_previewArea);
    strip->setObjectName(QStringLiteral("effectsView"));
    strip->setDelegate(this);
    QList<std::shared_ptr<ZQFilter>> filters;
    // Each filter's position in the list equals its effect type, so the positions stored in the
    // setting can be handed back as the selection.
    for (int type = 0; type < kZQEffectTypeCount; ++type)
        filters << ZQEffectManager::independentFilterWithType(type);
    strip->setPrevieFiltersWithSelectedFilterIndex(filters, m_graphicsNode ? m_graphicsNode->setting()->transitions()
                                                                            : QList<int>());
    const KWImageNodeList photos = allImagesNodesWithoutFolderNode();
    // The demo needs two pictures to pass between; with fewer photos none are set.
    if (photos.size() >= 2) {
        strip->setDemoImages({ThumbnailOfImage(photos.at(0)->path(), kDemoImageWidth, kDemoImageHeight),
                              ThumbnailOfImage(photos.at(1)->path(), kDemoImageWidth, kDemoImageHeight)});
    }
    // The viewer keeps its shorter height after the strip closes, so the flag stays set. Without
    // it, each opening would take the strip's height off again.
    if (!m_previewMadeRoomForStrip) {
        // The live preview gives the strip its bottom, once.
        m_previewMadeRoomForStrip = true;
        QRect frame = m_slideshowViewer->geometry();
        frame.setHeight(frame.height() - strip->height());
        m_slideshowViewer->setGeometry(frame);
    }
    // Puts the strip against the lower edge: in an area 300 high, a strip of 60 starts at 260 less
    // 20, that is 240.
    strip->move(0, m_previewArea->height() - strip->height());
    // A child added to a parent that is already visible stays hidden until it is shown.
    strip->show();
    m_effectsView = strip;
    strip->startPreview();
}

void KWImageEditor::onEffectsSelectionChanged(const QList<int> &positions)
{
    // The viewer gets the choice directly so that a running preview follows it; the setting keeps
    // it for the slideshow.
    m_slideshowViewer->setAllowTransitionStyles(positions);
    if (m_graphicsNode)
        m_graphicsNode->setting()->setTransitions(positions);
}

// ---- Live preview ----

void KWImageEditor::onPlay()
{
    // The timer's existence is the playing state, so there is no separate flag to keep in step.
    if (m_slideshowTimer)
        stopSlideshowTimer();
    else
        startSlideshowTimer();
    Q_EMIT imageForPreviewButtonChanged();
}

void KWImageEditor::startSlideshowTimer()
{
    if (m_slideshowTimer)
        return;
    // The viewer may still hold an earlier choice of transitions, so the slideshow's own are set
    // before the first change of photo.
    if (m_graphicsNode)
        m_slideshowViewer->setAllowTransitionStyles(m_graphicsNode->setting()->transitions());
    m_slideshowTimer = new QTimer(this);
    // One second is added to the interval, so 2.0 gives 3000 ms. Rounding matters because a float
    // 2.3 is slightly less than 2.3, and cutting it off would give 3299 instead of 3300.
    m_slideshowTimer->setInterval(int(std::lround((double(slideshowInterval()) + 1.0) * 1000.0)));
    connect(m_slideshowTimer, &QTimer::timeout, this, &KWImageEditor::advanceSlideshow);
    m_slideshowTimer->start();
}

void KWImageEditor::stopSlideshowTimer()
{
    delete m_slideshowTimer;
    // Must be null after the delete, as onPlay, startSlideshowTimer and imageForPreviewButton test
    // this pointer.
    m_slideshowTimer = nullptr;
}

void KWImageEditor::advanceSlideshow()
{
    // Collected anew on each tick, because photos can be added, moved or removed while the preview
    // runs.
    const KWImageNodeList photos = allImagesNodesWithoutFolderNode();
    if (photos.isEmpty())
        return;
    // A current photo that has been removed gives -1, which is raised to 0, as if the first photo
    // were showing.
    const int current = m_slideshowCurrentAsset ? std::max(0, int(photos.indexOf(m_slideshowCurrentAsset))) : 0;
    // Wraps at the end: with 5 photos, 4 is followed by 0.
    const int next = (current + 1) % int(photos.size());
    // With a single photo the next is the same one, so there is nothing to change to.
    if (next == current)
        return;
    const std::shared_ptr<KWImageNode> photo = photos.at(next);
    m_slideshowViewer->transitionToImage(
        photo ? ThumbnailOfImage(photo->path(), kPreviewImageWidth, kPreviewImageHeight) : QImage());
    m_slideshowCurrentAsset = photo;
}

QImage KWImageEditor::imageForPreviewButton() const
{
    // The picture follows the timer, so imageForPreviewButtonChanged has to be sent after the
    // timer is made or deleted.
    return KWImageStore::shared().imageNamed(QLatin1String(m_slideshowTimer ? kP2VStopView : kP2VPreview));
}
