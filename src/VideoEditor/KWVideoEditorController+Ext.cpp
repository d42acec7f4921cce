// The values the sheet's controls show and set: each reads the item through its edit face and
// writes it back at once, and most also drive the preview (the effect view, the crop selector,
// the watermark overlay or the player's volume). Crop rectangles are the selector's points times
// videoScale, rounded to even pixels; watermark rectangles are the overlay's points in pixels of
// the picture it lies over (the crop, when cropping).

#include "VideoEditor/KWVideoEditorController.h"

#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "Utilities/AreaSelect/KWWatermarkView.h"
#include "Utilities/KWLanguageDisplayName.h"
#include "Utilities/Utilities.h"
#include "VideoEditor/KWVideoEditorSheet.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQSegmentSlider.h"
#include "VideoEditor/ZQTimePicker.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWFileNode.h"
#include "model/KWProfileProtocol.h"
#include "model/KWVideoEditProtocol.h"
#include "platform/KWUserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>

#include <algorithm>

#include <typeinfo>

namespace {

// subtitlePosition reads these numbers back from the item and setSubtitlePosition writes them, so
// both have to use the same three values. A stored number that is none of them is shown as Bottom.
constexpr unsigned kSubtitleTop = 67;
constexpr unsigned kSubtitleCenter = 78;
constexpr unsigned kSubtitleBottom = 100;

// The gap above an area; -0.1 when it touches the top, so the area may grow over the whole height.
float gapAbove(const QRectF &area, float frameHeight)
{
    // An area's y counts upward from the bottom of the frame, so y plus height is its upper edge.
    // In a frame 270 high, an area with y 30 and height 180 ends at 210 and leaves a gap of 60.
    const float gap = frameHeight - float(area.y() + area.height());
    // An area that reaches past the top of the frame also gives -0.1, so callers never see a
    // larger negative gap.
    return gap > 0 ? gap : -0.1f;
}

} // namespace

// ---- Areas ----

QRectF KWVideoEditorController::cropArea() const
{
    return m_selectionView->selectionArea();
}

QRectF KWVideoEditorController::watermarkArea() const
{
    return m_watermark->selectionArea();
}

// The crop fields and their setters all end here. The percentage is read back from the selector
// instead of being worked out from the argument, so the effect view shows the rectangle the
// selector really holds. The watermark overlay lies over the cropped picture and is placed again
// after the crop has changed. The signal goes last, so that fields refreshed by it read the final
// state.
void KWVideoEditorController::setCropArea(const QRectF &area)
{
    m_selectionView->setSelectionArea(area);
    m_effectMovieView->setCropRectPercent(m_selectionView->selectionAreaPercentage());
    placeWatermark();
    Q_EMIT selectedRectChanged();
}

// The rectangle is kept in the overlay; this method writes nothing to the edit face. The signal
// makes the four number fields read their values and maxima again, because moving one edge changes
// the room left for the others.
void KWVideoEditorController::setWatermarkArea(const QRectF &area)
{
    m_watermark->setSelectionArea(area);
    m_watermark->update();
    Q_EMIT watermarkFrameChanged();
}

// ---- General ----

bool KWVideoEditorController::enableGeneral() const
{
    KWVideoEditProtocol *face = edit();
    return face && face->isEnableGeneral();
}

// edit() may return null. The item is then skipped, but the preview and the tab light still follow
// the switch. The watermark is placed after the geometry effect has been switched, since that
// effect alters the picture the overlay lies on.
void KWVideoEditorController::setEnableGeneral(bool on)
{
    if (KWVideoEditProtocol *face = edit())
        face->setEnableGeneral(on);
    m_effectMovieView->setEnableGeometryEffect(on);
    placeWatermark();
    setTabImageState(kKWEditorTabGeneral, on);
}

float KWVideoEditorController::editVideoVolume() const
{
    KWVideoEditProtocol *face = edit();
    return face ? float(face->generalVolume()) : 0;
}

// The player gets half the percentage and the item the whole of it: 150 percent plays at 75 and is
// stored as 150. The slider's range of 0 to 200 therefore covers 0 to 100 on the player.
void KWVideoEditorController::setEditVideoVolume(float volume)
{
    // The editor's player starts at 50, which stands for 100 percent.
    m_renderControl->setPlayerVolume(volume / 2);
    // Negative input is raised to 0 before the cast, because converting a negative float to
    // unsigned is undefined. Fractions are cut off, so 99.7 is stored as 99.
    if (KWVideoEditProtocol *face = edit())
        face->setGeneralVolume(unsigned(std::max(volume, 0.0f)));
}

// ---- Trimming ----

bool KWVideoEditorController::editEnableTrimming() const
{
    KWVideoEditProtocol *face = edit();
    return face && face->isEnableTrimming();
}

// The item's flag is written first, so code that runs later in this method and asks
// editEnableTrimming already gets the new answer.
void KWVideoEditorController::setEditEnableTrimming(bool on)
{
    if (KWVideoEditProtocol *face = edit())
        face->setEnableTrimming(on);
    m_editDurationSlider->setEnableSegments(on);
    refreshTrimmingControls();
    setTabImageState(kKWEditorTabTrimming, on);
    // Switching on applies the slider's segment before seeking to the slider's position, so the
    // seek comes after the trim range is in place. Switching off sets the limited left time back
    // to 0.
    if (on) {
        applySegmentToTrim();
        m_renderControl->seekToDurationInPercent(float(m_editDurationSlider->value()));
    } else
        m_renderControl->setLimitedLeftTime(0);
}

// ---- Crop ----

bool KWVideoEditorController::editorEnableCrop() const
{
    KWVideoEditProtocol *face = edit();
    return face && face->isEnableCrop();
}

void KWVideoEditorController::setEditorEnableCrop(bool on)
{
    KWVideoEditProtocol *face = edit();
    if (face)
        face->setEnableCrop(on);
    // The selector shows only while crop is on and the crop page is in front. currentWidget is
    // null in a tab widget without pages, hence the test before its name is read.
    m_selectionView->setVisible(on && m_editorTabView->currentWidget()
                                && m_editorTabView->currentWidget()->objectName() == kKWEditorTabCrop);
    setTabImageState(kKWEditorTabCrop, on);
    m_effectMovieView->setEnableCropEffect(on);
    // Preset 1 is the one that looks for black borders. It is selected again here, although it
    // already is the selected one, so that switching crop on applies it anew.
    if (on && m_selectionView->selectedAspect() == 1)
        m_selectionView->setSelectedAspect(1);
    if (!on && face)
        face->setCropLetterboxAuto(false);
    // The overlay covers the crop while cropping and the whole picture otherwise, so it is placed
    // only after the crop effect has been switched.
    placeWatermark();
}

unsigned KWVideoEditorController::indexOfCropMode() const
{
    KWVideoEditProtocol *face = edit();
    return face ? face->indexOfCropAspect() : 0;
}

// Without an item nothing happens at all: the selector keeps its preset and no signal is emitted.
// resetVideoCrop, which calls this, therefore emits the signal itself as well.
void KWVideoEditorController::setIndexOfCropMode(unsigned index)
{
    KWVideoEditProtocol *face = edit();
    if (!face)
        return;
    // The black borders are looked for again.
    if (index == 1)
        face->setCropLetterboxAuto(false);
    face->setIndexOfCropAspect(index);
    m_selectionView->setSelectedAspect(int(index));
    Q_EMIT selectedRectChanged();
}

// Each step may yield null: no item, an item without the profile interface, no profile for the
// selected track, or a profile without a resolution. All of these end in an empty string. The
// value is looked up in the "Profile" translation context, and a value without a translation comes
// back as it is.
QString KWVideoEditorController::videoResolutionStringValue() const
{
    auto *face = dynamic_cast<KWProfileProtocol *>(m_mediaNode.get());
    const std::shared_ptr<KWProfile> profile = face ? face->curProfileOfSelectTrack() : nullptr;
    const std::shared_ptr<ZQVideoResolution> resolution = profile ? profile->videoResolution() : nullptr;
    if (!resolution)
        return QString();
    return QCoreApplication::translate("Profile", resolution->currentValue().toUtf8().constData());
}

float KWVideoEditorController::videoCropOriginLeft() const
{
    return KWEvenRound(float(cropArea().x()) * m_videoScale);
}

float KWVideoEditorController::videoCropWidth() const
{
    return KWEvenRound(float(cropArea().width()) * m_videoScale);
}

float KWVideoEditorController::videoCropHeight() const
{
    return KWEvenRound(float(cropArea().height()) * m_videoScale);
}

float KWVideoEditorController::videoCropOriginTop() const
{
    const QRectF a = cropArea();
    // The field counts from the top while the area counts from the bottom, so the upper edge is
    // subtracted from the selector's height. With height 270, y 30, area height 180 and scale 3
    // this is (270 - 210) * 3 = 180 pixels.
    return KWEvenRound((float(m_selectionView->height()) - float(a.y() + a.height())) * m_videoScale);
}

float KWVideoEditorController::videoCropOriginBottom() const
{
    return float(cropArea().y()) * m_videoScale;
}

float KWVideoEditorController::videoMaxCropWidth() const
{
    // The left edge stays put when the width is edited, so the limit is the room to its right: a
    // selector 480 wide with the area at x 80 and scale 4 allows 1600 pixels.
    return KWEvenRound((float(m_selectionView->width()) - float(cropArea().x())) * m_videoScale);
}

// A position past the area's room narrows the area (setVideoCropOriginLeft): the left edge may go
// as far as leaves the smallest width.
float KWVideoEditorController::videoMaxCropLeft() const
{
    // The first figure keeps the area whole, the second lets it shrink to the smallest width. With
    // W 480, an area 400 wide, scale 4 and a smallest width of 32 pixels they are 320 and 1888, so
    // the limit is 1888. Limiting the field to the first figure would refuse positions that
    // setVideoCropOriginLeft can handle by narrowing.
    const float W = float(m_selectionView->width());
    return std::max(KWEvenRound((W - float(cropArea().width())) * m_videoScale),
                    KWEvenRound(W * m_videoScale - videoMinCropWidth()));
}

float KWVideoEditorController::videoMaxCropTop() const
{
    // The vertical counterpart of videoMaxCropLeft; it relies on setVideoCropOriginTop making the
    // area shorter when it would pass the bottom.
    const float H = float(m_selectionView->height());
    return std::max(KWEvenRound((H - float(cropArea().height())) * m_videoScale),
                    KWEvenRound(H * m_videoScale - videoMinCropHeight()));
}

float KWVideoEditorController::videoMaxCropHeight() const
{
    // The upper edge stays put when the height is edited, so the area can grow only downward, and
    // the limit is the distance from the bottom of the picture to that edge. With H 270, y 30 and
    // height 180 the gap is 60, which leaves 210 points, or 630 pixels at scale 3.
    const float H = float(m_selectionView->height());
    return KWEvenRound((H - gapAbove(cropArea(), H)) * m_videoScale);
}

float KWVideoEditorController::videoMinCropWidth() const
{
    // The selector's lower limit is not multiplied by m_videoScale: it is taken as picture pixels,
    // and videoMaxCropLeft subtracts it from a pixel width on that understanding.
    return KWEvenRound(float(m_selectionView->lowerLimitSize().width()));
}

float KWVideoEditorController::videoMinCropHeight() const
{
    return KWEvenRound(float(m_selectionView->lowerLimitSize().height()));
}

// setWidth moves the right edge and leaves x alone. Like the other crop setters this divides by
// m_videoScale, which must not be zero.
void KWVideoEditorController::setVideoCropWidth(float pixels)
{
    QRectF a = cropArea();
    a.setWidth(pixels / m_videoScale);
    setCropArea(a);
}

void KWVideoEditorController::setVideoCropHeight(float pixels)
{
    // The top edge stays where it is.
    QRectF a = cropArea();
    // To hold the upper edge, y has to rise by as much as the height falls. An area with y 30 and
    // height 180 set to 450 pixels at scale 3 becomes 150 high with y 60, and still ends at 210.
    const double height = pixels / m_videoScale;
    a = QRectF(a.x(), a.y() + a.height() - height, a.width(), height);
    setCropArea(a);
}

// The area moves to the position; where it would then cross the picture's right edge it is
// narrowed to end there, so a left edge typed before the width is kept.
void KWVideoEditorController::setVideoCropOriginLeft(float pixels)
{
    // moveLeft keeps the width and setRight keeps the left edge. In a selector 480 wide at scale
    // 4, an area of 0 to 400 given a left of 400 pixels moves to 100 to 500 and is then cut to 100
    // to 480, which is 1520 pixels wide.
    QRectF a = cropArea();
    a.moveLeft(pixels / m_videoScale);
    if (a.right() > m_selectionView->width())
        a.setRight(m_selectionView->width());
    setCropArea(a);
}

// The area (its y measured from the bottom) moves to the top edge given; where it would then
// cross the picture's bottom it is made shorter to end there.
void KWVideoEditorController::setVideoCropOriginTop(float pixels)
{
    // QRectF's top is the smaller y, which here is the area's lower edge in the picture. With a
    // selector 270 high at scale 4, a full-height area given a top of 80 pixels gets y 270 - 20 -
    // 270 = -20. setTop(0) then cuts it to a height of 250, and the upper edge is still 20 points
    // below the top.
    QRectF a = cropArea();
    a.moveTop(m_selectionView->height() - pixels / m_videoScale - a.height());
    if (a.top() < 0)
        a.setTop(0);
    setCropArea(a);
}

// Puts the selector back over the whole fitted picture. The selector's frame must be set before
// its area, since the area is measured inside that frame; that is why the area starts at 0,0 and
// not at the fitted rectangle's own position.
void KWVideoEditorController::resetVideoCrop()
{
    double w = m_renderControl->videoWidth(), h = m_renderControl->videoHeight();
    if (w <= 0 || h <= 0) {
        // No preview yet: the picture as loaded.
        w = m_videoSize.width();
        h = m_videoSize.height();
    }
    const QRect fitted = KWEditorFitRect(w, h, m_originalView->width(), m_originalView->height()).toRect();
    m_selectionView->setFrame(fitted);
    m_selectionView->setSelectionArea(QRectF(0, 0, fitted.width(), fitted.height()));
    m_effectMovieView->resetGeometry();
    setIndexOfCropMode(0);
    // The percentage is handed over only after the geometry reset and the change of preset, so
    // that neither of them has the last word on the previewed crop.
    m_effectMovieView->setCropRectPercent(m_selectionView->selectionAreaPercentage());
    placeWatermark();
    Q_EMIT selectedRectChanged();
}

// ---- Watermark ----

float KWVideoEditorController::watermarkOriginLeft() const
{
    // Watermark figures are scaled by watermarkScale() and not by m_videoScale, because the
    // overlay may lie over a crop. They are not rounded to even pixels as the crop figures are.
    return float(watermarkArea().x()) * watermarkScale();
}

float KWVideoEditorController::watermarkWidth() const
{
    return float(watermarkArea().width()) * watermarkScale();
}

float KWVideoEditorController::watermarkHeight() const
{
    return float(watermarkArea().height()) * watermarkScale();
}

float KWVideoEditorController::watermarkOriginBottom() const
{
    return float(watermarkArea().y()) * watermarkScale();
}

float KWVideoEditorController::watermarkOriginTop() const
{
    const QRectF a = watermarkArea();
    return (float(m_watermark->height()) - float(a.y() + a.height())) * watermarkScale();
}

float KWVideoEditorController::watermarkMaxWidth() const
{
    return (float(m_watermark->width()) - float(watermarkArea().x())) * watermarkScale();
}

float KWVideoEditorController::watermarkMaxLeft() const
{
    // Unlike the crop, the watermark is only moved by its position setters and never narrowed, so
    // the limit is where the whole area still fits. An overlay 480 wide with an area of 120 and
    // scale 4 allows 1440 pixels.
    return (float(m_watermark->width()) - float(watermarkArea().width())) * watermarkScale();
}

float KWVideoEditorController::watermarkMaxTop() const
{
    return (float(m_watermark->height()) - float(watermarkArea().height())) * watermarkScale();
}

float KWVideoEditorController::watermarkMaxHeight() const
{
    const float H = float(m_watermark->height());
    // As with the crop, the upper edge is fixed while the height is edited, so the limit is that
    // edge's distance from the bottom.
    return (H - gapAbove(watermarkArea(), H)) * watermarkScale();
}

void KWVideoEditorController::setWatermarkWidth(float pixels)
{
    QRectF a = watermarkArea();
    a.setWidth(pixels / watermarkScale());
    setWatermarkArea(a);
}

void KWVideoEditorController::setWatermarkHeight(float pixels)
{
    QRectF a = watermarkArea();
    // The height is taken off at the lower edge: y moves by the difference and the upper edge
    // remains where it was.
    const double height = pixels / watermarkScale();
    setWatermarkArea(QRectF(a.x(), a.y() + a.height() - height, a.width(), height));
}

void KWVideoEditorController::setWatermarkOriginLeft(float pixels)
{
    QRectF a = watermarkArea();
    a.moveLeft(pixels / watermarkScale());
    setWatermarkArea(a);
}

void KWVideoEditorController::setWatermarkOriginTop(float pixels)
{
    QRectF a = watermarkArea();
    // Converts a distance from the top into a y counted from the bottom. The size is untouched, so
    // the field's maximum, watermarkMaxTop, is what holds the area inside the picture.
    a.moveTop(m_watermark->height() - pixels / watermarkScale() - a.height());
    setWatermarkArea(a);
}

bool KWVideoEditorController::canEnableWaterMark() const
{
    const ZQBasicMediaNode *item = m_mediaNode.get();
    // typeid compares the exact class, so an item of a class derived from KWFileNode is refused,
    // where a dynamic_cast would accept it. The null test must come first, because typeid on a
    // dereferenced null pointer throws.
    return item && typeid(*item) == typeid(KWFileNode);
}

bool KWVideoEditorController::enableWaterMark() const
{
    KWVideoEditProtocol *face = edit();
    return face && face->isEnableWatermark();
}

void KWVideoEditorController::setEnableWaterMark(bool on)
{
    m_watermark->setVisible(on);
    if (KWVideoEditProtocol *face = edit())
        face->setEnableWatermark(on);
    setTabImageState(kKWEditorTabWatermark, on);
}

bool KWVideoEditorController::enableImageWatermark() const
{
    KWVideoEditProtocol *face = edit();
    // Type 0 is a picture and type 1 a text, in the order of the type list on the watermark page.
    // Without an item this is false, which leaves that page's text controls enabled.
    return face && face->typeOfWatermark() == 0;
}

float KWVideoEditorController::wmTransparency() const
{
    KWVideoEditProtocol *face = edit();
    return face ? float(face->watermarkTransparency()) : 0;
}

void KWVideoEditorController::setWmTransparency(float percent)
{
    m_watermark->setTransparency(percent);
    m_watermark->update();
    if (KWVideoEditProtocol *face = edit())
        face->setWatermarkTransparency(unsigned(std::max(percent, 0.0f)));
}

int KWVideoEditorController::watermarkTypeIndex() const
{
    KWVideoEditProtocol *face = edit();
    return face ? int(face->typeOfWatermark()) : 0;
}

// Loads the overlay with the content the item already has for the chosen type. The closing signal
// makes the watermark page switch its picture and text inputs over.
void KWVideoEditorController::setWatermarkTypeIndex(int index)
{
    KWVideoEditProtocol *face = edit();
    if (!face)
        return;
    face->setTypeOfWatermark(unsigned(std::max(index, 0)));
    if (index != 0) {
        const QString text = face->textOfWatermark();
        if (!text.isEmpty()) {
            refreshWatermarkOverlayText();
            m_watermark->setText(text);
        } else {
            m_watermark->setText(QString());
        }
    } else {
        // A path that is empty or no longer names a file gives a null image, which replaces the
        // picture the overlay had before.
        const QString path = face->imagePathOfWatermark();
        m_watermark->setImage(!path.isEmpty() && QFileInfo(path).isFile() ? QImage(path) : QImage());
    }
    m_watermark->update();
    Q_EMIT updateMediaNodeInformation();
}

// Input is ignored unless the item's watermark is a text. The item is given the text read back
// from the overlay, so the two agree, and the signal refreshes the number fields in case the new
// text changed the overlay's area.
void KWVideoEditorController::textWatermarkNewInput(const QString &text)
{
    KWVideoEditProtocol *face = edit();
    if (!face || face->typeOfWatermark() != 1)
        return;
    m_watermark->setText(text);
    m_watermarkTextInput->setToolTip(text);
    face->setTextOfWatermark(m_watermark->text());
    Q_EMIT watermarkFrameChanged();
}

void KWVideoEditorController::openImageForWatermark()
{
    // A name filter needs its patterns separated by spaces inside the brackets, so a type "png" is
    // added as "*.png" and the list is joined with blanks.
    QStringList patterns;
    for (const QString &type : KWWatermarkImageTypes())
        patterns << QStringLiteral("*.") + type;
    auto *dialog = new QFileDialog(m_panel, tr("Choose a Picture"), QString(),
                                   tr("Pictures (%1)").arg(patterns.join(QLatin1Char(' '))));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, &KWVideoEditorController::openImageWatermarkPanelDidEnd);
    m_openPanel = dialog;
    // open() returns at once. The choice arrives later through fileSelected, which is not emitted
    // when the user cancels, and the dialog then deletes itself.
    dialog->open();
}

void KWVideoEditorController::openImageWatermarkPanelDidEnd(const QString &path)
{
    KWVideoEditProtocol *face = edit();
    if (!face || path.isEmpty())
        return;
    // No refresh signal is emitted here, so the address field and the overlay are set directly
    // beside the item.
    face->setImagePathOfWatermark(path);
    m_watermarkImageAddress->setText(path);
    m_watermarkImageAddress->setToolTip(path);
    m_watermark->setImage(QImage(path));
    m_watermark->update();
}

// A font is taken only for a text watermark, and not while the subtitle page is in front, even if
// the font panel is still open from before.
void KWVideoEditorController::changeFont(const QFont &font)
{
    KWVideoEditProtocol *face = edit();
    const QWidget *current = m_editorTabView->currentWidget();
    if (!face || face->typeOfWatermark() != 1 || (current && current->objectName() == kKWEditorTabSubtitle))
        return;
    m_watermark->setTextFont(font);
    m_watermark->update();
    face->setTextWatermarkFont(font);
}

void KWVideoEditorController::changeFontColor(const QColor &color)
{
    KWVideoEditProtocol *face = edit();
    if (!face || face->typeOfWatermark() != 1)
        return;
    m_watermark->setTextColor(color);
    m_watermark->update();
    face->setTextWatermarkColor(color);
}

void KWVideoEditorController::openFontSetPanel()
{
    // Non-modal panels: every change they announce goes to the watermark at once.
    if (!m_colorPanel) {
        m_colorPanel = new QColorDialog(m_panel);
        m_colorPanel->setOption(QColorDialog::NoButtons);
        connect(m_colorPanel, &QColorDialog::currentColorChanged, this, &KWVideoEditorController::changeFontColor);
    }
    if (!m_fontPanel) {
        m_fontPanel = new QFontDialog(m_panel);
        m_fontPanel->setOption(QFontDialog::NoButtons);
        connect(m_fontPanel, &QFontDialog::currentFontChanged, this, &KWVideoEditorController::changeFont);
    }
    {
        // Setting the current colour and font would announce a change, and changeFontColor and
        // changeFont would write the overlay's own values back to the item. The blockers last
        // until the end of this inner block, so later choices by the user get through.
        const QSignalBlocker blockColor(m_colorPanel);
        const QSignalBlocker blockFont(m_fontPanel);
        m_colorPanel->setCurrentColor(m_watermark->textColor());
        m_fontPanel->setCurrentFont(m_watermark->textFont());
    }
    m_colorPanel->setModal(false);
    m_fontPanel->setModal(false);
    m_colorPanel->show();
    m_fontPanel->show();
    m_fontPanel->raise();
    m_fontPanel->activateWindow();
}

// ---- Effect ----

bool KWVideoEditorController::enableVideoEffect() const
{
    KWVideoEditProtocol *face = edit();
    return face && face->isEnableEffect();
}

void KWVideoEditorController::setEnableVideoEffect(bool on)
{
    if (KWVideoEditProtocol *face = edit())
        face->setEnableEffect(on);
    m_effectMovieView->setEnableColorEffect(on);
    m_effectView->setEnabled(on);
    setTabImageState(kKWEditorTabEffect, on);
}

// ---- Subtitles ----

bool KWVideoEditorController::enableVideoSubtitle() const
{
    KWVideoEditProtocol *face = edit();
    return face && face->isEnableSubtitleEdit();
}

void KWVideoEditorController::setEnableVideoSubtitle(bool on)
{
    if (KWVideoEditProtocol *face = edit())
        face->setEnableSubtitleEdit(on);
    setTabImageState(kKWEditorTabSubtitle, on);
}

// Mode 0 is a subtitle inside the file and 1 a separate file, matching the button ids in
// buildSubtitleTab. The mode is kept in the controller, not written to the item; the signal lets
// the subtitle page enable the controls that belong to it.
void KWVideoEditorController::setSubtitleMode(int mode)
{
    m_indexOfSubtitleMode = mode;
    Q_EMIT updateMediaNodeInformation();
}

bool KWVideoEditorController::canExpand() const
{
    KWVideoEditProtocol *face = edit();
    return face && face->autoExpandToProfileRes();
}

void KWVideoEditorController::setCanExpand(bool on)
{
    if (KWVideoEditProtocol *face = edit())
        face->setAutoExpandToProfileRes(on);
}

QStringList KWVideoEditorController::innerSubtitile() const
{
    KWVideoEditProtocol *face = edit();
    return face ? face->innerSubtitlesName() : QStringList();
}

// The position list selects its entry by text, so these strings must be the very ones that
// subtitlePosition returns and setSubtitlePosition compares with.
QStringList KWVideoEditorController::allSubtitlePosition()
{
    return {tr("Top"), tr("Center"), tr("Bottom")};
}

QString KWVideoEditorController::subtitlePosition() const
{
    KWVideoEditProtocol *face = edit();
    const unsigned position = face ? face->subtitlePos() : kSubtitleBottom;
    if (position == kSubtitleTop)
        return tr("Top");
    if (position == kSubtitleCenter)
        return tr("Center");
    return tr("Bottom");
}

// The comparison is made with the translated names. A text that matches none of the three leaves
// the item's position as it was.
void KWVideoEditorController::setSubtitlePosition(const QString &position)
{
    KWVideoEditProtocol *face = edit();
    if (!face)
        return;
    if (position == tr("Top"))
        face->setSubtitlePos(kSubtitleTop);
    else if (position == tr("Center"))
        face->setSubtitlePos(kSubtitleCenter);
    else if (position == tr("Bottom"))
        face->setSubtitlePos(kSubtitleBottom);
}

// The names are written in the first of the user's preferred languages, or in English when there
// is none. The list is built anew on each call.
QList<QVariantMap> KWVideoEditorController::extSubtitleLanguageDics()
{
    const QStringList languages = KWUserDefaults::standardUserDefaults().appleLanguages();
    const QString display = languages.isEmpty() ? QStringLiteral("en") : languages.first();
    QList<QVariantMap> dictionaries;
    for (const char *code : {"zh-Hans", "en", "fr", "de", "it", "pt", "es"}) {
        const QString language = QString::fromLatin1(code);
        dictionaries.append({{QStringLiteral("languageCode"), language},
                             {QStringLiteral("languageName"), KWLanguageDisplayName(language, display)}});
    }
    return dictionaries;
}

// An item without a language counts as English. A code outside the fixed list still gets a
// dictionary with a name of its own, so the result is never empty.
QVariantMap KWVideoEditorController::curLanguageDic() const
{
    KWVideoEditProtocol *face = edit();
    QString code = face ? face->extraSubtitleLanguage() : QString();
    if (code.isEmpty())
        code = QStringLiteral("en");
    for (const QVariantMap &dictionary : extSubtitleLanguageDics())
        if (dictionary.value(QStringLiteral("languageCode")).toString() == code)
            return dictionary;
    const QStringList languages = KWUserDefaults::standardUserDefaults().appleLanguages();
    return {{QStringLiteral("languageCode"), code},
            {QStringLiteral("languageName"),
             KWLanguageDisplayName(code, languages.isEmpty() ? QStringLiteral("en") : languages.first())}};
}

// Only the code is read, so a caller may pass a dictionary without a name.
void KWVideoEditorController::setCurLanguageDic(const QVariantMap &dictionary)
{
    if (KWVideoEditProtocol *face = edit())
        face->setExtraSubtitleLanguage(dictionary.value(QStringLiteral("languageCode")).toString());
}

void KWVideoEditorController::openPanelForChooseSRTFile()
{
    auto *dialog = new QFileDialog(m_panel, tr("Choose a Subtitle File"), QString(),
                                   tr("Subtitles (*.srt *.ass *.ssa *.json *.aqt *.sub)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, &KWVideoEditorController::openPanelForChooseSRTFileDidEnd);
    m_openPanel = dialog;
    dialog->open();
}

void KWVideoEditorController::openPanelForChooseSRTFileDidEnd(const QString &path)
{
    KWVideoEditProtocol *face = edit();
    if (!face || path.isEmpty())
        return;
    face->addExtraSubtitle(path);
    // A file loaded is a file wanted: its subtitles are switched on, from that file.
    m_indexOfSubtitleMode = 1;
    setEnableVideoSubtitle(true);
    Q_EMIT updateMediaNodeInformation();
    // Only a DVD item goes on to the language question, started through the timer; for other items
    // the work ends here.
    if (m_isDVDNode)
        startTimer(m_languageTimer, 350);
}

QString KWVideoEditorController::extraSRTFilePath() const
{
    KWVideoEditProtocol *face = edit();
    return face ? face->extraSubtitlePath() : QString();
}
