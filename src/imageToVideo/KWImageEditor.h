#pragma once
// The slideshow editor: a window-modal sheet in which the user arranges a photo slideshow item.
// It browses the item's folders and photos, adds folders, removes, reorders and sorts photos,
// manages the background music and how long each photo shows, ticks the transitions in a strip of
// live transition previews and plays a live preview of the slideshow. Every change goes into the
// item at once: Done and Cancel end the sheet the same way, and the sheet's end asks the task
// list to redraw its rows ("ZQMediaTableViewRefreshAllCells 0.0").
//
// The observable values (stateOfGoRoot, stateOfAutoCaltulate, display_durations,
// valueOfDuration, totalVideoDuration, totalAudioDuration, imageForPreviewButton) are Qt
// properties whose change signals drive the sheet's controls.
//
// One editor is made by the main window controller on first use and kept. GUI thread only.

#include "imageToVideo/KWEffectPreview.h"
#include "model/KWImageNode.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <memory>

class KWGraphicsNode;
class KWImageBrowserModel;
class KWImageBrowserView;
class QButtonGroup;
class QComboBox;
class QDialog;
class QFileDialog;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class SlideshowView;

class KWImageEditor : public QObject, public KWEffectPreviewDelegate {
    Q_OBJECT
    Q_PROPERTY(bool stateOfGoRoot READ stateOfGoRoot WRITE setStateOfGoRoot NOTIFY stateOfGoRootChanged)
    Q_PROPERTY(bool stateOfAutoCaltulate READ stateOfAutoCaltulate WRITE setStateOfAutoCaltulate NOTIFY
                   stateOfAutoCaltulateChanged)
    Q_PROPERTY(QStringList display_durations READ displayDurations NOTIFY displayDurationsChanged)
    Q_PROPERTY(QString valueOfDuration READ valueOfDuration WRITE setValueOfDuration NOTIFY valueOfDurationChanged)
    Q_PROPERTY(QString totalVideoDuration READ totalVideoDuration NOTIFY totalVideoDurationChanged)
    Q_PROPERTY(QString totalAudioDuration READ totalAudioDuration NOTIFY totalAudioDurationChanged)
    Q_PROPERTY(QImage imageForPreviewButton READ imageForPreviewButton NOTIFY imageForPreviewButtonChanged)
public:
    // Sort keys of the sort pop-up's items 0, 1 and 2.
    static constexpr int kSortKeys[3] = {kKWImageNodeSortByGPS, kKWImageNodeSortByDate, kKWImageNodeSortByName};
    // The order control's segments.
    static constexpr int kSegmentDescending = 0;
    static constexpr int kSegmentAscending = 1;
    // Size of the demonstration pictures of the transition strip and of the live preview's photos.
    static constexpr int kDemoImageWidth = 100;
    static constexpr int kDemoImageHeight = 80;
    static constexpr int kPreviewImageWidth = 600;
    static constexpr int kPreviewImageHeight = 400;
    // The live preview's area (the strip takes its bottom).
    static constexpr int kPreviewAreaWidth = 520;
    static constexpr int kPreviewAreaHeight = 400;

    explicit KWImageEditor(QObject *parent = nullptr);
    ~KWImageEditor() override;

    // ---- Opening and leaving ----
    // The item edited and shown at its root level; null drops it.
    void setGraphicsNode(const std::shared_ptr<KWGraphicsNode> &item);
    std::shared_ptr<KWGraphicsNode> graphicsNode() const { return m_graphicsNode; }
    // Prepares the controls for the item and opens the sheet on the window.
    void displayOnWindow(QWidget *window);
    void onDone();
    void onCancel();
    // Drops the item, closes the strip, stops and clears the live preview.
    void onLeaveEditor();

    // ---- Browsing ----
    // The entries of the level shown; null without an item.
    KWImageNodeList *imageNodesAtCurrentLevel() const;
    // Every photo of every folder, folder by folder; empty when there are none.
    KWImageNodeList allImagesNodesWithoutFolderNode() const;
    bool stateOfGoRoot() const { return m_stateOfGoRoot; }
    void setStateOfGoRoot(bool on);
    void onGoToRoot();
    // A folder entry becomes the level shown; a photo does nothing.
    void imageBrowserCellWasDoubleClickedAtIndex(int index);

    // ---- Changing the photos ----
    void onAddPhotoFolder();
    // The folder panel's end: with code 1 the folders' photos are added and the root is shown.
    void addPhotoPanelDidEndReturnCode(int code, const QStringList &folders);
    // Removes the entries selected in the browser from the level shown.
    void onRemove();
    void imageBrowserRemoveItemsAtIndexes(const QList<int> &indexes);
    // Moves the entries as one block to before the destination index.
    bool imageBrowserMoveItemsAtIndexesToIndex(const QList<int> &indexes, int destination);
    // Whether a drag is taken: only from the browser itself, and only at the root level.
    bool draggingEntered(QObject *source) const;
    // The sort controls' action: the pop-up's key, the order control's direction.
    void onSortImageTypeChanged();

    // ---- Music ----
    void addMovieMusic();
    // The music panel's end: with code 1 every file becomes a music track.
    void addMusicPanelDidEndReturnCode(int code, const QStringList &files);
    // Removes the track of the music table's selected row.
    void buttonCellClick();
    bool stateOfAutoCaltulate() const { return m_stateOfAutoCaltulate; }
    void setStateOfAutoCaltulate(bool on);
    // The photo duration that makes the photos last as long as the music.
    void autoCalculate();

    // ---- Duration ----
    // The duration choices offered besides an automatic one.
    static QStringList defaultDurations();
    QStringList displayDurations() const { return m_displayDurations; }
    QString valueOfDuration() const { return m_valueOfDuration; }
    // The duration the user chose: stored with one decimal, the preview restarted with it, the
    // item's interval set to slideshowInterval().
    void setValueOfDuration(const QString &value);
    // valueOfDuration when above 1, else 2.0.
    float slideshowInterval() const;
    QString totalVideoDuration() const;
    QString totalAudioDuration() const;

    // ---- Transitions ----
    // Opens the transition strip, or closes it when shown.
    void onTransitionPressed();
    void onEffectsSelectionChanged(const QList<int> &positions) override;

    // ---- Live preview ----
    // Plays or stops the live preview.
    void onPlay();
    void startSlideshowTimer();
    void stopSlideshowTimer();
    // The next photo, through a transition.
    void advanceSlideshow();
    QImage imageForPreviewButton() const;
    std::shared_ptr<KWImageNode> slideshowCurrentAsset() const { return m_slideshowCurrentAsset; }

    // ---- The sheet's parts ----
    QDialog *panel() const { return m_panel; }
    SlideshowView *slideshowViewer() const { return m_slideshowViewer; }
    KWImageBrowserView *imageBrowserView() const { return m_imageBrowserView; }
    QButtonGroup *sortType() const { return m_sortType; }
    QComboBox *sortBy() const { return m_sortBy; }
    QTableWidget *audioList() const { return m_audioList; }
    QToolButton *previewButton() const { return m_previewButton; }
    QComboBox *durationBox() const { return m_durationBox; }
    KWEffectPreview *effectsView() const { return m_effectsView; }
    QTimer *slideshowTimer() const { return m_slideshowTimer; }
    // The open panels while they are on screen.
    QFileDialog *addPhotoPanel() const;
    QFileDialog *addMusicPanel() const;

Q_SIGNALS:
    void stateOfGoRootChanged();
    void stateOfAutoCaltulateChanged();
    void displayDurationsChanged();
    void valueOfDurationChanged();
    void totalVideoDurationChanged();
    void totalAudioDurationChanged();
    void imageForPreviewButtonChanged();

private:
    void buildPanel();
    QWidget *buildPreviewColumn();
    QWidget *buildBrowserColumn();
    void bindControls();
    void reloadBrowser();
    void reloadMusicTable();
    void musicDidChange();
    void makeUISettingControlFitNodeSetting();
    void sheetDidEnd();
    void setDisplayDurations(const QStringList &durations);
    void setValueOfDurationText(const QString &text);

    QPointer<QDialog> m_panel;
    SlideshowView *m_slideshowViewer = nullptr;
    QWidget *m_previewArea = nullptr;
    KWImageBrowserView *m_imageBrowserView = nullptr;
    KWImageBrowserModel *m_browserModel = nullptr;
    QButtonGroup *m_sortType = nullptr;
    QComboBox *m_sortBy = nullptr;
    QTableWidget *m_audioList = nullptr;
    QToolButton *m_previewButton = nullptr;
    QPushButton *m_transitionButton = nullptr;
    QPushButton *m_goRootButton = nullptr;
    QComboBox *m_durationBox = nullptr;
    QLabel *m_totalVideoLabel = nullptr;
    QLabel *m_totalAudioLabel = nullptr;
    QLabel *m_autoDurationNote = nullptr;
    QPointer<QFileDialog> m_addPhotoPanel;
    QPointer<QFileDialog> m_addMusicPanel;

    std::shared_ptr<KWGraphicsNode> m_graphicsNode;
    // The folder shown; null at the root level (the item's folders).
    std::shared_ptr<KWImageNode> m_displayFolder;
    std::shared_ptr<KWImageNode> m_slideshowCurrentAsset;
    QTimer *m_slideshowTimer = nullptr;
    KWEffectPreview *m_effectsView = nullptr;
    QStringList m_displayDurations;
    QString m_valueOfDuration;
    bool m_stateOfGoRoot = false;
    bool m_stateOfAutoCaltulate = false;
    // The live preview gave up its bottom to the strip.
    bool m_previewMadeRoomForStrip = false;
};
