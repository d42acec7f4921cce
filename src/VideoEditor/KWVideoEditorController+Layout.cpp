// The sheet's widgets, built in code, and the binding of each control to the controller's value:
// a control shows the getter's value whenever one of the refresh signals it follows is emitted,
// and hands what the user sets to the setter.

#include "VideoEditor/KWVideoEditorController.h"

#include "CustomerTable/KWProgressIndicator.h"
#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "Utilities/AreaSelect/KWWatermarkView.h"
#include "VideoEditor/KWTabViewItem.h"
#include "VideoEditor/KWVideoEditorSheet.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQSegmentSlider.h"
#include "VideoEditor/ZQTimePicker.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace {

// The refresh signals a control follows.
enum KWRefreshKey { kRefreshNode = 1, kRefreshCropRect = 2, kRefreshWatermarkFrame = 4 };

// Runs refresh on each refresh signal named in keys.
void follow(KWVideoEditorController *controller, QObject *context, const std::function<void()> &refresh, int keys)
{
    // The keys are bits and may be combined: 1 | 2 connects refresh to both the node and the crop
    // signal. Nothing is run at this point, so a control keeps its initial look until the first
    // signal. The connections end when context is destroyed, which keeps refresh from touching a
    // deleted widget.
    if (keys & kRefreshNode)
        QObject::connect(controller, &KWVideoEditorController::updateMediaNodeInformation, context, refresh);
    if (keys & kRefreshCropRect)
        QObject::connect(controller, &KWVideoEditorController::selectedRectChanged, context, refresh);
    if (keys & kRefreshWatermarkFrame)
        QObject::connect(controller, &KWVideoEditorController::watermarkFrameChanged, context, refresh);
}

// bindControl picks among these overloads by widget and value type, so a new kind of control needs
// both a showValue and an onEdit.
void showValue(QCheckBox *box, bool value) { box->setChecked(value); }
void showValue(QSlider *slider, float value) { slider->setValue(int(value)); }
void showValue(QComboBox *box, int value) { box->setCurrentIndex(value); }
// In a list that is not editable, a text that matches no entry leaves the selection unchanged.
void showValue(QComboBox *box, const QString &value) { box->setCurrentText(value); }

// toggled is also emitted when code changes the box, not just on a click, which is why bindControl
// has to block signals during a refresh.
void onEdit(QCheckBox *box, const std::function<void(bool)> &set) { QObject::connect(box, &QCheckBox::toggled, box, set); }
void onEdit(QSlider *slider, const std::function<void(float)> &set)
{
    QObject::connect(slider, &QSlider::valueChanged, slider, [set](int v) { set(float(v)); });
}
void onEdit(QComboBox *box, const std::function<void(int)> &set)
{
    // This too fires on changes made by code, including filling an empty list. Entries must
    // therefore be added before the list is bound, or the setter would run while the page is being
    // built.
    QObject::connect(box, &QComboBox::currentIndexChanged, box, set);
}
void onEdit(QComboBox *box, const std::function<void(QString)> &set)
{
    // textActivated comes only from a choice by the user, and also when the entry already shown is
    // picked again.
    QObject::connect(box, &QComboBox::textActivated, box, set);
}

// The binding helper: the control shows get() on the refresh signals in keys, and set() takes the
// user's changes (never the refreshes: the control's signals are blocked while it is refreshed).
template <class Widget, class Value>
void bindControl(KWVideoEditorController *controller, Widget *widget, std::function<Value()> get,
                 std::function<void(Value)> set, int keys)
{
    // The blocker lives until the end of the lambda and covers the whole of showValue. Without it
    // a refresh would run the setter and write the item, and setters that emit a refresh signal
    // would start another round. It silences every other listener of the widget too, so anything
    // else that depends on the value must follow the refresh signals itself.
    follow(
        controller, widget,
        [widget, get] {
            const QSignalBlocker blocker(widget);
            showValue(widget, get());
        },
        keys);
    // An empty set makes the control display only.
    if (set)
        onEdit(widget, set);
}

// The object name is what controlNamed searches for, so it has to be unique within the sheet.
QCheckBox *enableBox(const QString &name, const QString &text)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(name);
    return box;
}

QDoubleSpinBox *pixelBox(const QString &name)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setDecimals(0);
    // A wide provisional range: the refresh of each field narrows the maximum to the room the
    // picture really has.
    box->setRange(0, 100000);
    box->setSuffix(QStringLiteral(" px"));
    // Without keyboard tracking the value is reported when the entry is finished. Otherwise typing
    // 1280 would set 1, 12 and 128 on the way, and each would resize the area.
    box->setKeyboardTracking(false);
    return box;
}

// The page is made without a parent; addTab gives it one, and that change of parent is what makes
// the page put its light on the tab.
KWTabViewItem *tabPage(const QString &identifier)
{
    auto *page = new KWTabViewItem;
    page->setObjectName(identifier);
    return page;
}

} // namespace

// Builds the whole sheet once. The order matters: the previews come first, then the render
// control, selector and overlay that need them, then the pages, since the crop page reads its
// presets from the selector. Values are not filled in here; the controls take them when the
// refresh signals are emitted.
void KWVideoEditorController::buildSheet()
{
    m_panel = new KWEditorSheet([this] { onEditorDone(); });
    m_panel->setObjectName(QStringLiteral("VideoEditor"));
    // Shown over a window, the sheet belongs to it and may go with it before the controller.
    connect(m_panel, &QObject::destroyed, this, [this] { m_panel = nullptr; });
    m_panel->setWindowTitle(tr("Video Editor"));
    auto *layout = new QVBoxLayout(m_panel);

    // The two previews, side by side: as it is, and as it will be converted.
    auto *previews = new QHBoxLayout;
    m_originalView = new ZQEditMovieView;
    m_effectMovieView = new ZQEditMovieView;
    for (ZQEditMovieView *view : {m_originalView, m_effectMovieView}) {
        // The selector and the overlay are built with this same size, and the spinners are centred
        // by it, so the views must not be resized by the layout.
        view->setFixedSize(kKWEditorPreviewWidth, kKWEditorPreviewHeight);
        previews->addWidget(view);
    }
    m_originalView->setObjectName(QStringLiteral("originalView"));
    m_effectMovieView->setObjectName(QStringLiteral("effectView"));
    layout->addLayout(previews);
    m_renderControl = new ZQViewRenderControl(this);
    m_renderControl->setViews(m_originalView, m_effectMovieView);
    // The selector is a child of the original view and the overlay a child of the effect view, so
    // each is positioned in the coordinates of its own preview and deleted with it.
    m_selectionView = new KWAreaSelectView(QSize(kKWEditorPreviewWidth, kKWEditorPreviewHeight), m_originalView);
    m_watermark = new KWWatermarkView(QSize(kKWEditorPreviewWidth, kKWEditorPreviewHeight), m_effectMovieView);
    // Made after the selector and the overlay, the spinners lie above them, because Qt stacks
    // later children on top.
    m_progressIndicatorONE = new KWProgressIndicator(m_originalView);
    m_progressIndicatorTWO = new KWProgressIndicator(m_effectMovieView);
    for (KWProgressIndicator *spinner : {m_progressIndicatorONE, m_progressIndicatorTWO}) {
        const QSize size = spinner->sizeHint();
        // Half of the space left over goes on each side: a spinner 32 wide in a view 480 wide
        // would start at 224.
        spinner->setGeometry((kKWEditorPreviewWidth - size.width()) / 2, (kKWEditorPreviewHeight - size.height()) / 2,
                             size.width(), size.height());
        spinner->hide();
    }

    // Play button, times and the position slider with the trim handles.
    auto *transport = new QHBoxLayout;
    m_playButton = new QPushButton(tr("Pause"));
    m_playButton->setObjectName(QStringLiteral("playButton"));
    connect(m_playButton, &QPushButton::clicked, this, &KWVideoEditorController::pauseAndContinesEditVideo);
    m_editPlayTime = new QLabel(QStringLiteral("00:00:00"));
    m_editLeftTime = new QLabel(QStringLiteral("-00:00:00"));
    m_editDurationSlider = new ZQSegmentSlider;
    m_editDurationSlider->setObjectName(QStringLiteral("editDurationSlider"));
    connect(m_editDurationSlider, &ZQSegmentSlider::triggered, this, &KWVideoEditorController::taggeDurationSlider);
    transport->addWidget(m_playButton);
    transport->addWidget(m_editPlayTime);
    // Only the slider stretches, so the button and the two times keep their own width when the
    // sheet grows.
    transport->addWidget(m_editDurationSlider, 1);
    transport->addWidget(m_editLeftTime);
    layout->addLayout(transport);

    m_editorTabView = new QTabWidget;
    m_editorTabView->setObjectName(QStringLiteral("editorTabView"));
    m_editorTabView->addTab(buildGeneralTab(), tr("General"));
    m_editorTabView->addTab(buildSubtitleTab(), tr("Subtitles"));
    m_editorTabView->addTab(buildTrimmingTab(), tr("Trimming"));
    m_editorTabView->addTab(buildCropTab(), tr("Crop"));
    m_editorTabView->addTab(buildWatermarkTab(), tr("Watermark"));
    m_editorTabView->addTab(buildEffectTab(), tr("Effect"));
    // Connected only after all pages are in. The first addTab already makes its page current, and
    // tabDidSelect would otherwise run while the later pages and their controls do not exist yet.
    connect(m_editorTabView, &QTabWidget::currentChanged, this, &KWVideoEditorController::tabDidSelect);
    layout->addWidget(m_editorTabView, 1);

    auto *buttons = new QHBoxLayout;
    auto *info = new QPushButton(tr("Info"));
    info->setObjectName(QStringLiteral("infoButton"));
    connect(info, &QPushButton::clicked, this, &KWVideoEditorController::infoButtonClicked);
    m_apply2AllButton = new QPushButton(tr("Apply to All"));
    m_apply2AllButton->setObjectName(QStringLiteral("apply2AllButton"));
    m_doneButton = new QPushButton(tr("Done"));
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    // Return in the sheet presses this button unless another button has the focus.
    m_doneButton->setDefault(true);
    connect(m_apply2AllButton, &QPushButton::clicked, this, &KWVideoEditorController::onApplytoAll);
    connect(m_doneButton, &QPushButton::clicked, this, &KWVideoEditorController::onEditorDone);
    buttons->addWidget(info);
    buttons->addStretch(1);
    buttons->addWidget(m_apply2AllButton);
    buttons->addWidget(m_doneButton);
    layout->addLayout(buttons);

    // The small sheet over the editor in which a DVD item's external subtitle gets its language.
    m_languageChoosePanel = new QDialog(m_panel);
    m_languageChoosePanel->setObjectName(QStringLiteral("languageChoosePanel"));
    m_languageChoosePanel->setWindowTitle(tr("Subtitle Language"));
    m_languageChoosePanel->setWindowModality(Qt::WindowModal);
    auto *languageLayout = new QVBoxLayout(m_languageChoosePanel);
    languageLayout->addWidget(new QLabel(tr("Choose the language of the subtitle file:")));
    m_languageCombo = new QComboBox;
    m_languageCombo->setObjectName(QStringLiteral("languageCombo"));
    // Each entry shows the language's name and carries its code as data; the binding below works
    // with the code alone, so the names may be in any language.
    for (const QVariantMap &language : extSubtitleLanguageDics())
        m_languageCombo->addItem(language.value(QStringLiteral("languageName")).toString(),
                                 language.value(QStringLiteral("languageCode")));
    languageLayout->addWidget(m_languageCombo);
    auto *languageOK = new QPushButton(tr("OK"));
    languageOK->setDefault(true);
    connect(languageOK, &QPushButton::clicked, this, &KWVideoEditorController::doneForceLanguageChoose);
    languageLayout->addWidget(languageOK, 0, Qt::AlignRight);
    // The getter turns the item's code into a position in the list. findData gives -1 for a code
    // that is not listed, and the list then shows no selection. An item without a code is shown as
    // English, but its stored value stays empty until a choice is written. The setter passes a
    // dictionary holding just the code, which is all setCurLanguageDic reads.
    bindControl<QComboBox, int>(
        this, m_languageCombo,
        [this] { return m_languageCombo->findData(curLanguageDic().value(QStringLiteral("languageCode"))); },
        [this](int index) {
            setCurLanguageDic({{QStringLiteral("languageCode"), m_languageCombo->itemData(index)}});
        },
        kRefreshNode);
}

// Searches the sheet's children at every depth and gives null for an unknown name. The sheet must
// exist: m_panel is set to null when the sheet is destroyed.
QWidget *KWVideoEditorController::controlNamed(const QString &name) const
{
    return m_panel->findChild<QWidget *>(name);
}

QWidget *KWVideoEditorController::buildGeneralTab()
{
    KWTabViewItem *page = tabPage(kKWEditorTabGeneral);
    auto *form = new QFormLayout(page);
    auto *enable = enableBox(QStringLiteral("enableGeneral"), tr("Enable general settings"));
    bindControl<QCheckBox, bool>(this, enable, [this] { return enableGeneral(); },
                                 [this](bool on) { setEnableGeneral(on); }, kRefreshNode);
    form->addRow(enable);

    auto *volumeRow = new QHBoxLayout;
    auto *volume = new QSlider(Qt::Horizontal);
    volume->setObjectName(QStringLiteral("volumeSlider"));
    // Percent of the original volume; setEditVideoVolume halves it for the player, so 200 is the
    // player's 100.
    volume->setRange(0, 200);
    auto *volumeLabel = new QLabel;
    volumeLabel->setMinimumWidth(48);
    // Keeps the label in step while the user drags the slider.
    connect(volume, &QSlider::valueChanged, volumeLabel,
            [volumeLabel](int v) { volumeLabel->setText(QStringLiteral("%1 %").arg(v)); });
    bindControl<QSlider, float>(this, volume, [this] { return editVideoVolume(); },
                                [this](float v) { setEditVideoVolume(v); }, kRefreshNode);
    // A refresh moves the slider with its signals blocked, so the connection above stays silent
    // then and the label has to follow the node signal on its own.
    follow(this, volumeLabel, [this, volumeLabel] { volumeLabel->setText(QStringLiteral("%1 %").arg(int(editVideoVolume()))); },
           kRefreshNode);
    volumeRow->addWidget(volume, 1);
    volumeRow->addWidget(volumeLabel);
    form->addRow(tr("Volume:"), volumeRow);

    auto *turns = new QHBoxLayout;
    auto *rotate = new QPushButton(tr("Rotate 90°"));
    rotate->setObjectName(QStringLiteral("rotateButton"));
    // Turning the picture by 90 degrees changes the shape the overlay lies on, so the watermark is
    // placed again; mirroring keeps the shape and needs no such step.
    connect(rotate, &QPushButton::clicked, this, [this] {
        m_effectMovieView->rotateLeft90();
        placeWatermark();
    });
    auto *mirror = new QPushButton(tr("Mirror"));
    mirror->setObjectName(QStringLiteral("mirrorButton"));
    connect(mirror, &QPushButton::clicked, this, [this] { m_effectMovieView->flipHorizontal(); });
    turns->addWidget(rotate);
    turns->addWidget(mirror);
    turns->addStretch(1);
    form->addRow(tr("Picture:"), turns);
    // Switched off, the general settings are not applied: their controls rest.
    const auto refreshEnabled = [this, volume, rotate, mirror] {
        // The list's type is spelled out because a slider and two buttons have different pointer
        // types, from which none could be deduced.
        for (QWidget *control : std::initializer_list<QWidget *>{volume, rotate, mirror})
            control->setEnabled(enableGeneral());
    };
    follow(this, page, refreshEnabled, kRefreshNode);
    // Qt calls slots in the order they were connected. bindControl connected setEnableGeneral
    // earlier, so the item already has the new flag when enableGeneral() is read here. The follow
    // above is needed as well, because a refresh changes the box without emitting toggled.
    connect(enable, &QCheckBox::toggled, page, refreshEnabled);
    return page;
}

// The page's choice between a track in the file and a separate file decides which controls can be
// used. setSubtitleMode emits the node signal, and the follow blocks below then enable the track
// list or the path and the load button.
QWidget *KWVideoEditorController::buildSubtitleTab()
{
    KWTabViewItem *page = tabPage(kKWEditorTabSubtitle);
    auto *grid = new QGridLayout(page);
    auto *enable = enableBox(QStringLiteral("enableSubtitle"), tr("Enable subtitle"));
    bindControl<QCheckBox, bool>(this, enable, [this] { return enableVideoSubtitle(); },
                                 [this](bool on) { setEnableVideoSubtitle(on); }, kRefreshNode);
    grid->addWidget(enable, 0, 0, 1, 3);

    auto *inner = new QRadioButton(tr("Subtitle in the file:"));
    inner->setObjectName(QStringLiteral("innerSubtitleMode"));
    auto *external = new QRadioButton(tr("Subtitle file:"));
    external->setObjectName(QStringLiteral("externalSubtitleMode"));
    // The ids are the mode numbers themselves: idClicked hands 0 or 1 straight to setSubtitleMode.
    auto *group = new QButtonGroup(page);
    group->addButton(inner, 0);
    group->addButton(external, 1);
    // idClicked reports only clicks, so checking a button from the refresh below does not set the
    // mode again.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { setSubtitleMode(id); });
    follow(this, group, [this, inner, external] {
        // Checking one button is enough, since the group is exclusive and unchecks the other.
        const QSignalBlocker a(inner), b(external);
        (isForExtraSubtitle() ? external : inner)->setChecked(true);
    }, kRefreshNode);

    auto *tracks = new QComboBox;
    tracks->setObjectName(QStringLiteral("innerSubtitles"));
    // The tracks belong to the item, so the list is filled again on each node refresh. Clearing
    // and filling it changes the current index to -1 and then 0, and unblocked these would be
    // stored as the user's choice before innerSubtitleSelectIndex() is read.
    follow(this, tracks, [this, tracks] {
        const QSignalBlocker blocker(tracks);
        tracks->clear();
        tracks->addItems(innerSubtitile());
        tracks->setCurrentIndex(innerSubtitleSelectIndex());
        tracks->setEnabled(!isForExtraSubtitle());
    }, kRefreshNode);
    connect(tracks, &QComboBox::currentIndexChanged, this, [this](int i) { setInnerSubtitleSelectIndex(i); });

    auto *path = new QLineEdit;
    path->setObjectName(QStringLiteral("extraSRTFilePath"));
    path->setReadOnly(true);
    // The tooltip repeats the path because a long one does not fit in the field.
    follow(this, path, [this, path] {
        path->setText(extraSRTFilePath());
        path->setToolTip(extraSRTFilePath());
    }, kRefreshNode);
    auto *load = new QPushButton(tr("Load..."));
    load->setObjectName(QStringLiteral("loadSubtitleButton"));
    connect(load, &QPushButton::clicked, this, &KWVideoEditorController::openPanelForChooseSRTFile);
    follow(this, load, [this, load, path] {
        load->setEnabled(isForExtraSubtitle());
        path->setEnabled(isForExtraSubtitle());
    }, kRefreshNode);

    auto *position = new QComboBox;
    position->setObjectName(QStringLiteral("subtitlePosition"));
    position->addItems(allSubtitlePosition());
    // Bound by text and not by index, so the entries must be added first and must equal what
    // subtitlePosition returns.
    bindControl<QComboBox, QString>(this, position, [this] { return subtitlePosition(); },
                                    [this](const QString &p) { setSubtitlePosition(p); }, kRefreshNode);

    auto *expand = enableBox(QStringLiteral("canExpand"), tr("Expand the picture to the profile's size"));
    bindControl<QCheckBox, bool>(this, expand, [this] { return canExpand(); }, [this](bool on) { setCanExpand(on); },
                                 kRefreshNode);

    grid->addWidget(inner, 1, 0);
    grid->addWidget(tracks, 1, 1, 1, 2);
    grid->addWidget(external, 2, 0);
    grid->addWidget(path, 2, 1);
    grid->addWidget(load, 2, 2);
    // Only a DVD item's conversion places the subtitle: a file item has no position to choose.
    auto *positionLabel = new QLabel(tr("Position:"));
    // The label is hidden together with the list; otherwise it would stand alone in its row for a
    // file item.
    follow(this, position, [this, position, positionLabel] {
        position->setVisible(isForDVDEdit());
        positionLabel->setVisible(isForDVDEdit());
    }, kRefreshNode);
    grid->addWidget(positionLabel, 3, 0);
    grid->addWidget(position, 3, 1);
    grid->addWidget(expand, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // Row 5 is empty and takes the spare height, which keeps the rows above it together at the
    // top.
    grid->setRowStretch(5, 1);
    return page;
}

// The enable box goes through setEditEnableTrimming, which also drives the slider and the player.
// The two time pickers share one slot, and the reset button has its own.
QWidget *KWVideoEditorController::buildTrimmingTab()
{
    KWTabViewItem *page = tabPage(kKWEditorTabTrimming);
    auto *grid = new QGridLayout(page);
    auto *enable = enableBox(QStringLiteral("enableTrimming"), tr("Enable trimming"));
    m_enableTrimmingBox = enable;
    bindControl<QCheckBox, bool>(this, enable, [this] { return editEnableTrimming(); },
                                 [this](bool on) { setEditEnableTrimming(on); }, kRefreshNode);
    // The 20 seconds are written into the text itself, so the text has to be changed along with
    // the limit. The note starts hidden.
    m_trimmingUnavailable = new QLabel(tr("This clip is 20 seconds or shorter: it cannot be trimmed."));
    m_trimmingUnavailable->setObjectName(QStringLiteral("trimmingUnavailable"));
    m_trimmingUnavailable->setWordWrap(true);
    m_trimmingUnavailable->hide();
    m_startTrimTime = new ZQTimePicker;
    m_startTrimTime->setObjectName(QStringLiteral("startTrimTime"));
    m_endTrimTime = new ZQTimePicker;
    m_endTrimTime->setObjectName(QStringLiteral("endTrimTime"));
    // Each lambda captures its own picker, so timePickerAction can tell the start time from the
    // end time.
    for (ZQTimePicker *picker : {m_startTrimTime, m_endTrimTime})
        connect(picker, &ZQTimePicker::triggered, this, [this, picker] { timePickerAction(picker); });
    m_gernalTimeTrimDuration = new QLabel;
    m_gernalTimeTrimDuration->setObjectName(QStringLiteral("gernalTimeTrimDuration"));
    auto *reset = new QPushButton(tr("Reset"));
    reset->setObjectName(QStringLiteral("resetTrimming"));
    m_trimmingReset = reset;
    connect(reset, &QPushButton::clicked, this, &KWVideoEditorController::resetTimeTrimming);
    grid->addWidget(enable, 0, 0, 1, 4);
    grid->addWidget(new QLabel(tr("Start time:")), 1, 0);
    grid->addWidget(m_startTrimTime, 1, 1);
    grid->addWidget(new QLabel(tr("End time:")), 1, 2);
    grid->addWidget(m_endTrimTime, 1, 3);
    grid->addWidget(new QLabel(tr("Length:")), 2, 0);
    grid->addWidget(m_gernalTimeTrimDuration, 2, 1);
    grid->addWidget(reset, 2, 3);
    // Spans five columns, including the empty stretching one, so the wrapped text can use the full
    // width of the page.
    grid->addWidget(m_trimmingUnavailable, 3, 0, 1, 5);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(4, 1);
    return page;
}

QWidget *KWVideoEditorController::buildCropTab()
{
    KWTabViewItem *page = tabPage(kKWEditorTabCrop);
    auto *grid = new QGridLayout(page);
    auto *enable = enableBox(QStringLiteral("enableCrop"), tr("Enable crop"));
    bindControl<QCheckBox, bool>(this, enable, [this] { return editorEnableCrop(); },
                                 [this](bool on) { setEditorEnableCrop(on); }, kRefreshNode);
    auto *preset = new QComboBox;
    preset->setObjectName(QStringLiteral("cropPreset"));
    // The entries stand in the selector's own order, so an entry's position is the preset number
    // that setIndexOfCropMode passes on. They are added before the list is bound, so making the
    // first one current does not set a preset.
    for (const QVariant &item : m_selectionView->cropConfigItems())
        preset->addItem(tr(item.toMap().value(QLatin1String(kZQCropCfgName)).toString().toUtf8().constData()));
    // A list without a selection reports -1, which would become a huge number as unsigned; it is
    // raised to 0 first.
    bindControl<QComboBox, int>(this, preset, [this] { return int(indexOfCropMode()); },
                                [this](int i) { setIndexOfCropMode(unsigned(std::max(i, 0))); }, kRefreshNode);

    // One row per number field, with the getter, setter and maximum as member pointers, so that a
    // single loop can build and connect all four.
    struct Field {
        const char *name;
        const char *label;
        float (KWVideoEditorController::*get)() const;
        void (KWVideoEditorController::*set)(float);
        float (KWVideoEditorController::*max)() const;
    };
    // The order counts: the loop below treats the first two as positions and the last two as
    // sizes, and works out the place in the grid from the index.
    const Field fields[] = {
        {"cropLeft", QT_TR_NOOP("Left:"), &KWVideoEditorController::videoCropOriginLeft,
         &KWVideoEditorController::setVideoCropOriginLeft, &KWVideoEditorController::videoMaxCropLeft},
        {"cropTop", QT_TR_NOOP("Top:"), &KWVideoEditorController::videoCropOriginTop,
         &KWVideoEditorController::setVideoCropOriginTop, &KWVideoEditorController::videoMaxCropTop},
        {"cropWidth", QT_TR_NOOP("Width:"), &KWVideoEditorController::videoCropWidth,
         &KWVideoEditorController::setVideoCropWidth, &KWVideoEditorController::videoMaxCropWidth},
        {"cropHeight", QT_TR_NOOP("Height:"), &KWVideoEditorController::videoCropHeight,
         &KWVideoEditorController::setVideoCropHeight, &KWVideoEditorController::videoMaxCropHeight},
    };
    grid->addWidget(enable, 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Preset:")), 0, 2);
    grid->addWidget(preset, 0, 3);
    int index = 0;
    for (const Field &field : fields) {
        QDoubleSpinBox *box = pixelBox(QString::fromLatin1(field.name));
        const bool isSize = index >= 2;
        // field is captured by value, because the array is gone by the time a refresh signal
        // arrives.
        follow(this, box, [this, box, field, isSize] {
            const QSignalBlocker blocker(box);
            // Positions may go down to 0, sizes only to the selector's lower limit. The width
            // field is told from the height field by its setter.
            box->setMinimum(isSize ? (field.set == &KWVideoEditorController::setVideoCropWidth ? videoMinCropWidth()
                                                                                               : videoMinCropHeight())
                                   : 0);
            // The limits must be set before the value, since setValue clamps to the current range:
            // with an old maximum of 1200 a new value of 1600 would be shown as 1200. A negative
            // maximum is raised to 0.
            box->setMaximum(std::max((this->*field.max)(), 0.0f));
            box->setValue((this->*field.get)());
        }, kRefreshNode | kRefreshCropRect);
        // The setter ends in setCropArea, whose signal refreshes all four fields, this one
        // included. Their signals are blocked during that refresh, so the circle closes after one
        // turn, and the field shows the value the selector took.
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, field](double v) { (this->*field.set)(float(v)); });
        // Two fields per row, each with its label to the left: indexes 0 and 1 go to row 1, 2 and
        // 3 to row 2. Index 3 puts its label in column 2 and its box in column 3.
        grid->addWidget(new QLabel(tr(field.label)), 1 + index / 2, (index % 2) * 2);
        grid->addWidget(box, 1 + index / 2, (index % 2) * 2 + 1);
        ++index;
    }
    auto *reset = new QPushButton(tr("Reset"));
    reset->setObjectName(QStringLiteral("resetCrop"));
    connect(reset, &QPushButton::clicked, this, &KWVideoEditorController::resetVideoCrop);
    auto *resolution = new QLabel;
    resolution->setObjectName(QStringLiteral("videoResolution"));
    follow(this, resolution, [this, resolution] {
        resolution->setText(tr("Output size: %1").arg(videoResolutionStringValue()));
    }, kRefreshNode);
    grid->addWidget(resolution, 3, 0, 1, 3);
    grid->addWidget(reset, 3, 3);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(4, 1);
    return page;
}

QWidget *KWVideoEditorController::buildWatermarkTab()
{
    KWTabViewItem *page = tabPage(kKWEditorTabWatermark);
    auto *grid = new QGridLayout(page);
    auto *enable = enableBox(QStringLiteral("enableWatermark"), tr("Enable watermark"));
    bindControl<QCheckBox, bool>(this, enable, [this] { return enableWaterMark(); },
                                 [this](bool on) { setEnableWaterMark(on); }, kRefreshNode);
    // A second follower on the same box: the binding sets the check mark, and this one decides
    // whether it can be changed at all.
    follow(this, enable, [this, enable] { enable->setEnabled(canEnableWaterMark()); }, kRefreshNode);
    auto *type = new QComboBox;
    type->setObjectName(QStringLiteral("watermarkType"));
    // The order is the item's type number, 0 for a picture and 1 for a text. The entries are in
    // place before the binding, so adding them does not change the item.
    type->addItems({tr("Picture"), tr("Text")});
    bindControl<QComboBox, int>(this, type, [this] { return watermarkTypeIndex(); },
                                [this](int i) { setWatermarkTypeIndex(i); }, kRefreshNode);

    m_watermarkImageAddress = new QLineEdit;
    m_watermarkImageAddress->setObjectName(QStringLiteral("watermarkImageAddress"));
    m_watermarkImageAddress->setReadOnly(true);
    auto *choose = new QPushButton(tr("Choose..."));
    choose->setObjectName(QStringLiteral("chooseWatermarkImage"));
    connect(choose, &QPushButton::clicked, this, &KWVideoEditorController::openImageForWatermark);
    m_watermarkTextInput = new QLineEdit;
    m_watermarkTextInput->setObjectName(QStringLiteral("watermarkTextInput"));
    // The text is taken when editing is finished, by Return or by leaving the field, and not on
    // each key. Leaving the field unchanged may send the same text again, which does no more than
    // set it once more.
    connect(m_watermarkTextInput, &QLineEdit::editingFinished, this,
            [this] { textWatermarkNewInput(m_watermarkTextInput->text()); });
    auto *font = new QPushButton(tr("Font..."));
    font->setObjectName(QStringLiteral("watermarkFont"));
    connect(font, &QPushButton::clicked, this, &KWVideoEditorController::openFontSetPanel);
    // Picture and text inputs exclude each other. setWatermarkTypeIndex emits the node signal at
    // its end, so a change of type reaches this block at once.
    follow(this, page, [this, choose, font] {
        const bool picture = enableImageWatermark();
        choose->setEnabled(picture);
        m_watermarkImageAddress->setEnabled(picture);
        m_watermarkTextInput->setEnabled(!picture);
        font->setEnabled(!picture);
    }, kRefreshNode);

    auto *transparency = new QSlider(Qt::Horizontal);
    transparency->setObjectName(QStringLiteral("wmTransparency"));
    // The scale is percent, the unit in which setWmTransparency stores the figure.
    transparency->setRange(0, 100);
    bindControl<QSlider, float>(this, transparency, [this] { return wmTransparency(); },
                                [this](float v) { setWmTransparency(v); }, kRefreshNode);

    grid->addWidget(enable, 0, 0, 1, 2);
    grid->addWidget(type, 0, 2, 1, 2);
    grid->addWidget(new QLabel(tr("Picture:")), 1, 0);
    grid->addWidget(m_watermarkImageAddress, 1, 1, 1, 2);
    grid->addWidget(choose, 1, 3);
    grid->addWidget(new QLabel(tr("Text:")), 2, 0);
    grid->addWidget(m_watermarkTextInput, 2, 1, 1, 2);
    grid->addWidget(font, 2, 3);
    grid->addWidget(new QLabel(tr("Transparency:")), 3, 0);
    grid->addWidget(transparency, 3, 1, 1, 3);

    // The same scheme as on the crop page; here the pointers lead to the watermark's getters,
    // setters and maxima.
    struct Field {
        const char *name;
        const char *label;
        float (KWVideoEditorController::*get)() const;
        void (KWVideoEditorController::*set)(float);
        float (KWVideoEditorController::*max)() const;
    };
    const Field fields[] = {
        {"watermarkLeft", QT_TR_NOOP("Left:"), &KWVideoEditorController::watermarkOriginLeft,
         &KWVideoEditorController::setWatermarkOriginLeft, &KWVideoEditorController::watermarkMaxLeft},
        {"watermarkTop", QT_TR_NOOP("Top:"), &KWVideoEditorController::watermarkOriginTop,
         &KWVideoEditorController::setWatermarkOriginTop, &KWVideoEditorController::watermarkMaxTop},
        {"watermarkWidth", QT_TR_NOOP("Width:"), &KWVideoEditorController::watermarkWidth,
         &KWVideoEditorController::setWatermarkWidth, &KWVideoEditorController::watermarkMaxWidth},
        {"watermarkHeight", QT_TR_NOOP("Height:"), &KWVideoEditorController::watermarkHeight,
         &KWVideoEditorController::setWatermarkHeight, &KWVideoEditorController::watermarkMaxHeight},
    };
    auto *numbers = new QHBoxLayout;
    for (const Field &field : fields) {
        QDoubleSpinBox *box = pixelBox(QString::fromLatin1(field.name));
        // These fields follow the watermark's frame signal in place of the crop signal. Only the
        // maximum is renewed, and before the value, as on the crop page; the minimum stays at the
        // 0 given by pixelBox, for sizes too.
        follow(this, box, [this, box, field] {
            const QSignalBlocker blocker(box);
            box->setMaximum(std::max((this->*field.max)(), 0.0f));
            box->setValue((this->*field.get)());
        }, kRefreshNode | kRefreshWatermarkFrame);
        // The setter ends in setWatermarkArea, which emits watermarkFrameChanged and so refreshes
        // all four fields with their signals blocked.
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, field](double v) { (this->*field.set)(float(v)); });
        numbers->addWidget(new QLabel(tr(field.label)));
        numbers->addWidget(box);
    }
    grid->addLayout(numbers, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    return page;
}

// The effect strip is created here and is used by setEnableVideoEffect. The enable box is bound
// before the strip exists, which works because the setter runs only when the box is toggled later.
QWidget *KWVideoEditorController::buildEffectTab()
{
    KWTabViewItem *page = tabPage(kKWEditorTabEffect);
    auto *layout = new QVBoxLayout(page);
    auto *enable = enableBox(QStringLiteral("enableEffect"), tr("Enable effect"));
    bindControl<QCheckBox, bool>(this, enable, [this] { return enableVideoEffect(); },
                                 [this](bool on) { setEnableVideoEffect(on); }, kRefreshNode);
    layout->addWidget(enable);
    auto *row = new QHBoxLayout;
    auto *previous = new QPushButton(QStringLiteral("<"));
    auto *next = new QPushButton(QStringLiteral(">"));
    m_effectView = new KWEffectsView(QSize(450, 110));
    m_effectView->setObjectName(QStringLiteral("effectStrip"));
    // The same size as given to the constructor, so the layout cannot stretch the strip beyond
    // what it was built for; the spare width goes to the stretch at the end of the row.
    m_effectView->setFixedSize(450, 110);
    auto *pageLabel = new QLabel;
    // The strip is handed the label for its page display, while the label itself sits in the
    // page's layout, outside the strip.
    m_effectView->setPageLabel(pageLabel);
    // The arrows act on the strip directly and do not pass through the controller, since turning a
    // page changes nothing in the item.
    connect(previous, &QPushButton::clicked, m_effectView, &KWEffectsView::previousPage);
    connect(next, &QPushButton::clicked, m_effectView, &KWEffectsView::nextPage);
    row->addWidget(previous);
    row->addWidget(m_effectView);
    row->addWidget(next);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(pageLabel);
    layout->addStretch(1);
    return page;
}
