#pragma once
// The task-list row of a media file, top-level (type 0, 115 points high) or shown as a member of
// a file group (type 1, the member look: 85 points, no output or profile column, no toolbar, Edit
// disabled). It shows the thumbnail with a play button, the source name, video, audio and
// subtitle pop-ups (with loading an external subtitle), the target format, the editable output
// name, the trim range, the profile column, move and remove buttons, a toolbar (Info, Edit,
// Rename) and a context menu. Track and output-name choices go straight into the item; the rest
// are requests to the host list.

#include "CustomerTable/KWCellView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtWidgets/QFileDialog>

class KWButton;
class KWCellBackGroundImageView;
class KWCellProfileImageView;
class KWCellTrackImageView;
class KWTextField;
class KWTrackPopUp;
class QLabel;

class KWRootCell : public KWCellView {
    Q_OBJECT
public:
    explicit KWRootCell(QWidget *parent = nullptr);
    ~KWRootCell() override;

    void updateCellContent() override;
    void setEditState(bool editing) override;
    QMenu *createCellMenu() override;
    void mouseEntered() override;
    void mouseExited() override;
    void mouseDoubleClick() override;

    // The look of a row type (0 top level, 1 group member); applied from the record on every fill.
    void applyType(int type);
    int shownType() const { return m_shownType; }
    // Background image chosen: 1 selected and hovered, 2 hovered, 3 selected, 4 neither.
    int imageIndex() const { return m_imageIndex; }
    void setActionsButtonState(bool hidden);
    void setToolBarButtonState(int state);

    // Row operations (also reached from the controls).
    void onPlayClicked();
    void onChangeCurProfileSetting();
    void onChangeProfileType();
    void onSetTag();
    void showInfoOfRootCell();
    void editRootCell();
    void onMoveUp();
    void onMoveDown();
    void onRemoveCell();
    virtual void showRootCellDataInFinder();
    // Opens the window-modal subtitle file panel.
    void loadExtSubtitle();

    // Parts, for the list and for tests.
    KWCellTrackImageView *thumbnailView() const { return m_thumbnailView; }
    KWCellProfileImageView *profileView() const { return m_profileView; }
    QLabel *sourceNameLabel() const { return m_sourceName; }
    KWTrackPopUp *videoPopUp() const { return m_videoTracks; }
    KWTrackPopUp *audioPopUp() const { return m_audioTracks; }
    KWTrackPopUp *subtitlePopUp() const { return m_subtitleTracks; }
    QLabel *targetFormatLabel() const { return m_profileName; }
    KWTextField *outputNameField() const { return m_outputName; }
    QLabel *trimRangeLabel() const { return m_duration; }
    QWidget *outputColumn() const { return m_thirdContainer; }
    QWidget *actionColumn() const { return m_fourthContainer; }
    QWidget *toolbar() const { return m_toolbarContainer; }
    KWButton *toolBarInfo() const { return m_toolBarInfo; }
    KWButton *toolBarEdit() const { return m_toolBarEdit; }
    KWButton *toolBarRename() const { return m_toolBarRename; }
    KWButton *moveUpButton() const { return m_up; }
    KWButton *moveDownButton() const { return m_down; }
    KWButton *removeButton() const { return m_remove; }
    QFileDialog *subtitlePanel() const { return m_subtitlePanel; }

protected:
    enum class Kind { File, Photo };
    KWRootCell(Kind kind, QWidget *parent);

    void refreshLook() override;
    void commitEdit() override;
    void itemThumbnailChanged() override;
    void itemIsPlayingChanged(bool playing) override;
    // The thumbnail of the bound item; null when it has none yet.
    virtual QImage itemThumbnail() const;
    // Target format and profile icon of the bound item.
    void fillProfileParts();
    // The output name as typed, with the profile's extension appended unless present.
    void storeOutputName(const QString &typed);
    bool isPlayingItem() const;

    Kind m_kind;
    KWCellBackGroundImageView *m_backgroundView = nullptr;
    int m_imageIndex = 0;
    int m_shownType = -1;
    KWCellTrackImageView *m_thumbnailView = nullptr;
    KWCellProfileImageView *m_profileView = nullptr;
    QWidget *m_secondContainer = nullptr;
    QLabel *m_sourceName = nullptr;
    KWTrackPopUp *m_videoTracks = nullptr;
    KWTrackPopUp *m_audioTracks = nullptr;
    KWTrackPopUp *m_subtitleTracks = nullptr;
    QWidget *m_thirdContainer = nullptr;
    QLabel *m_profileName = nullptr;
    KWTextField *m_outputName = nullptr;
    QLabel *m_duration = nullptr;
    QWidget *m_fourthContainer = nullptr;
    KWButton *m_down = nullptr;
    KWButton *m_up = nullptr;
    KWButton *m_remove = nullptr;
    QWidget *m_toolbarContainer = nullptr;
    KWButton *m_toolBarEdit = nullptr;
    KWButton *m_toolBarRename = nullptr;
    KWButton *m_toolBarInfo = nullptr;
    QElapsedTimer m_mouseEnterDate;
    int m_mouseEnterCounter = 0;
    QPointer<QFileDialog> m_subtitlePanel;
    // The photo row's three labels.
    QLabel *m_folderNameField = nullptr;
    QLabel *m_photoCount = nullptr;
    QLabel *m_folderSize = nullptr;

private:
    void createCellContent();
    void createPreviewColumn();
    void createOrgInfoColumn();
    void createOutputInfoColumn();
    void createProfileIconColumn();
    void createCellActionsColumn();
    void createToolbar();
    void placeForType(int type);
    void fillTracks();
    void onVideoTrackChanged(int index);
    void onAudioTrackChanged(int index);
    void onSubtitleTrackChanged(int index);
};
