#pragma once
// The media information window: a floating tool window with a two-column outline (key, value) of
// the selected item's technical properties. A media file shows its stream counts, its duration
// and every video, audio and subtitle stream; a DVD shows its source, its title count and main
// title, then every selected title with its video, audio and disc subtitle tracks. Any other item
// (merged DVD titles) leaves the outline empty.
//
// One controller for the run (shareInstance()). The main window's Info action and the video
// editor's info button show it; while it is visible it follows the task-list selection; it hides
// for a photo slideshow, a DVD title, a file group or an empty selection. When it comes up it is
// placed beside the main window: left of it when there is room, else right of it, else centred
// on the screen. Closing it drops the rows; they are built again at the next show.
//
// GUI thread only.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <memory>

class QTreeWidget;
class QWidget;
class ZQBasicMediaNode;

// One row of the outline: a group has children and no value.
struct ZQObjKV {
    QString key;
    QString value;
    QList<ZQObjKV> children;

    static ZQObjKV kvWithKeyValue(const QString &key, const QString &value) { return ZQObjKV{key, value, {}}; }
    friend bool operator==(const ZQObjKV &, const ZQObjKV &) = default;
};

class ZQFloatInfoWindowController : public QObject {
    Q_OBJECT
public:
    explicit ZQFloatInfoWindowController(QObject *parent = nullptr);
    ~ZQFloatInfoWindowController() override;

    // The one controller of the run, made on first use (it goes with the application object).
    static ZQFloatInfoWindowController *shareInstance();

    // The window it is placed beside (the main window); the tool window floats over it.
    void setMainWindow(QWidget *mainWindow);

    // The selection changed to this item (the last selected one): null does nothing; a photo
    // slideshow, a DVD title or a file group hides the window; any other item refreshes the rows,
    // but only while the window is visible.
    void onSelectionDidChangedNotification(const std::shared_ptr<ZQBasicMediaNode> &item);
    // Shows the item: null does nothing; a photo slideshow, a DVD title or a file group hides the
    // window; any other item refreshes the rows and, when the window was not visible, places it
    // and brings it to the front.
    void showWindowWithNode(const std::shared_ptr<ZQBasicMediaNode> &item);
    void hiddenTheWindow();
    // Builds the rows for the item (and the window title for a file or a DVD), expanded.
    void refreshViewWithNode(const std::shared_ptr<ZQBasicMediaNode> &item);
    // Moves the window beside the main window (perfectPosition).
    void choosePerfectPosition();

    // Where a window of that size goes, given the main window's frame and the screen's: left of
    // the main window when the window is narrower than the room there, else right of it when the
    // room there is wider than the window, else centred on the screen's size. Beside the main
    // window the bottom edges line up.
    static QPoint perfectPosition(const QRect &mainFrame, const QRect &screenFrame, const QSize &windowSize);
    // The outline of an item and the window title it gives (null when the title stays): rows for
    // exactly a media file or exactly a DVD item, nothing for any other item.
    static QList<ZQObjKV> outlineOfNode(const ZQBasicMediaNode &item, QString *windowTitle = nullptr);

    // ---- Parts, for tests ----
    QWidget *window() const;
    QTreeWidget *outlineView() const;
    const QList<ZQObjKV> &dataSource() const { return m_dataSource; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureWindow();
    void reloadOutline();

    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_window;
    QPointer<QTreeWidget> m_outline;
    QList<ZQObjKV> m_dataSource;
};
