#pragma once
// The video editor sheet: edits one task-list item (a file, a file group or a DVD item) in tabs
// for general settings (volume), subtitles, trimming, crop, watermark and effect, while the item
// plays in the editor's own preview: unchanged on the left with the crop selector over it, edited
// on the right with the watermark overlay over it. Every control writes into the item at once
// through its edit face; Done writes the rest (rectangles, preset, effect, turns, subtitle) and
// asks the task list to refresh, Apply to All hands the item's setting to every item.
//
// Selector rectangles are points of the fitted preview picture (origin at the lower left);
// videoScale (source pixels per point) turns them into pixels of the item's video as shown (a DVD
// title at its display aspect).

#include "Utilities/AreaSelect/KWAreaSelector.h"
#include "VideoEditor/KWEffectsView.h"
#include "VideoEditor/ZQEditMovieView.h"
#include "VideoEditor/ZQViewRenderControl.h"
#include "model/KWBaseEditSetting.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QTimer>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class KWAreaSelectView;
class KWEditorSheet;
class KWProgressIndicator;
class KWTabViewItem;
class KWVideoEditProtocol;
class KWWatermarkView;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QFileDialog;
class QFontDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class ZQBasicMediaNode;
class ZQEditMovieView;
class ZQSegmentSlider;
class ZQTimePicker;

// Tab identifiers, spelled as the sheet's tabs are named.
inline const QString kKWEditorTabGeneral = QStringLiteral("tabGeneral");
inline const QString kKWEditorTabSubtitle = QStringLiteral("tabSubtile");
inline const QString kKWEditorTabTrimming = QStringLiteral("tabTrimming");
inline const QString kKWEditorTabCrop = QStringLiteral("tabCrop");
inline const QString kKWEditorTabWatermark = QStringLiteral("tavWatermark");
inline const QString kKWEditorTabEffect = QStringLiteral("tabEffect");

// The preview area each preview view offers (points).
inline constexpr int kKWEditorPreviewWidth = 400;
inline constexpr int kKWEditorPreviewHeight = 300;

// even(v): the nearest even number, halves rounded away from zero before doubling.
float KWEvenRound(float value);
// The fit of a picture (w, h) into bounds (bw, bh) that the selectors take as their frame.
QRectF KWEditorFitRect(double w, double h, double bw, double bh);

class KWVideoEditorController : public QObject,
                                public ZQViewRenderControlReports,
                                public KWAreaSelectorDelegate,
                                public KWEffectsViewProtocol {
    Q_OBJECT
public:
    explicit KWVideoEditorController(QObject *parent = nullptr);
    ~KWVideoEditorController() override;

    // ---- Called by the main window, in this order ----
    void setTabViewAppearItemIndex(int index) { m_tabViewItemIndex = index; }
    void setMediaNode(const std::shared_ptr<ZQBasicMediaNode> &item);
    std::shared_ptr<ZQBasicMediaNode> mediaNode() const { return m_mediaNode; }
    void displayVideoEditorPanel(QWidget *window);

    // ---- Actions of the sheet's controls ----
    void onEditorDone();
    void onApplytoAll();
    void infoButtonClicked();
    void startPlayAction();
    void stopPlayAction();
    void pauseAndContinesEditVideo();
    void resetTimeTrimming();
    void timePickerAction(QObject *sender);
    void taggeDurationSlider();
    void updateWithTraggeDurationSlider();
    void doneForceLanguageChoose();
    // The 1 s refresh of the time labels and the slider; the tick after a slider drag is skipped.
    void update_UI_timer_callback();
    // The media information window for the item; set by the main window.
    void setInfoWindowOpener(std::function<void(const std::shared_ptr<ZQBasicMediaNode> &)> opener)
    {
        m_infoWindowOpener = std::move(opener);
    }

    // ---- The preview's reports (ZQViewRenderControlReports) ----
    void videoWillStartAction(ZQViewRenderControl *player) override;
    void videoStarted() override;
    void videoStopped() override;
    void videoPaused() override;
    void videoContinus() override;
    void videoSeekLanded() override;

    // ---- The selectors' delegate ----
    void onAreaSelectDidChanged(KWAreaSelector *selector) override;
    bool canCropBlackRegion() override;
    std::optional<QRectF> rectByCoppingBlackRegion() override;

    // ---- The effect strip's delegate ----
    int countOfEffectPreview() override { return 14; }
    QImage effectImageAtIndex(int) override { return QImage(); }
    void effectSelectedAtIndex(int index) override;

    // ---- State ----
    float videoScale() const { return m_videoScale; }
    QSizeF videoSize() const { return m_videoSize; }
    float videoWidth() const;
    float videoHeight() const;
    int tabViewItemIndex() const { return m_tabViewItemIndex; }
    int tryPlaybackCount() const { return m_tryPlaybackCount; }
    int timeOfLoop() const { return m_timeOfLoop; }
    bool isDVDNode() const { return m_isDVDNode; }
    int limitation() const;
    QString playButtonStateImage() const;
    // The tab identifiers in the order the sheet shows them.
    QStringList tabIdentifiers() const;

    // ---- Edit bindings: general ----
    bool enableGeneral() const;
    void setEnableGeneral(bool on);
    float editVideoVolume() const;
    void setEditVideoVolume(float volume);
    // ---- Trimming ----
    bool editEnableTrimming() const;
    void setEditEnableTrimming(bool on);
    // ---- Crop ----
    bool editorEnableCrop() const;
    void setEditorEnableCrop(bool on);
    unsigned indexOfCropMode() const;
    void setIndexOfCropMode(unsigned index);
    QString videoResolutionStringValue() const;
    float videoMaxCropHeight() const;
    float videoMaxCropWidth() const;
    float videoMinCropHeight() const;
    float videoMinCropWidth() const;
    float videoMaxCropLeft() const;
    float videoMaxCropTop() const;
    float videoCropHeight() const;
    void setVideoCropHeight(float pixels);
    float videoCropWidth() const;
    void setVideoCropWidth(float pixels);
    float videoCropOriginLeft() const;
    void setVideoCropOriginLeft(float pixels);
    float videoCropOriginTop() const;
    void setVideoCropOriginTop(float pixels);
    float videoCropOriginBottom() const;
    void resetVideoCrop();
    // ---- Watermark ----
    float watermarkMaxHeight() const;
    float watermarkMaxWidth() const;
    float watermarkMaxLeft() const;
    float watermarkMaxTop() const;
    float watermarkHeight() const;
    void setWatermarkHeight(float pixels);
    float watermarkWidth() const;
    void setWatermarkWidth(float pixels);
    float watermarkOriginLeft() const;
    void setWatermarkOriginLeft(float pixels);
    float watermarkOriginTop() const;
    void setWatermarkOriginTop(float pixels);
    float watermarkOriginBottom() const;
    bool canEnableWaterMark() const;
    bool enableWaterMark() const;
    void setEnableWaterMark(bool on);
    bool enableImageWatermark() const;
    float wmTransparency() const;
    void setWmTransparency(float percent);
    int watermarkTypeIndex() const;
    void setWatermarkTypeIndex(int index);
    void textWatermarkNewInput(const QString &text);
    void openImageForWatermark();
    void openImageWatermarkPanelDidEnd(const QString &path);
    void changeFont(const QFont &font);
    void changeFontColor(const QColor &color);
    void openFontSetPanel();
    // ---- Effect ----
    bool enableVideoEffect() const;
    void setEnableVideoEffect(bool on);
    // ---- Subtitles ----
    bool enableVideoSubtitle() const;
    void setEnableVideoSubtitle(bool on);
    int subtitleMode() const { return m_indexOfSubtitleMode; }
    void setSubtitleMode(int mode);
    int innerSubtitleSelectIndex() const { return m_indexOfInnerSubtitle; }
    void setInnerSubtitleSelectIndex(int index) { m_indexOfInnerSubtitle = index; }
    bool isForExtraSubtitle() const { return m_indexOfSubtitleMode != 0; }
    bool isForDVDEdit() const { return m_isDVDNode; }
    bool canExpand() const;
    void setCanExpand(bool on);
    QStringList innerSubtitile() const;
    static QStringList allSubtitlePosition();
    QString subtitlePosition() const;
    void setSubtitlePosition(const QString &position);
    // One dictionary per language ("languageCode", "languageName"), names in the UI language.
    static QList<QVariantMap> extSubtitleLanguageDics();
    QVariantMap curLanguageDic() const;
    void setCurLanguageDic(const QVariantMap &dictionary);
    void openPanelForChooseSRTFile();
    void openPanelForChooseSRTFileDidEnd(const QString &path);
    QString extraSRTFilePath() const;

    // ---- Parts of the sheet (tests and screenshots) ----
    QDialog *panel() const;
    QDialog *languageChoosePanel() const { return m_languageChoosePanel; }
    QTabWidget *editorTabView() const { return m_editorTabView; }
    ZQViewRenderControl *renderControl() const { return m_renderControl; }
    ZQEditMovieView *originalView() const { return m_originalView; }
    ZQEditMovieView *effectView() const { return m_effectMovieView; }
    KWAreaSelectView *selectionView() const { return m_selectionView; }
    KWWatermarkView *watermark() const { return m_watermark; }
    KWEffectsView *effectStrip() const { return m_effectView; }
    ZQSegmentSlider *editDurationSlider() const { return m_editDurationSlider; }
    ZQTimePicker *startTrimTime() const { return m_startTrimTime; }
    ZQTimePicker *endTrimTime() const { return m_endTrimTime; }
    QLabel *gernalTimeTrimDuration() const { return m_gernalTimeTrimDuration; }
    QLabel *editPlayTime() const { return m_editPlayTime; }
    QLabel *editLeftTime() const { return m_editLeftTime; }
    QPushButton *doneButton() const { return m_doneButton; }
    QPushButton *apply2AllButton() const { return m_apply2AllButton; }
    KWProgressIndicator *progressIndicatorONE() const { return m_progressIndicatorONE; }
    // The delayed sends, exposed so tests can hold or fire them.
    QTimer &autoEnableTimer() { return m_autoEnableTimer; }
    QTimer &startPlayTimer() { return m_startPlayTimer; }
    QWidget *controlNamed(const QString &name) const;

Q_SIGNALS:
    // The three refresh keys: every bound control re-reads its value on the ones it follows.
    void updateMediaNodeInformation();
    void selectedRectChanged();
    void watermarkFrameChanged();

private:
    KWVideoEditProtocol *edit() const;
    void buildSheet();
    QWidget *buildGeneralTab();
    QWidget *buildSubtitleTab();
    QWidget *buildTrimmingTab();
    QWidget *buildCropTab();
    QWidget *buildWatermarkTab();
    QWidget *buildEffectTab();
    KWTabViewItem *tabItem(const QString &identifier) const;
    void setTabImageState(const QString &identifier, bool on);
    void tabDidSelect(int index);

    // The source size as shown, and the item's rectangles to and from shown pixels.
    QSizeF shownSize(const QSizeF &stored);
    KWFloatRect shownPixels(const KWFloatRect &stored) const;
    KWFloatRect storedPixels(const KWFloatRect &shown) const;
    void updateVideoEditConfigureOnEnter();
    void updateVideoEditConfigureOnExit();
    void applyPlayingScale();
    void updateVideoEditConfigureOnVideoStart();
    void saveMediaNodeInfomation();
    void sendUpdateTableCellsNotification();
    void autoEnableDoneButton();
    void playbackCountChecker();
    void forceUserChooseLanguagePanel();
    void videoEditorDidEnd();
    void trimmingSetUp();
    void applyTrimFields(unsigned start, unsigned end);
    // The trim from the slider's segment, to the nearest second.
    void applySegmentToTrim();
    // An item of at most the shortest section (20 s) cannot be trimmed: its trim controls are
    // disabled and a line says why. An item of unknown length keeps them.
    bool isTrimmingPossible() const;
    void refreshTrimmingControls();
    void showUntrimmableTimes();
    // Sends the action of a time field whose typed digit still waits for its delay.
    void settlePendingTimePickers();
    void setDoneButtonsEnabled(bool on);
    void stopSpinners();
    void placeSelectors(const QSizeF &picture);
    // The watermark overlay lies over the picture the output shows, as the effect view draws it:
    // the crop when it is on, turned by a quarter when the picture is, fitted into the view. Its
    // area is a fraction of that picture, as the builders lay the watermark out on the output.
    QSizeF editedPictureSize() const;   // in shown pixels
    QRect watermarkFrame() const;
    float watermarkScale() const;       // shown pixels of the edited picture per overlay point
    // Moves the overlay over the edited picture, keeping its area's place in the picture.
    void placeWatermark();
    // The item's watermark rectangle to the overlay's area, and back.
    void loadWatermarkArea();
    void storeWatermarkArea();
    void refreshWatermarkOverlayText();
    QRectF cropArea() const;
    QRectF watermarkArea() const;
    void setCropArea(const QRectF &area);
    void setWatermarkArea(const QRectF &area);
    void startTimer(QTimer &timer, int milliseconds);

    std::shared_ptr<ZQBasicMediaNode> m_mediaNode;
    std::function<void(const std::shared_ptr<ZQBasicMediaNode> &)> m_infoWindowOpener;

    // Widgets (the sheet owns them).
    KWEditorSheet *m_panel = nullptr;
    QDialog *m_languageChoosePanel = nullptr;
    QComboBox *m_languageCombo = nullptr;
    ZQViewRenderControl *m_renderControl = nullptr;
    ZQEditMovieView *m_originalView = nullptr;
    ZQEditMovieView *m_effectMovieView = nullptr;
    ZQSegmentSlider *m_editDurationSlider = nullptr;
    QLabel *m_editPlayTime = nullptr;
    QLabel *m_editLeftTime = nullptr;
    QPushButton *m_playButton = nullptr;
    QTabWidget *m_editorTabView = nullptr;
    QLineEdit *m_watermarkImageAddress = nullptr;
    QLineEdit *m_watermarkTextInput = nullptr;
    ZQTimePicker *m_startTrimTime = nullptr;
    ZQTimePicker *m_endTrimTime = nullptr;
    QLabel *m_gernalTimeTrimDuration = nullptr;
    QCheckBox *m_enableTrimmingBox = nullptr;
    QPushButton *m_trimmingReset = nullptr;
    QLabel *m_trimmingUnavailable = nullptr;
    KWAreaSelectView *m_selectionView = nullptr;
    KWEffectsView *m_effectView = nullptr;
    QPushButton *m_doneButton = nullptr;
    QPushButton *m_apply2AllButton = nullptr;
    KWProgressIndicator *m_progressIndicatorONE = nullptr;
    KWProgressIndicator *m_progressIndicatorTWO = nullptr;
    KWWatermarkView *m_watermark = nullptr;
    QPointer<QFontDialog> m_fontPanel;
    QPointer<QColorDialog> m_colorPanel;
    QPointer<QFileDialog> m_openPanel;

    // The removed tabs, kept so they can be put back.
    KWTabViewItem *m_watermarkTabItemBackup = nullptr;
    KWTabViewItem *m_effectTabItemBackup = nullptr;

    QTimer m_editTimeRemaind;     // 1 s refresh while the sheet is open
    QTimer m_startPlayTimer;      // 0.25 s after opening
    QTimer m_autoEnableTimer;     // 10 s after loading
    QTimer m_playbackCheckTimer;  // 0.1 s after a stop
    QTimer m_languageTimer;       // 0.35 s after a DVD item's external subtitle

    // ZQECFlags
    int m_timeOfLoop = 0;
    bool m_playingScaleSet = false;   // the playing scale was set from the player's picture size
    QSizeF m_videoSize;
    float m_videoScale = 1;
    // A DVD item's display aspect, (-1, -1) for others. The editor's pixels are those of the
    // picture as shown: a 16:9 title stored at 720 x 576 is 1024 x 576 here, while the item keeps
    // its rectangles in stored pixels (m_pixelAspect shown pixels to one stored pixel across).
    QSizeF m_displayAspect{-1, -1};
    float m_pixelAspect = 1;
    int m_indexOfSubtitleMode = 0;
    int m_indexOfInnerSubtitle = 0;
    int m_tabViewItemIndex = 0;
    int m_tryPlaybackCount = 0;
    bool m_isUserWantExit = false;
    int m_skipFlagCount = 0;
    bool m_isDVDNode = false;
    // A preview was started in this opening and has not reported its stop: the stop of a player
    // ended by an earlier Done, reported after the sheet opened again, is not this preview's.
    bool m_previewRequested = false;
};
