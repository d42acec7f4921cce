#pragma once
// The drop target over the task list: it takes video files dragged in from a file manager and
// hands them to the list's delegate. It lets every mouse event through to the rows and the prompt
// below it, which also means Qt delivers it no drag events: the list (and the prompt while it
// shows its button) call the three steps below from their own drag and drop events.

#include <QtCore/QStringList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QMimeData;
class ZQMediaTableView;

class ZQDragDetectView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTag = 10086;

    explicit ZQDragDetectView(QWidget *parent = nullptr);
    ~ZQDragDetectView() override;

    int tag() const { return kTag; }
    // The task list it serves; held weakly.
    void setHoster(ZQMediaTableView *hoster);
    ZQMediaTableView *hoster() const;

    // Copy when the drag carries file URLs and allows copying; no action while a sheet or any
    // other modal window is open.
    Qt::DropAction draggingEntered(const QMimeData *data, Qt::DropActions allowed) const;
    // Takes the dropped paths with a supported video extension, in order (kind 1); refused under
    // a modal window or when none was taken.
    bool prepareForDragOperation(const QMimeData *data);
    // Hands the taken paths to the list when what is listed allows their kind: with files or a
    // slideshow listed only videos and photo folders, with a DVD listed neither, into an empty
    // list anything. Refused silently otherwise.
    bool performDragOperation();

    // The drag and drop events of whichever widget received them, run through the steps above.
    void handleDragEnter(QDragEnterEvent *event) const;
    void handleDragMove(QDragMoveEvent *event) const;
    void handleDrop(QDropEvent *event);

    QStringList fileListArray() const { return m_fileListArray; }
    void setFileListArray(const QStringList &files) { m_fileListArray = files; }
    int dragFileKind() const { return m_dragFileKind; }

private:
    QPointer<ZQMediaTableView> m_hoster;
    QStringList m_fileListArray;
    int m_dragFileKind = 0;
};
