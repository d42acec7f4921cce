#pragma once
// The task-list row of a file group: an expand button that folds and unfolds the member rows,
// a cover flow of the members' thumbnails with their names (updated as the members' thumbnails
// arrive), the target format and output name of the merged output, the profile column and a
// toolbar whose Rename opens the tag and output-name editor (Info and Edit are disabled).

#include "CustomerTable/KWCellView.h"

class KWButton;
class KWCellProfileImageView;
class KWCoverFlowView;
class KWTextField;
class QLabel;

class KWGroupCell : public KWCellView {
    Q_OBJECT
public:
    explicit KWGroupCell(QWidget *parent = nullptr);
    ~KWGroupCell() override;

    void unbind() override;
    void updateCellContent() override;
    void setEditState(bool editing) override;
    QMenu *createCellMenu() override;
    void mouseEntered() override;
    void mouseExited() override;

    // The members' thumbnails with names, when at least two members have both.
    void updateGroupIcons();
    void setIsOpenup(bool open);
    bool isOpenup() const { return m_isOpenup; }
    void setToolBarButtonState(int state);

    void onPickup();
    void onSetTag();
    void onChangeCurProfileSetting();
    void onChangeProfileType();

    KWCoverFlowView *iconsContainer() const { return m_iconsContainer; }
    KWCellProfileImageView *profileIcon() const { return m_profileIcon; }
    KWButton *openupButton() const { return m_openupButton; }
    QLabel *targetFormatLabel() const { return m_profileName; }
    KWTextField *outputNameField() const { return m_outputName; }
    KWButton *toolBarInfo() const { return m_toolBarInfo; }
    KWButton *toolBarEdit() const { return m_toolBarEdit; }
    KWButton *toolBarRename() const { return m_toolBarRename; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void commitEdit() override;

private:
    void followMembers();

    KWCoverFlowView *m_iconsContainer = nullptr;
    KWCellProfileImageView *m_profileIcon = nullptr;
    bool m_isOpenup = true;
    KWButton *m_openupButton = nullptr;
    QLabel *m_profileName = nullptr;
    KWTextField *m_outputName = nullptr;
    QWidget *m_toolbarContainer = nullptr;
    KWButton *m_toolBarEdit = nullptr;
    KWButton *m_toolBarRename = nullptr;
    KWButton *m_toolBarInfo = nullptr;
    QList<QMetaObject::Connection> m_memberConnections;
};
