/*
 * Runs the video editor sheet for one media item: it loads the item's edit settings into the crop,
 * trim, watermark, effect and subtitle controls, plays a preview, and writes the settings back on
 * Done or Apply to All. setMediaNode comes before displayVideoEditorPanel, because the latter
 * reads the item, the scale and the picture size that it leaves. A delayed startPlayAction then
 * starts the player, whose reports lead to a second loading at the played picture's size. Three
 * spaces of coordinates meet here: stored source pixels, pixels as shown with the display aspect
 * applied, and selector points; m_pixelAspect and m_videoScale convert between them and must match
 * the rectangles on screen. Trim times have their own path, since the pickers and the slider write
 * them to the item as they change.
 */
#include "VideoEditor/KWVideoEditorController.h"

#include "CustomerTable/KWProgressIndicator.h"
#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "Utilities/AreaSelect/KWWatermarkView.h"
#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "VideoEditor/KWTabViewItem.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQSegmentSlider.h"
#include "VideoEditor/ZQTimePicker.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQNotificationNames.h"
#include "model/KWDVDNode.h"
#include "model/KWFileNode.h"
#include "model/KWVideoEditProtocol.h"
#include "model/ZQMPlayerPlaybackProtocol.h"
#include "playerModel/KWShownAspect.h"
#include "playerModel/ZQMPlayerView.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWPlayerProcessRegistry.h"
#include "tableView/ZQMediaTableView.h"
#include "VideoEditor/KWVideoEditorSheet.h"
#include "convertAndProfile/KWCropSpan.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <algorithm>
#include <limits>
#include <cmath>
#include <typeinfo>

namespace {

constexpr float kWideRatio = 1.3333f;   // not 4/3: a 640 x 480 picture counts as wide
constexpr int kStartPlayDelayMs = 250;
constexpr int kAutoEnableDelayMs = 10000;
constexpr int kPlaybackCheckDelayMs = 100;
constexpr int kLanguagePanelDelayMs = 350;
constexpr int kRefreshIntervalMs = 1000;
constexpr int kMaxPlaybackTries = 3;
constexpr int kEvenStep = 2;   // the crop numbers are whole even pixels

// Turns shown pixels into selector points. With a scale of 2, a rectangle at x 100 and 640 wide
// becomes one at x 50 and 320 wide. A scale of zero or less gives an empty rectangle instead of a
// division by zero.
QRectF areaFromPixels(const KWFloatRect &pixels, float scale)
{
    if (scale <= 0)
        return QRectF();
    return QRectF(pixels.x / scale, pixels.y / scale, pixels.width / scale, pixels.height / scale);
}

} // namespace

// Rounds to the nearest even number by rounding the half and doubling it. 100.9 gives 50.45, then
// 50, then 100; 101 gives 50.5, which std::round takes away from zero to 51, so the result is 102.
float KWEvenRound(float value)
{
    return std::round(value * 0.5f) * 2.0f;
}

// Centres a w x h picture in a bw x bh box with its proportions kept. The larger of the two ratios
// decides which side fills the box: 1280 x 720 in 400 x 300 gives 3.2 and 2.4, so the width fills
// and the height is 720 / 3.2 = 225, placed 37.5 from the edge.
QRectF KWEditorFitRect(double w, double h, double bw, double bh)
{
    double rw = bw > 0 ? w / bw : 0;
    double rh = bh > 0 ? h / bh : 0;
    // A ratio of zero comes from an empty side of the picture or the box. It becomes 1 so that the
    // divisions below stay finite; a picture without a width then gets a rectangle of width zero.
    if (rw == 0)
        rw = 1;
    if (rh == 0)
        rh = 1;
    if (rw > rh)
        return QRectF(0, (bh - h / rw) / 2, bw, h / rw);
    return QRectF((bw - w / rh) / 2, 0, w / rh, bh);
}

KWVideoEditorController::KWVideoEditorController(QObject *parent) : QObject(parent)
{
    // These four timers fire once for each start. m_editTimeRemaind is left out because it must
    // repeat to keep the clock and the position bar moving.
    for (QTimer *timer : {&m_startPlayTimer, &m_autoEnableTimer, &m_playbackCheckTimer, &m_languageTimer})
        timer->setSingleShot(true);
    connect(&m_startPlayTimer, &QTimer::timeout, this, &KWVideoEditorController::startPlayAction);
    connect(&m_autoEnableTimer, &QTimer::timeout, this, &KWVideoEditorController::autoEnableDoneButton);
    connect(&m_playbackCheckTimer, &QTimer::timeout, this, &KWVideoEditorController::playbackCountChecker);
    connect(&m_languageTimer, &QTimer::timeout, this, &KWVideoEditorController::forceUserChooseLanguagePanel);
    connect(&m_editTimeRemaind, &QTimer::timeout, this, &KWVideoEditorController::update_UI_timer_callback);

    // The widgets have to exist before the lines below use them. The tab backups are also taken
    // while the tabs are still in place, since tabItem finds only pages that are in the tab widget
    // at that moment.
    buildSheet();

    // Loading: the selectors over the previews, the backups of the removable tabs, the editor as
    // the preview's and the strip's listener, the pickers' target.
    m_selectionView->setDelegate(this);
    m_watermark->setDelegate(this);
    m_watermark->setFrame(QRect());
    m_watermark->hide();
    m_watermarkTabItemBackup = tabItem(kKWEditorTabWatermark);
    m_effectTabItemBackup = tabItem(kKWEditorTabEffect);
    m_renderControl->setVideoControl(this);
    m_effectView->setDelegate(this);
    m_effectView->awakeFromNib();
    m_gernalTimeTrimDuration->setText(QStringLiteral("00:00:00"));
}

KWVideoEditorController::~KWVideoEditorController()
{
    // The flag keeps a playback check from starting the player again, and the render control lets
    // go of this object before the panel is deleted, so it has no half-destroyed listener to
    // report to.
    m_isUserWantExit = true;
    if (m_renderControl)
        m_renderControl->setVideoControl(nullptr);
    delete m_panel;
}

QDialog *KWVideoEditorController::panel() const
{
    return m_panel;
}

// The settings side of the current item, looked up anew on each call. It is null when there is no
// item or the item does not offer the protocol, so callers check it before use.
KWVideoEditProtocol *KWVideoEditorController::edit() const
{
    return dynamic_cast<KWVideoEditProtocol *>(m_mediaNode.get());
}

// The delay goes through the animation scaling, so the constants above are nominal waits. The
// one-second refresh timer is started directly and is not scaled.
void KWVideoEditorController::startTimer(QTimer &timer, int milliseconds)
{
    timer.start(KWScaledAnimationDuration(milliseconds));
}

// ---- Tabs ----

KWTabViewItem *KWVideoEditorController::tabItem(const QString &identifier) const
{
    for (int i = 0; i < m_editorTabView->count(); ++i)
        if (m_editorTabView->widget(i)->objectName() == identifier)
            return qobject_cast<KWTabViewItem *>(m_editorTabView->widget(i));
    return nullptr;
}

QStringList KWVideoEditorController::tabIdentifiers() const
{
    QStringList identifiers;
    for (int i = 0; i < m_editorTabView->count(); ++i)
        identifiers << m_editorTabView->widget(i)->objectName();
    return identifiers;
}

// A tab that has been removed is not found and is passed over, so callers may set the state of the
// watermark and effect tabs for an item that does not show them.
void KWVideoEditorController::setTabImageState(const QString &identifier, bool on)
{
    if (KWTabViewItem *item = tabItem(identifier))
        item->setImageState(on);
}

// Matches the overlays and the slider to the selected tab. It goes by the page's object name, not
// the index, because indexes shift when tabs are removed; an index of -1 gives an empty name,
// which switches the tab-bound parts off.
void KWVideoEditorController::tabDidSelect(int index)
{
    const QString identifier = index >= 0 ? m_editorTabView->widget(index)->objectName() : QString();
    KWVideoEditProtocol *face = edit();
    // The crop selector shows only on its own tab and with cropping on. The watermark below is
    // different: leaving its tab stops editing but does not hide it.
    m_selectionView->setVisible(identifier == kKWEditorTabCrop && face && face->isEnableCrop());
    m_editDurationSlider->setEditable(identifier == kKWEditorTabTrimming && isTrimmingPossible());
    m_watermark->setEditabled(identifier == kKWEditorTabWatermark);
}

// ---- The item ----

void KWVideoEditorController::setMediaNode(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    // m_displayAspect must be set before shownSize is called further down, because that call uses
    // it to work out the shown size and m_pixelAspect.
    const auto *dvd = dynamic_cast<KWDVDNode *>(item.get());
    m_isDVDNode = dvd != nullptr;
    m_displayAspect = KWShownAspectOfItem(item);
    m_pixelAspect = 1;
    m_mediaNode = item;
    KWVideoEditProtocol *face = edit();
    if (!face)
        return;
    const QSizeF resolution = shownSize(face->resolutionOfSelectedVideoTrack());
    const float w = float(resolution.width()), h = float(resolution.height());
    // Before playback the scale only shrinks: a picture that fits the preview keeps 1, while a
    // wide one twice the preview width gets 2. The side that is compared follows the shape, width
    // for wide pictures and height for the others. An unknown size also leaves 1.
    m_videoScale = 1;
    if (w > 0 && h > 0) {
        if (w / h > kWideRatio && w > kKWEditorPreviewWidth)
            m_videoScale = w / kKWEditorPreviewWidth;
        else if (w / h <= kWideRatio && h > kKWEditorPreviewHeight)
            m_videoScale = h / kKWEditorPreviewHeight;
    }
    m_videoSize = QSizeF(w / m_videoScale, h / m_videoScale);
    placeSelectors(m_videoSize);
    m_renderControl->setDuration(float(face->currentVideoTrackDuration()));
}

// Besides returning the size, this sets m_pixelAspect, which shownPixels and storedPixels rely on,
// so it has to run before them for a new size. If 720 x 576 is shown 1024 wide, the aspect becomes
// 1024 / 720, about 1.422. A stored width of zero gives 1.
QSizeF KWVideoEditorController::shownSize(const QSizeF &stored)
{
    const QSizeF shown = KWDisplaySize(stored.width(), stored.height(), m_displayAspect);
    m_pixelAspect = stored.width() > 0 ? float(shown.width() / stored.width()) : 1.0f;
    return shown;
}

// Only the horizontal values change, as the aspect stretches the width alone. At an aspect of 1024
// / 720, a stored x of 90 is shown at 128, and storedPixels turns 128 back into 90.
KWFloatRect KWVideoEditorController::shownPixels(const KWFloatRect &stored) const
{
    return {stored.x * m_pixelAspect, stored.y, stored.width * m_pixelAspect, stored.height};
}

KWFloatRect KWVideoEditorController::storedPixels(const KWFloatRect &shown) const
{
    return {shown.x / m_pixelAspect, shown.y, shown.width / m_pixelAspect, shown.height};
}

// The crop selector lies over the original picture and the watermark over the edited one, so they
// are fitted to different views. The selector goes first because watermarkFrame may read the crop
// from it.
void KWVideoEditorController::placeSelectors(const QSizeF &picture)
{
    const QRect fitted =
        KWEditorFitRect(picture.width(), picture.height(), m_originalView->width(), m_originalView->height())
            .toRect();
    m_selectionView->setFrame(fitted);
    m_watermark->setFrame(watermarkFrame());
}

// The size in shown pixels after crop and turn. A 1920 x 1080 picture cropped to half its width is
// 960 x 1080, and a quarter turn makes that 1080 x 960. An empty selection counts as no crop.
QSizeF KWVideoEditorController::editedPictureSize() const
{
    // m_videoSize is the picture divided by the scale, so multiplying restores the shown pixels.
    // The two members must be changed together.
    QSizeF size(m_videoSize.width() * m_videoScale, m_videoSize.height() * m_videoScale);
    KWVideoEditProtocol *face = edit();
    if (face && face->isEnableCrop()) {
        const QRectF crop = m_selectionView->selectionAreaPercentage();
        if (!crop.isEmpty())
            size = QSizeF(crop.width() * size.width(), crop.height() * size.height());
    }
    // Only quarter turns swap the sides, and only while the geometry effect is on; a half turn
    // keeps the size.
    const int turn = m_effectMovieView->rotationDegress() % 360;
    if (m_effectMovieView->params().geometryEnabled && (turn == 90 || turn == 270))
        size.transpose();
    return size;
}

QRect KWVideoEditorController::watermarkFrame() const
{
    const QSizeF picture = editedPictureSize();
    return KWEditorFitRect(picture.width(), picture.height(), m_effectMovieView->width(), m_effectMovieView->height())
        .toRect();
}

// The number of edited picture pixels that one point of the watermark overlay covers. Before the
// overlay has a width, the general video scale stands in.
float KWVideoEditorController::watermarkScale() const
{
    const int width = m_watermark->width();
    return width > 0 ? float(editedPictureSize().width() / width) : m_videoScale;
}

// Call this after the crop, the turn or the geometry switch has changed, as they alter the edited
// picture's shape. The marked area is stretched with the overlay, so it keeps its relative place.
void KWVideoEditorController::placeWatermark()
{
    const QRect frame = watermarkFrame();
    if (frame == m_watermark->geometry())
        return;
    // The old size and area are read before setFrame, since the ratios need both the old and the
    // new frame. If the overlay goes from 400 to 200 points wide, an area at x 100 moves to x 50.
    const QSizeF before = m_watermark->size();
    const QRectF area = m_watermark->selectionArea();
    m_watermark->setFrame(frame);
    // An overlay that had no size gives no ratio to scale by, so its area is left alone and
    // loadWatermarkArea has to supply it.
    if (!before.isEmpty()) {
        const double sx = frame.width() / before.width(), sy = frame.height() / before.height();
        setWatermarkArea(QRectF(area.x() * sx, area.y() * sy, area.width() * sx, area.height() * sy));
    }
}

// The item keeps the watermark in proportion to the whole stored resolution, and the overlay spans
// the edited picture. With 1600 stored pixels over 400 points, an x of 800 lands at 200. Each axis
// has its own factor, so m_pixelAspect is not needed here.
void KWVideoEditorController::loadWatermarkArea()
{
    KWVideoEditProtocol *face = edit();
    const QSizeF stored = face ? face->resolutionOfSelectedVideoTrack() : QSizeF();
    if (!face || stored.isEmpty() || m_watermark->size().isEmpty())
        return;
    const KWFloatRect r = face->watermarkRect();
    const double sx = m_watermark->width() / stored.width(), sy = m_watermark->height() / stored.height();
    setWatermarkArea(QRectF(r.x * sx, r.y * sy, r.width * sx, r.height * sy));
}

// The inverse of loadWatermarkArea: an x of 200 on a 400 point overlay goes back to 800 of 1600
// stored pixels. Without a resolution or an overlay size, the item keeps the rectangle it had.
void KWVideoEditorController::storeWatermarkArea()
{
    KWVideoEditProtocol *face = edit();
    const QSizeF stored = face ? face->resolutionOfSelectedVideoTrack() : QSizeF();
    if (!face || stored.isEmpty() || m_watermark->size().isEmpty())
        return;
    const QRectF a = watermarkArea();
    const double sx = stored.width() / m_watermark->width(), sy = stored.height() / m_watermark->height();
    face->setWatermarkRect(
        {float(a.x() * sx), float(a.y() * sy), float(a.width() * sx), float(a.height() * sy)});
}

float KWVideoEditorController::videoWidth() const
{
    return float(m_renderControl->videoWidth()) * m_videoScale;
}

float KWVideoEditorController::videoHeight() const
{
    return float(m_renderControl->videoHeight()) * m_videoScale;
}

// The shortest section the trim controls leave between start and end. A track shorter than the
// usual minimum lowers it to its own length, and a missing item or a negative duration gives zero.
int KWVideoEditorController::limitation() const
{
    KWVideoEditProtocol *face = edit();
    return std::clamp(face ? face->currentVideoTrackDuration() : 0, 0, kKWShortestTrimSection);
}

QString KWVideoEditorController::playButtonStateImage() const
{
    return m_renderControl->isPaused() ? QStringLiteral("edit_play_video.png") : QStringLiteral("edit_pause_video.png");
}

// ---- Opening ----

void KWVideoEditorController::displayVideoEditorPanel(QWidget *window)
{
    KWKillAllPlayerProcesses();
    // The controls are filled before the sheet appears, so it does not open with the previous
    // item's values.
    updateVideoEditConfigureOnEnter();
    m_panel->beginOn(window);
    m_isUserWantExit = false;
    // The first start counts as one. playbackCountChecker refuses once the count is above three,
    // so a preview that keeps stopping is started again at most three times.
    m_tryPlaybackCount = 1;
    startTimer(m_startPlayTimer, kStartPlayDelayMs);
}

// Loads the item into the controls from its stored values, before the player has reported
// anything. applyPlayingScale later repeats the part that depends on the picture's real size.
void KWVideoEditorController::updateVideoEditConfigureOnEnter()
{
    KWVideoEditProtocol *face = edit();
    if (!face)
        return;
    // Zero lets the next videoWillStartAction do its one-time set-up for this opening;
    // m_playingScaleSet likewise allows the playing scale to be taken again.
    m_timeOfLoop = 0;
    m_playingScaleSet = false;
    m_skipFlagCount = 0;
    // Until this item's preview shows its first frame, both views are black, not the last
    // frame of the item edited before.
    m_renderControl->clearViews();

    // A DVD item has no watermark or effect tab; a file item (or group) gets the watermark tab back
    // at the end; the effect tab never comes back.
    if (m_isDVDNode) {
        // removeTab does not delete the page, so the backup pointers stay valid for adding the
        // watermark tab again later. The index check skips a tab that is already gone.
        for (KWTabViewItem *item : {m_watermarkTabItemBackup, m_effectTabItemBackup}) {
            const int index = item ? m_editorTabView->indexOf(item) : -1;
            if (index >= 0)
                m_editorTabView->removeTab(index);
        }
    } else if (dynamic_cast<KWFileNode *>(m_mediaNode.get())) {
        const int effect = m_effectTabItemBackup ? m_editorTabView->indexOf(m_effectTabItemBackup) : -1;
        if (effect >= 0)
            m_editorTabView->removeTab(effect);
        if (m_watermarkTabItemBackup && m_editorTabView->indexOf(m_watermarkTabItemBackup) < 0) {
            m_editorTabView->addTab(m_watermarkTabItemBackup, tr("Watermark"));
            // The page never left the tab widget's stack, so it is not told it joined again.
            m_watermarkTabItemBackup->refreshTabIcon();
        }
    }

    setTabImageState(kKWEditorTabGeneral, face->isEnableGeneral());
    setTabImageState(kKWEditorTabCrop, face->isEnableCrop());
    setTabImageState(kKWEditorTabTrimming, face->isEnableTrimming());
    setTabImageState(kKWEditorTabSubtitle, face->isEnableSubtitleEdit());
    setTabImageState(kKWEditorTabWatermark, face->isEnableWatermark());
    setTabImageState(kKWEditorTabEffect, face->isEnableEffect());

    m_effectView->setEnabled(face->isEnableEffect());
    m_effectView->setIndexOfSelectedEffect(int(face->indexOfEffect()));
    m_editDurationSlider->setValue(0);

    // Order matters from here: the crop goes into the selector first, because the effect view
    // takes its crop percentage from there, and the watermark overlay is fitted to the cropped and
    // turned picture after that.
    setCropArea(areaFromPixels(shownPixels(face->cropRect()), m_videoScale));
    m_selectionView->setSelectedAspect(int(face->indexOfCropAspect()));

    m_effectMovieView->setCropRectPercent(m_selectionView->selectionAreaPercentage());
    m_effectMovieView->setRotateDegressFlip(int(face->rotationAngle()), face->isMirror());
    // The turns and the mirror are general settings: with those off, the output has neither.
    m_effectMovieView->setEnableGeometryEffect(face->isEnableGeneral());
    m_effectMovieView->setEnableCropEffect(face->isEnableCrop());

    m_watermark->setVisible(face->isEnableWatermark());
    m_watermark->setTransparency(float(face->watermarkTransparency()));
    // placeWatermark may stretch the area left by the previous item; loadWatermarkArea then
    // replaces it with this item's, measured on the frame just set.
    placeWatermark();
    loadWatermarkArea();
    refreshWatermarkOverlayText();

    const QString imagePath = face->imagePathOfWatermark();
    m_watermarkImageAddress->setText(imagePath);
    m_watermarkImageAddress->setToolTip(imagePath);
    const QString text = face->textOfWatermark();
    m_watermarkTextInput->setText(text);
    m_watermarkTextInput->setToolTip(text);

    m_selectionView->hide();
    m_editorTabView->setCurrentIndex(std::clamp(m_tabViewItemIndex, 0, m_editorTabView->count() - 1));
    // The tab widget reports no change when the index was already current, so the overlays are
    // updated by a direct call.
    tabDidSelect(m_editorTabView->currentIndex());

    const bool trimming = face->isEnableTrimming();
    // Without trimming the player is limited to the whole track, so the range of the item edited
    // before does not carry over.
    m_renderControl->setLimitedLeftTime(trimming ? float(face->trimStartTime()) : 0.0f);
    m_renderControl->setLimitedRightTime(trimming ? float(face->trimEndTime()) : float(face->currentVideoTrackDuration()));
    m_editDurationSlider->setEnableSegments(trimming);
    if (!trimming) {
        m_startTrimTime->setIntegerValue(0);
        m_endTrimTime->setIntegerValue(0);
        m_gernalTimeTrimDuration->setText(QStringLiteral("00:00:00"));
    }
    refreshTrimmingControls();

    m_indexOfSubtitleMode = face->indexOfSubtitleType();
    m_indexOfInnerSubtitle = face->indexOfInnerSubtitle();
    // This opening's preview has not begun: its clock stands at the start, and it will play.
    m_editPlayTime->setText(KWFormatDuration(0));
    m_editLeftTime->setText(QStringLiteral("-")
                            + KWFormatDuration(std::max(face->currentVideoTrackDuration(), 0)));
    videoContinus();
    // Done and Apply to All stay off until the preview starts or stops, or until the timer started
    // below runs out, so a player that reports nothing cannot lock the user out of them.
    setDoneButtonsEnabled(false);
    Q_EMIT updateMediaNodeInformation();

    setWatermarkTypeIndex(int(face->typeOfWatermark()));
    startTimer(m_autoEnableTimer, kAutoEnableDelayMs);
}

void KWVideoEditorController::refreshWatermarkOverlayText()
{
    KWVideoEditProtocol *face = edit();
    if (!face)
        return;
    // A DVD item's setting carries no font or colour: the defaults of a text watermark stand in.
    const QColor color = face->textWatermarkColor();
    m_watermark->setTextColor(color.isValid() ? color : KWNodeSetting::defaultWatermarkColor());
    const std::optional<QFont> font = face->textWatermarkFont();
    m_watermark->setTextFont(font ? font : std::optional<QFont>(KWNodeSetting::defaultWatermarkFont()));
}

void KWVideoEditorController::setDoneButtonsEnabled(bool on)
{
    m_doneButton->setEnabled(on);
    m_apply2AllButton->setEnabled(on);
}

// The timer may fire after the sheet has been closed, hence the check that the panel is still
// showing.
void KWVideoEditorController::autoEnableDoneButton()
{
    if (m_panel->isVisible())
        setDoneButtonsEnabled(true);
}

// ---- Playing ----

void KWVideoEditorController::startPlayAction()
{
    // The item has to offer both its edit settings and its playback parameters. This also runs for
    // each retry, so the steps below must bear being repeated within one opening.
    KWVideoEditProtocol *face = edit();
    auto *playback = dynamic_cast<ZQMPlayerPlaybackProtocol *>(m_mediaNode.get());
    if (!face || !playback)
        return;
    for (KWProgressIndicator *spinner : {m_progressIndicatorONE, m_progressIndicatorTWO}) {
        spinner->show();
        spinner->startAnimation();
    }
    m_editDurationSlider->setMaxValue(100);
    m_editDurationSlider->setMinValue(0);
    m_editDurationSlider->setValue(0);
    // Size, scale, aspect and format are handed over before playback begins, so the player has
    // them when it starts.
    m_renderControl->setScaleVideoSize(m_videoSize);
    m_renderControl->setScaleVideoSizeFactor(m_videoScale);
    m_renderControl->setDisplayAspect(m_displayAspect);
    m_renderControl->auto_detect_video_format_with_node(m_mediaNode);
    // Set before the play call, so that a stop reported during that call is already taken as the
    // end of a requested preview.
    m_previewRequested = true;
    m_renderControl->playVideoWidthParams(playback->ZQMPlayerPlaybackParameters());
    if (!m_editTimeRemaind.isActive())
        m_editTimeRemaind.start(kRefreshIntervalMs);
}

void KWVideoEditorController::stopPlayAction()
{
    m_renderControl->stopPlay();
}

void KWVideoEditorController::pauseAndContinesEditVideo()
{
    m_renderControl->pauseOrContinue();
}

void KWVideoEditorController::update_UI_timer_callback()
{
    // The player may report its start before it knows the picture's size (a loaded machine):
    // the playing scale follows as soon as the size is known.
    if (m_timeOfLoop > 0 && !m_playingScaleSet)
        applyPlayingScale();
    // A skipped tick leaves the clock and the slider as they are. taggeDurationSlider asks for one
    // such tick so that the old position does not pull the knob back while a seek is under way.
    if (m_skipFlagCount > 0) {
        --m_skipFlagCount;
        return;
    }
    m_editPlayTime->setText(KWFormatDuration(static_cast<long long>(m_renderControl->currentPlaybackTime())));
    m_editLeftTime->setText(QStringLiteral("-")
                            + KWFormatDuration(static_cast<long long>(m_renderControl->currentLeftTime())));
    m_editDurationSlider->setValue(m_renderControl->currentPlaybackPercent());
    // The preview shows the crop once it holds a frame to measure it on.
    if (m_effectMovieView->params().needCrop == 0)
        m_effectMovieView->setCropRectPercent(m_selectionView->selectionAreaPercentage());
}

// The counter lets only the first start of an opening through; it rises on each call and returns
// to zero when the sheet is loaded. A retry therefore does not overwrite trim values the user has
// changed since.
void KWVideoEditorController::videoWillStartAction(ZQViewRenderControl *player)
{
    if (m_timeOfLoop++ != 0)
        return;
    KWVideoEditProtocol *face = edit();
    if (!face || !player)
        return;
    // The player's own duration replaces the item's, cut to whole seconds. It is stored before the
    // next call, which decides from it whether trimming is possible.
    face->setCurrentVideoTrackDuration(int(player->duration()));
    updateVideoEditConfigureOnVideoStart();
}

// The item must be present, as it is used here without a check; videoWillStartAction makes sure of
// that.
void KWVideoEditorController::updateVideoEditConfigureOnVideoStart()
{
    KWVideoEditProtocol *face = edit();
    const int duration = int(m_renderControl->duration());
    m_startTrimTime->setMaxTimeValue(duration);
    m_endTrimTime->setMaxTimeValue(duration);
    if (face->isEnableTrimming())
        trimmingSetUp();
    refreshTrimmingControls();
    applyPlayingScale();
}

// Returns without setting m_playingScaleSet while the picture's size is unknown, and the refresh
// timer then tries again on a later tick. Once it succeeds, the flag ends the attempts for this
// opening.
void KWVideoEditorController::applyPlayingScale()
{
    KWVideoEditProtocol *face = edit();
    const QSizeF stored(m_renderControl->originalVideoWidth(), m_renderControl->originalVideoHeight());
    const QSizeF shown = shownSize(stored);
    const float w = float(shown.width());
    const float h = float(shown.height());
    if (!face || w <= 0 || h <= 0)
        return;
    m_playingScaleSet = true;
    // The item's crop and watermark pixels are read at the played picture's size.
    face->setResolutionOfSelectedVideoTrack(stored);
    // The playing scale has no lower bound: a small picture is shown enlarged (scale below 1).
    m_videoScale = w / h > kWideRatio ? w / kKWEditorPreviewWidth : h / kKWEditorPreviewHeight;
    m_videoSize = QSizeF(w / m_videoScale, h / m_videoScale);
    // Both selectors take the played picture's frame and the item's rectangles at the playing
    // scale, so Done converts back with the scale they were loaded with.
    placeSelectors(QSizeF(w, h));
    setCropArea(areaFromPixels(shownPixels(face->cropRect()), m_videoScale));
    loadWatermarkArea();
    m_effectMovieView->setCropRectPercent(m_selectionView->selectionAreaPercentage());
    Q_EMIT selectedRectChanged();
    Q_EMIT watermarkFrameChanged();
}

void KWVideoEditorController::stopSpinners()
{
    for (KWProgressIndicator *spinner : {m_progressIndicatorONE, m_progressIndicatorTWO}) {
        spinner->stopAnimation();
        spinner->hide();
    }
}

void KWVideoEditorController::videoStarted()
{
    setDoneButtonsEnabled(true);
    stopSpinners();
    // A new preview plays: the button offers Pause, whatever the last opening ended with.
    if (m_renderControl->isPaused())
        videoPaused();
    else
        videoContinus();
}

// Each requested preview is answered once: the flag is cleared here, so a second stop report does
// not arm another check. The check itself waits a moment, which leaves time for an exit to set its
// flag.
void KWVideoEditorController::videoStopped()
{
    if (!m_previewRequested)
        return;
    m_previewRequested = false;
    setDoneButtonsEnabled(true);
    stopSpinners();
    startTimer(m_playbackCheckTimer, kPlaybackCheckDelayMs);
}

void KWVideoEditorController::videoPaused()
{
    m_playButton->setProperty("imageName", playButtonStateImage());
    m_playButton->setText(tr("Play"));
}

void KWVideoEditorController::videoContinus()
{
    m_playButton->setProperty("imageName", playButtonStateImage());
    m_playButton->setText(tr("Pause"));
}

void KWVideoEditorController::videoSeekLanded()
{
    // The time, the remaining time and the position bar show where the seek landed at once,
    // not the clicked place until the next refresh.
    m_skipFlagCount = 0;
    update_UI_timer_callback();
}

// Decides whether a stopped preview is started again. Closing the sheet or using up the tries ends
// it; otherwise the start is posted to the event loop and runs after this handler has returned.
void KWVideoEditorController::playbackCountChecker()
{
    if (m_isUserWantExit || m_tryPlaybackCount > kMaxPlaybackTries)
        return;
    ++m_tryPlaybackCount;
    QTimer::singleShot(0, this, &KWVideoEditorController::startPlayAction);
}

// ---- Selectors and effects ----

void KWVideoEditorController::onAreaSelectDidChanged(KWAreaSelector *selector)
{
    // A new crop changes the shape of the edited picture, so the watermark overlay is fitted
    // again. Moving the watermark changes nothing else and is only announced.
    if (selector == m_selectionView) {
        m_effectMovieView->setCropRectPercent(m_selectionView->selectionAreaPercentage());
        placeWatermark();
        Q_EMIT selectedRectChanged();
    } else if (selector == m_watermark) {
        Q_EMIT watermarkFrameChanged();
    }
}

bool KWVideoEditorController::canCropBlackRegion()
{
    return !m_originalView->currentVideoFrame().isNull();
}

// Returns the crop area in selector points. The bars are scanned only when cropping is on and no
// automatic crop is recorded; otherwise the item's stored crop is converted and returned, so
// repeated calls do not shrink it further.
std::optional<QRectF> KWVideoEditorController::rectByCoppingBlackRegion()
{
    KWVideoEditProtocol *face = edit();
    if (!face)
        return std::nullopt;
    if (face->isEnableCrop() && !face->isCropLetterboxAuto()) {
        // The scan works on the preview's frame (origin at the lower left); the item keeps source
        // pixels and the selector its own points, both taken in proportion to the frame, so the
        // area stays where the picture is even when the bars are uneven.
        const QSize frameSize = m_originalView->currentVideoFrame().size();
        const QRectF found = m_originalView->cropedImageBlackRegionRect();
        // An empty frame would make the proportions below divide by zero. The item has not been
        // changed at this point.
        if (frameSize.isEmpty())
            return std::nullopt;
        QSizeF source = face->resolutionOfSelectedVideoTrack();
        // Without a stored resolution, the source is estimated from the preview frame: times the
        // video scale gives shown pixels, and dividing the width by the pixel aspect gives stored
        // ones.
        if (source.isEmpty())
            source = QSizeF(frameSize.width() * m_videoScale / m_pixelAspect, frameSize.height() * m_videoScale);
        // A preview pixel covers several source pixels, the outer of which may be bar: the
        // picture is taken in whole even pixels as shown, each edge rounded inwards.
        const QSizeF shown(source.width() * m_pixelAspect, source.height());
        const auto span = [](double start, double end, double frame, double to) {
            const KWCropSpan inside =
                KWInwardCropSpan(start * to / frame, end * to / frame, int(std::floor(to)), kEvenStep);
            return std::pair<double, double>(inside.start / to, inside.size / to);
        };
        const auto [fx, fw] = span(found.left(), found.left() + found.width(), frameSize.width(), shown.width());
        const auto [fy, fh] = span(found.top(), found.top() + found.height(), frameSize.height(), shown.height());
        // The same fractions are multiplied by stored pixels for the item and by points for the
        // returned area, so both describe the same part of the picture.
        face->setCropRect({float(fx * source.width()), float(fy * source.height()), float(fw * source.width()),
                           float(fh * source.height())});
        face->setCropLetterboxAuto(true);
        const QSizeF points(m_selectionView->size());
        return QRectF(fx * points.width(), fy * points.height(), fw * points.width(), fh * points.height());
    }
    return areaFromPixels(shownPixels(face->cropRect()), m_videoScale);
}

void KWVideoEditorController::effectSelectedAtIndex(int index)
{
    m_effectMovieView->setInternalEffectIndex(index);
}

// ---- Trimming ----

void KWVideoEditorController::applyTrimFields(unsigned start, unsigned end)
{
    // Sets both pickers and their mutual limits. With a start of 10, an end of 60 and a shortest
    // section of 5, the start may go up to 55 and the end down to 15.
    const int shortest = limitation();
    // The values as they are, then the limits they leave to the other picker.
    for (ZQTimePicker *picker : {m_startTrimTime, m_endTrimTime}) {
        picker->setMinTimeValue(0);
        picker->setMaxTimeValue(std::numeric_limits<int>::max());
    }
    m_startTrimTime->setIntegerValue(start);
    m_endTrimTime->setIntegerValue(end);
    m_startTrimTime->setMaxTimeValue(int(end) - shortest);
    m_endTrimTime->setMinTimeValue(int(start) + shortest);
    // An end beyond the reported duration raises the limit to itself, so a stored value is not cut
    // by its own picker.
    m_endTrimTime->setMaxTimeValue(std::max(int(m_renderControl->duration()), int(end)));
    // The difference is taken in a signed type, so a start after the end gives a negative number
    // and does not wrap round to a huge one.
    m_gernalTimeTrimDuration->setText(KWFormatDuration(static_cast<long long>(end) - start));
}

// Spreads the item's stored trim to the player's limits, the slider and the pickers. It needs the
// player's duration to turn seconds into slider positions, so it runs after the preview has begun.
void KWVideoEditorController::trimmingSetUp()
{
    KWVideoEditProtocol *face = edit();
    const unsigned start = face->trimStartTime();
    const unsigned end = face->trimEndTime();
    m_renderControl->setLimitedLeftTime(float(start));
    m_renderControl->setLimitedRightTime(float(end));
    m_editDurationSlider->setEnableSegments(true);
    // The small addition puts the position just past the left edge of the segment, not exactly on
    // it.
    m_editDurationSlider->setPercentValue(m_renderControl->convertTimeToPercent(float(start)) + 0.0001);
    m_editDurationSlider->setSegmentLeftProportionValueRightProportionValue(
        m_renderControl->convertTimeToPercent(float(start)), m_renderControl->convertTimeToPercent(float(end)));
    // Written after the slider calls, so the item ends up with the values read on entry.
    face->setTrimStartTime(int(start));
    face->setTrimEndTime(end);
    applyTrimFields(start, end);
}

void KWVideoEditorController::taggeDurationSlider()
{
    m_skipFlagCount = 1;
    updateWithTraggeDurationSlider();
}

// A changed segment is applied before the seek, so the player already has the new limits when it
// moves.
void KWVideoEditorController::updateWithTraggeDurationSlider()
{
    if (!edit())
        return;
    // A click or a knob drag only seeks: the trim stays as the user set it.
    if (m_editDurationSlider->segmentEditedByUser())
        applySegmentToTrim();
    m_renderControl->seekToDurationInPercent(float(m_editDurationSlider->value()));
}

void KWVideoEditorController::applySegmentToTrim()
{
    KWVideoEditProtocol *face = edit();
    if (!face)
        return;
    const auto [left, right] = m_editDurationSlider->segmentValuePosition();
    m_renderControl->setPercentageLimitedLeftTimeLimitedRight(float(left), float(right));
    // The nearest whole second: a handle's place is a fraction of a track a few hundred points wide.
    const auto seconds = [this](double fraction) {
        // Negative times become zero before the cast, as they would wrap in an unsigned type. A
        // place that converts to 30.6 seconds is stored as 31.
        return unsigned(std::lround(std::max(0.0f, m_renderControl->convertPercentToTime(float(fraction)))));
    };
    const unsigned start = seconds(left);
    const unsigned end = seconds(right);
    face->setTrimStartTime(int(start));
    face->setTrimEndTime(end);
    applyTrimFields(start, end);
}

bool KWVideoEditorController::isTrimmingPossible() const
{
    KWVideoEditProtocol *face = edit();
    return KWCanTrimDuration(face ? face->currentVideoTrackDuration() : 0);
}

// Call this whenever the duration or the trimming switch changes. The pickers need both a long
// enough track and trimming switched on.
void KWVideoEditorController::refreshTrimmingControls()
{
    const bool possible = isTrimmingPossible();
    const bool trimming = editEnableTrimming();
    const bool on = possible && trimming;
    m_startTrimTime->setEnabled(on);
    m_endTrimTime->setEnabled(on);
    // A trim that is on can always be switched off or reset, even on an item too short to be
    // trimmed (a trim handed over by Apply to All before it knew better).
    m_trimmingReset->setEnabled(trimming);
    m_enableTrimmingBox->setEnabled(possible || trimming);
    m_gernalTimeTrimDuration->setEnabled(possible);
    m_trimmingUnavailable->setVisible(!possible);
    if (!possible)
        showUntrimmableTimes();
    // The slider may be edited only on the trimming tab of an item that can be trimmed, so the
    // tab's state is worked out again for the current duration.
    const int index = m_editorTabView->currentIndex();
    tabDidSelect(index);
}

void KWVideoEditorController::showUntrimmableTimes()
{
    // The item's own times, greyed: its trim when one is on, else the whole item.
    KWVideoEditProtocol *face = edit();
    if (!face)
        return;
    const int whole = std::max(face->currentVideoTrackDuration(), 0);
    const bool trimming = face->isEnableTrimming();
    const int start = trimming ? int(face->trimStartTime()) : 0;
    const int end = trimming ? int(face->trimEndTime()) : whole;
    // The limits are opened first because those left by an earlier item could bar these values.
    for (ZQTimePicker *picker : {m_startTrimTime, m_endTrimTime}) {
        picker->setMinTimeValue(0);
        picker->setMaxTimeValue(std::numeric_limits<int>::max());
    }
    m_startTrimTime->setIntegerValue(start);
    m_endTrimTime->setIntegerValue(end);
    m_gernalTimeTrimDuration->setText(KWFormatDuration(std::max(end - start, 0)));
}

void KWVideoEditorController::settlePendingTimePickers()
{
    for (ZQTimePicker *picker : {m_startTrimTime, m_endTrimTime})
        picker->sendPendingAction();
}

// Passes a picker's value to the item, the player, the other picker's limit and the slider. A
// sender that is neither picker, such as null, updates both ends.
void KWVideoEditorController::timePickerAction(QObject *sender)
{
    KWVideoEditProtocol *face = edit();
    // A picker's late action after the sheet ended would write the pickers' reset values.
    if (!face || !m_panel || !m_panel->isVisible())
        return;
    const int shortest = limitation();
    const int a = m_startTrimTime->integerValue();
    const int b = m_endTrimTime->integerValue();
    const bool fromStart = sender != m_endTrimTime;
    const bool fromEnd = sender != m_startTrimTime;
    if (fromStart) {
        face->setTrimStartTime(a);
        m_renderControl->setLimitedLeftTime(float(a));
        // Each picker moves only the limit of the other one. With a shortest section of 5, a new
        // start of 20 keeps the end at 25 or later.
        m_endTrimTime->setMinTimeValue(a + shortest);
        m_editDurationSlider->setSegmentLeftProportionValue(m_renderControl->convertTimeToPercent(float(a)));
    }
    if (fromEnd) {
        face->setTrimEndTime(unsigned(std::max(b, 0)));
        m_renderControl->setLimitedRightTime(float(b));
        m_startTrimTime->setMaxTimeValue(b - shortest);
        m_editDurationSlider->setSegmentRightProportionValue(m_renderControl->convertTimeToPercent(float(b)));
    }
    m_gernalTimeTrimDuration->setText(b - a <= 0 ? QStringLiteral("00:00:00") : KWFormatDuration(b - a));
    m_editDurationSlider->update();
}

void KWVideoEditorController::resetTimeTrimming()
{
    // The whole item again; the volume and the trimming switch stay as they are.
    const int whole = int(m_renderControl->duration());
    // Both ranges are opened to the whole track before the values are set, since the limits of the
    // old trim could refuse 0 or the full length.
    m_startTrimTime->setMinTimeValue(0);
    m_startTrimTime->setMaxTimeValue(whole);
    m_endTrimTime->setMinTimeValue(0);
    m_endTrimTime->setMaxTimeValue(whole);
    m_startTrimTime->setIntegerValue(0);
    m_endTrimTime->setIntegerValue(whole);
    // Null stands for both pickers, so one call stores the whole range, resets the player and the
    // slider, and puts the shortest section back between the limits.
    timePickerAction(nullptr);
}

// ---- Done and Apply to All ----

void KWVideoEditorController::saveMediaNodeInfomation()
{
    // Gathers the settings still held by the views. The trim is absent because the pickers and the
    // slider have already written it. The views must still hold this item's state when it runs.
    KWVideoEditProtocol *face = edit();
    if (!face)
        return;
    // The crop is read in shown pixels and stored in source pixels, the reverse of how it was
    // loaded.
    face->setCropRect(storedPixels({videoCropOriginLeft(), videoCropOriginBottom(), videoCropWidth(), videoCropHeight()}));
    // A negative index, as for no selection, would wrap in an unsigned type, so it is stored as
    // zero.
    face->setIndexOfCropAspect(unsigned(std::max(m_selectionView->selectedAspect(), 0)));
    face->setIndexOfEffect(unsigned(std::max(m_effectView->indexOfSelectedEffect(), 0)));
    face->setMirror(m_effectMovieView->isFlippedHorizontal());
    face->setRotationAngle(m_effectMovieView->rotationDegress());
    storeWatermarkArea();
    // Any mode other than zero picks the first external subtitle; zero picks the inner one, with a
    // negative index taken as the first.
    if (m_indexOfSubtitleMode != 0)
        face->selectSubtitleAtIndexExtraSubtitle(0, true);
    else
        face->selectSubtitleAtIndexExtraSubtitle(unsigned(std::max(m_indexOfInnerSubtitle, 0)), false);
}

// Closes the sheet in a fixed order: pending input, player, panel, saving, timers. The pending
// times must be settled while the panel is visible, because timePickerAction ignores them
// afterwards.
void KWVideoEditorController::onEditorDone()
{
    // What was typed into a time field counts before the values are read and the fields reset.
    settlePendingTimePickers();
    m_renderControl->stopPlay();
    // The flag covers a stop that is reported late, and stopping the timer covers one reported
    // during stopPlay, so neither starts the preview again.
    m_isUserWantExit = true;
    m_playbackCheckTimer.stop();
    m_panel->endSheet();
    KWKillAllPlayerProcesses();
    updateVideoEditConfigureOnExit();
    videoEditorDidEnd();
}

void KWVideoEditorController::updateVideoEditConfigureOnExit()
{
    update_UI_timer_callback();
    // These resets are for the next opening and must not reach the item. The sheet has ended by
    // now, so timePickerAction drops any action they cause.
    m_startTrimTime->setIntegerValue(0);
    m_endTrimTime->setIntegerValue(0);
    m_gernalTimeTrimDuration->setText(QStringLiteral("00:00:00"));
    m_editDurationSlider->setEnableSegments(false);
    // The turns and the mirror are read from the effect view before it is reset.
    saveMediaNodeInfomation();
    for (ZQEditMovieView *view : {m_originalView, m_effectMovieView}) {
        view->setCurrentVideoFrame(QImage());
        view->resetColorAdjust();
        view->resetGeometry();
    }
    // The next opening reads this index and so begins on the first tab.
    m_tabViewItemIndex = 0;
    sendUpdateTableCellsNotification();
}

void KWVideoEditorController::sendUpdateTableCellsNotification()
{
    KWNotificationCenter::defaultCenter().post(kZQMediaTableViewRefreshAllCells);
}

// With the request flag cleared, a stop report that arrives from here on does not touch the
// buttons or arm the playback check.
void KWVideoEditorController::videoEditorDidEnd()
{
    m_renderControl->stopPlay();
    m_editTimeRemaind.stop();
    m_playbackCheckTimer.stop();
    m_startPlayTimer.stop();
    m_autoEnableTimer.stop();
    m_tryPlaybackCount = 0;
    m_previewRequested = false;
}

// Saves the current item first and then sends its settings out, so the receivers get what the
// sheet shows now. The sheet stays open and the preview is left alone.
void KWVideoEditorController::onApplytoAll()
{
    KWVideoEditProtocol *face = edit();
    if (!face)
        return;
    settlePendingTimePickers();
    saveMediaNodeInfomation();
    KWNotificationCenter::defaultCenter().post(kKWNotificationApplytoAllEditSetting, face->editSetting());
}

void KWVideoEditorController::infoButtonClicked()
{
    if (m_infoWindowOpener)
        m_infoWindowOpener(m_mediaNode);
    else
        KWLog("The media information window is not available.");
}

// ---- The language of a DVD item's external subtitle ----

void KWVideoEditorController::forceUserChooseLanguagePanel()
{
    // The closing steps do not stop the timer behind this call, so it may fire when the sheet is
    // gone; the panel then stays shut.
    if (m_panel->isVisible())
        m_languageChoosePanel->open();
}

void KWVideoEditorController::doneForceLanguageChoose()
{
    m_languageChoosePanel->accept();
}
