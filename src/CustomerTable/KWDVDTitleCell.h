#pragma once
// The row of one DVD title: a check box choosing the title for conversion, the title's number,
// its trim range and resolution, audio and subtitle pop-ups, an edit button (its active look when
// the title carries edits) and a context menu of editing shortcuts. A click always replaces the
// selection; the row has no hover look.

#include "CustomerTable/KWCellView.h"

class KWButton;
class KWCellBackGroundImageView;
class KWTrackPopUp;
class QCheckBox;
class QLabel;

class KWDVDTitleCell : public KWCellView {
    Q_OBJECT
public:
    explicit KWDVDTitleCell(QWidget *parent = nullptr);
    ~KWDVDTitleCell() override;

    void updateCellContent() override;
    QMenu *createCellMenu() override;
    // No hover look.
    void mouseEntered() override {}
    void mouseExited() override {}
    void mouseDoubleClick() override;

    void onCellEdit();
    void onCheckTitle();
    bool isEditActiveLook() const { return m_editActive; }

    QCheckBox *checkBox() const { return m_check; }
    KWButton *editButton() const { return m_edit; }
    QLabel *titleNameLabel() const { return m_titleName; }
    QLabel *durationLabel() const { return m_titleDuration; }
    QLabel *resolutionLabel() const { return m_titleResolution; }
    KWTrackPopUp *audioPopUp() const { return m_audioTracks; }
    KWTrackPopUp *subtitlePopUp() const { return m_subtitleTracks; }
    QString backgroundName() const { return m_backgroundName; }

protected:
    void refreshLook() override;
    void clickSelect(Qt::KeyboardModifiers modifiers) override;
    void itemIsSelectedChanged() override;

private:
    void onAudioTrackDidChanged(int index);
    void onSubtitleTrackDidChanged(int index);

    KWCellBackGroundImageView *m_backgroundView = nullptr;
    QCheckBox *m_check = nullptr;
    KWButton *m_edit = nullptr;
    QLabel *m_titleName = nullptr;
    QLabel *m_titleDuration = nullptr;
    QLabel *m_titleResolution = nullptr;
    KWTrackPopUp *m_audioTracks = nullptr;
    KWTrackPopUp *m_subtitleTracks = nullptr;
    QString m_backgroundName;
    bool m_editActive = false;
};
