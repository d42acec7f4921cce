#pragma once
// The header row of a DVD in the task list: the expand button folding the title rows, the
// thumbnail with a play button, the detected main titles (at most three), the titles chosen for
// conversion, the switch merging them into one output, the target format, the output name, the
// tag button, the profile column, move and remove buttons and a context menu. It reacts to the
// profile: music profiles and the stream-dump backup clear and disable the merge switch, the
// whole-disc backup hides the expand button and folds the titles 0.2 s after the fill.

#include "CustomerTable/KWCellView.h"

#include <QtCore/QElapsedTimer>

class KWButton;
class KWCellBackGroundImageView;
class KWCellProfileImageView;
class KWCellTrackImageView;
class KWTextField;
class QLabel;
class ZQSwitch;

class KWDVDRootCell : public KWCellView {
    Q_OBJECT
public:
    explicit KWDVDRootCell(QWidget *parent = nullptr);
    ~KWDVDRootCell() override;

    void updateCellContent() override;
    void setEditState(bool editing) override;
    QMenu *createCellMenu() override;
    void mouseEntered() override;
    void mouseExited() override;

    void setIsOpenup(bool open);
    bool isOpenup() const { return m_isOpenup; }
    void setActionsButtonState(bool hidden);
    int imageIndex() const { return m_imageIndex; }

    void onPickup();
    void onPlayClicked();
    void onChangeCurProfileSetting();
    void onChangeProfileType();
    void onSetTag();
    void onMoveUp();
    void onMoveDown();
    void onRemoveCell();
    void renameDVDRootCell();

    KWButton *openupButton() const { return m_openupButton; }
    KWCellTrackImageView *thumbnailView() const { return m_thumbnailView; }
    QLabel *mainTitleLabel() const { return m_mainTitle; }
    QLabel *titlesSelectedLabel() const { return m_titlesSelected; }
    ZQSwitch *mergeSwitch() const { return m_mergeSwitch; }
    QLabel *targetFormatLabel() const { return m_profileName; }
    KWTextField *outputNameField() const { return m_outputName; }
    KWButton *tagButton() const { return m_setTagButton; }
    KWCellProfileImageView *profileView() const { return m_profileView; }

protected:
    void refreshLook() override;
    void commitEdit() override;
    void itemThumbnailChanged() override;
    void itemIsPlayingChanged(bool playing) override;
    void itemTitleSelectedChanged() override;
    void itemMergeIntoOneChanged() override;

private:
    void storeOutputName(const QString &typed);

    KWCellBackGroundImageView *m_backgroundView = nullptr;
    bool m_isOpenup = true;
    int m_imageIndex = 0;
    KWCellTrackImageView *m_thumbnailView = nullptr;
    KWCellProfileImageView *m_profileView = nullptr;
    KWButton *m_openupButton = nullptr;
    QLabel *m_mainTitle = nullptr;
    QLabel *m_titlesSelected = nullptr;
    ZQSwitch *m_mergeSwitch = nullptr;
    QLabel *m_profileName = nullptr;
    KWTextField *m_outputName = nullptr;
    KWButton *m_setTagButton = nullptr;
    KWButton *m_down = nullptr;
    KWButton *m_up = nullptr;
    KWButton *m_remove = nullptr;
    QElapsedTimer m_mouseEnterDate;
    int m_mouseEnterCounter = 0;
};
