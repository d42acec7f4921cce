#pragma once
// Helpers of the row tests: a host that records the rows' requests, profiles made in code, items
// from the generated fixtures, and a row bound to a record as the list binds it.

#include "CustomerTable/KWCellView.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWDVDNode.h"
#include "model/KWFileNode.h"
#include "support/TestSupport.h"
#include "tableView/KWCellRecord.h"
#include "tableView/KWRowHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

#include <memory>

namespace velmora::test {

// Records "<request>" or "cellSelected append=<0|1>" per request, in order.
class RecordingRowHost : public KWRowHost {
public:
    QStringList calls;

    void cellSelected(KWCellView *, bool append) override
    {
        calls << QStringLiteral("cellSelected append=%1").arg(int(append));
    }
    void cellPlayPressed(KWCellView *) override { calls << QStringLiteral("cellPlayPressed"); }
    void cellSettingPressed(KWCellView *) override { calls << QStringLiteral("cellSettingPressed"); }
    void cellChangeCurProfilePressed(KWCellView *) override { calls << QStringLiteral("cellChangeCurProfilePressed"); }
    void cellChangeProfilePressed(KWCellView *) override { calls << QStringLiteral("cellChangeProfilePressed"); }
    void cellChangeTagPressed(KWCellView *) override { calls << QStringLiteral("cellChangeTagPressed"); }
    void cellEditLoadExtSubtitle(KWCellView *) override { calls << QStringLiteral("cellEditLoadExtSubtitle"); }
    void cellEdit(KWCellView *) override { calls << QStringLiteral("cellEdit"); }
    void cellEditChangeVolume(KWCellView *) override { calls << QStringLiteral("cellEditChangeVolume"); }
    void cellEditTrim(KWCellView *) override { calls << QStringLiteral("cellEditTrim"); }
    void cellEditCropExpand(KWCellView *) override { calls << QStringLiteral("cellEditCropExpand"); }
    void cellMoveUp(KWCellView *) override { calls << QStringLiteral("cellMoveUp"); }
    void cellMoveDown(KWCellView *) override { calls << QStringLiteral("cellMoveDown"); }
    void cellRemove(KWCellView *) override { calls << QStringLiteral("cellRemove"); }
    void cellUpGroup(KWCellView *) override { calls << QStringLiteral("cellUpGroup"); }
    void cellHiddenGroupChild(KWCellView *) override { calls << QStringLiteral("cellHiddenGroupChild"); }
    void cellShowGroupChild(KWCellView *) override { calls << QStringLiteral("cellShowGroupChild"); }
    void cellCheckStateChanged(KWCellView *) override { calls << QStringLiteral("cellCheckStateChanged"); }
    void cellDeselectAll(KWCellView *) override { calls << QStringLiteral("cellDeselectAll"); }
    void onEditCell(KWCellView *) override { calls << QStringLiteral("onEditCell"); }
    void onInfoOfCell(KWCellView *) override { calls << QStringLiteral("onInfoOfCell"); }
    void onMergeCell(KWCellView *) override { calls << QStringLiteral("onMergeCell"); }
};

// A profile of the catalogue's numbering: major category, number inside it, file suffix.
inline std::shared_ptr<KWProfile> makeProfile(int major, int number, const QString &suffix,
                                              const QString &title = QStringLiteral("Test Profile"))
{
    auto profile = std::make_shared<KWProfile>(QString());
    profile->setGlobalID(major * 1000000 + number);
    profile->setFileNameSuffix(suffix);
    profile->setInternationalTitles(title);
    return profile;
}

// A probed file item of a generated fixture (no thumbnail grab).
inline std::shared_ptr<KWFileNode> fixtureFile(const QString &relative = QStringLiteral("media/small.mp4"))
{
    return KWFileNode::fileNodeWithFileSnapshot(fixturePath(relative), false);
}

// A DVD item made in code: titles with the given lengths (seconds); the item is their parent.
inline std::shared_ptr<KWDVDNode> makeDVD(const QList<int> &lengths)
{
    auto dvd = std::make_shared<KWDVDNode>();
    for (int i = 0; i < lengths.size(); ++i) {
        auto title = KWDVDTitle::title();
        title->setIndex(i);
        title->setLength(lengths[i]);
        auto video = std::make_shared<KWDVDTVideo>();
        video->setVideoResolution(QSizeF(720, 576));
        video->setVideoAspect(QSizeF(16, 9));
        title->videoTracks() << video;
        title->setParent(dvd);
        dvd->children() << title;
    }
    dvd->setNodeInfo(std::make_shared<KWNodeInfo>());
    return dvd;
}

// A click as the window system delivers it: press and release, and for a double click a
// double-click event and release after them.
inline void clickRow(QWidget *widget, const QPoint &pos, Qt::KeyboardModifiers modifiers = {}, bool doubleClick = false)
{
    const auto send = [&](QEvent::Type type) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::LeftButton, held, modifiers);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    if (doubleClick) {
        send(QEvent::MouseButtonDblClick);
        send(QEvent::MouseButtonRelease);
    }
}

// A row widget of the class bound to a record of the item, as the list binds its rows.
struct BoundRow {
    BoundRow(const std::shared_ptr<ZQBasicMediaNode> &item, int rowClass, int type = 0)
        : record(std::make_unique<KWCellRecord>(item.get(), rowClass)), view(KWCreateCellView(rowClass))
    {
        item->setDataView(record.get());
        record->setType(type);
        view->setHostTable(&host);
        view->bindRecord(record.get());
    }
    ~BoundRow()
    {
        delete view;
    }
    template <class T>
    T *as() const
    {
        return qobject_cast<T *>(view);
    }

    RecordingRowHost host;
    std::unique_ptr<KWCellRecord> record;
    KWCellView *view;
};

} // namespace velmora::test
