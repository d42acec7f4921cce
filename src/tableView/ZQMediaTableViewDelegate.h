#pragma once
// What the task list asks of its delegate, the main window controller: a row and a row height
// per item, and every row request that needs a sheet or the player. A request the delegate does
// not answer is dropped (the defaults do nothing).

#include "model/ZQBasicMediaNode.h"

#include <QtCore/QStringList>

// Row heights by media type.
inline constexpr qreal kZQRowHeightNormal = 115;
inline constexpr qreal kZQRowHeightDVDRoot = 85;
inline constexpr qreal kZQRowHeightDVDTitle = 30;
// A file group's member keeps its file row in the member look.
inline constexpr qreal kZQRowHeightMember = 85;

// Editor tabs the rows ask for.
inline constexpr int kZQEditTabGeneral = 0;
inline constexpr int kZQEditTabTrim = 2;
inline constexpr int kZQEditTabCrop = 3;

class ZQMediaTableViewDelegate {
public:
    virtual ~ZQMediaTableViewDelegate() = default;

    // Files dropped on the list, already filtered by the drop target; type is the drop kind
    // (1 video files, 2 DVD folders, 3 ISO images, 4 photo folders).
    virtual void movieViewDragedFilesEnteredOfType(const QStringList &files, int type) = 0;
    // The empty-list prompt's add button: the same as the Add Videos button.
    virtual void movieViewWantAddFilms() = 0;

    // The row height of an item.
    virtual qreal cellHeightForNodePath(const ZQBasicMediaNode &item);
    // The row class (KWRowClass) of a new row for the item; -1 for items that get none of their
    // own (merged DVD titles, group members, which keep the row they had).
    virtual int needNodeCellForNode(const ZQBasicMediaNode &item);

    // Row requests (paths of the rows that asked).
    virtual void movieViewCellRequestPlay() {}
    virtual void movieViewCellRequestSetting(const ZQMediaPath &) {}
    virtual void movieViewCellRequestChangeCurrnetProfile(const ZQMediaPath &) {}
    virtual void movieViewCellRequestChangeProfile(const ZQMediaPath &) {}
    virtual void movieViewCellRequestSetTag(const ZQMediaPath &) {}
    virtual void movieViewCellRequestLoadSubtitle(const ZQMediaPath &) {}
    virtual void movieViewCellRequestEditTabIdx(const ZQMediaPath &, int) {}
    // A group was dissolved (on the next event-loop turn).
    virtual void movieViewCellUngroupBehavor() {}
    // The row toolbar: edit, information and merge of the selection.
    virtual void editSelected() {}
    virtual void infoOfSelected() {}
    virtual void mergerSelected() {}
};

// The answers of the table of row views and heights by media type.
qreal ZQRowHeightForMediaType(int mediaType);
int ZQRowClassForMediaType(int mediaType);
