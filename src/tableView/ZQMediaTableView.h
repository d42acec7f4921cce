#pragma once
// The main window's task list. For now a read-only list of the items' titles over the
// controller's list of top-level items; the rows, the selection and the animations grow here
// later. It places the empty-list prompt (ZQPromptView) and the drop target (ZQDragDetectView)
// over itself in its parent, unless the parent already holds them (found by tag), keeps them on
// its own geometry, and receives the drags itself: the drop target lets every mouse event through
// and so gets no drag events of its own.

#include "convertAndProfile/KWConvertRun.h"
#include "tableView/ZQDragDetectView.h"
#include "tableView/ZQPromptView.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <memory>

class QListWidget;
class ZQBasicMediaNode;
class ZQMediaTableViewDelegate;

// Items were added or removed. Object: a bool, true when items were added, else whether the list
// still holds items.
inline const QString kZQMediaTableViewAmountDidChangedNotification =
    QStringLiteral("ZQMediaTableViewAmountDidChangedNotification >_<");
// The list was emptied by clearAll(). Object: empty.
inline const QString kZQMediaTableViewDidClearViewNotification =
    QStringLiteral("ZQMediaTableViewDidClearViewNotification_");

// Keys of the dropped-files record handed to draggingFileIntoTable().
inline const QString kZQDragContentFile = QStringLiteral("ZQDragContentFile_");
inline const QString kZQDragContentType = QStringLiteral("ZQDragContentType_");

// What the list holds, by its last top-level item (tableMediaType()).
enum ZQTableMediaType : int {
    kZQTableMediaTypeEmpty = 0,
    kZQTableMediaTypeSlideshow = 1,
    kZQTableMediaTypeFiles = 2,
    kZQTableMediaTypeDVD = 3,
};

class ZQMediaTableView : public QWidget {
    Q_OBJECT
public:
    explicit ZQMediaTableView(QWidget *parent = nullptr);
    ~ZQMediaTableView() override;

    // The controller's list of top-level items: the same object, not a copy; not owned. Until it
    // is set (or when set to null) the list keeps its own.
    void setDatasource(ZQMediaList *items);
    ZQMediaList dataSource() const;
    void setDelegate(ZQMediaTableViewDelegate *delegate) { m_delegate = delegate; }
    ZQMediaTableViewDelegate *delegate() const { return m_delegate; }

    // Reads the titles again. When the list went from empty to holding items or back since the
    // last look, announces it (amount notification).
    void reloadData();
    // 0 empty; by the last top-level item: 2 a media file or file group, 1 a photo slideshow,
    // 3 anything else (a DVD).
    int tableMediaType() const;
    // Appends the item to the data source and reloads; into an empty list it announces YES.
    void addMovieNode(const std::shared_ptr<ZQBasicMediaNode> &item);
    // Empties a non-empty list and announces it (amount NO, then the clear notification).
    void clearAll();

    // The dropped-files record (kZQDragContentFile: QStringList, kZQDragContentType: int) goes to
    // the delegate.
    void draggingFileIntoTable(const QVariantMap &record);
    // The prompt's add button: the delegate's movieViewWantAddFilms on the next event-loop turn.
    void actionAddMovies();
    void actionAddDVDs() {}
    void actionAddPhotos() {}

    // The overlays this list uses (its own or the ones its parent already held).
    ZQDragDetectView *dragDetectView() const;
    ZQPromptView *promptView() const;
    // The title shown for an item.
    static QString titleForItem(const ZQBasicMediaNode &item);
    // The titles shown, in order.
    QStringList titles() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void placeOverlays();
    void followOverlays();
    void announceAmountIfChanged();

    ZQMediaList m_ownItems;
    ZQMediaList *m_items = &m_ownItems;
    ZQMediaTableViewDelegate *m_delegate = nullptr;
    QListWidget *m_list = nullptr;
    QPointer<ZQDragDetectView> m_dragDetectView;
    QPointer<ZQPromptView> m_promptView;
    bool m_announcedItems = false;
};

// The child of parent carrying that tag (the "tag" property), or null.
QWidget *ZQViewWithTag(QWidget *parent, int tag);
