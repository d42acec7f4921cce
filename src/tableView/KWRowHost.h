#pragma once
// What a task-list row asks of the list that holds it. The list (ZQMediaTableView) carries out
// each request on the row's item; tests give rows a recording host instead.

class KWCellView;

class KWRowHost {
public:
    virtual ~KWRowHost() = default;

    // Selection: a click (append when Shift or Ctrl was held).
    virtual void cellSelected(KWCellView *row, bool append) = 0;
    // The row's play button: select the row alone, then ask for playback.
    virtual void cellPlayPressed(KWCellView *row) = 0;
    // Profile and settings requests.
    virtual void cellSettingPressed(KWCellView *row) = 0;
    virtual void cellChangeCurProfilePressed(KWCellView *row) = 0;
    virtual void cellChangeProfilePressed(KWCellView *row) = 0;
    virtual void cellChangeTagPressed(KWCellView *row) = 0;
    // An external subtitle file was asked for.
    virtual void cellEditLoadExtSubtitle(KWCellView *row) = 0;
    // Editor requests: general tab, volume, trim, crop and expansion.
    virtual void cellEdit(KWCellView *row) = 0;
    virtual void cellEditChangeVolume(KWCellView *row) = 0;
    virtual void cellEditTrim(KWCellView *row) = 0;
    virtual void cellEditCropExpand(KWCellView *row) = 0;
    // Moves among siblings, removal, dissolving a group.
    virtual void cellMoveUp(KWCellView *row) = 0;
    virtual void cellMoveDown(KWCellView *row) = 0;
    virtual void cellRemove(KWCellView *row) = 0;
    virtual void cellUpGroup(KWCellView *row) = 0;
    // Folding a group's or a DVD's children.
    virtual void cellHiddenGroupChild(KWCellView *row) = 0;
    virtual void cellShowGroupChild(KWCellView *row) = 0;
    // DVD titles: a title's check box, and clearing every title's check.
    virtual void cellCheckStateChanged(KWCellView *row) = 0;
    virtual void cellDeselectAll(KWCellView *row) = 0;
    // The row toolbar: edit, information and merge of the selection.
    virtual void onEditCell(KWCellView *row) = 0;
    virtual void onInfoOfCell(KWCellView *row) = 0;
    virtual void onMergeCell(KWCellView *row) = 0;
};
