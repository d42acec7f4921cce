/*
 * Turns a media item into a tree of key and value rows and shows it in a tool window beside the
 * main window. A selection change and an explicit request both drop null, let hidesTheWindow()
 * rule an item out and hand the rest to refreshViewWithNode(). There outlineOfNode() picks
 * fileOutline() or dvdOutline() by the node's kind, and reloadOutline() copies m_dataSource into
 * the tree widget. The window is made on first need and can be destroyed along with the main
 * window, so it is held through QPointer, and ensureWindow() has to run before m_window or
 * m_outline is dereferenced.
 */
#include "mainwindow/ZQFloatInfoWindowController.h"

#include "Utilities/KWFormat.h"
#include "Utilities/Utilities.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWFileNode.h"
#include "model/ZQDVDSourceInfo.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace {

// The starting size only, without the frame the desktop draws around it. Placement measures the
// shown window instead, so a size the user dragged still counts.
constexpr QSize kWindowSize(340, 440);

// Photo slideshows, DVD titles and file groups have no information here: the window hides.
bool hidesTheWindow(const ZQBasicMediaNode &item)
{
    const int type = item.mediaType();
    return type == kZQMediaTypeSlideshow || type == kZQMediaTypeDVDTitle || type == kZQMediaTypeFileGroup;
}

// The text, or "Unknown" when it has fewer than two characters.
QString orUnknown(const QString &text)
{
    // An empty text and a lone character both count as nothing known, while a two-letter code such
    // as "en" passes unchanged.
    return text.size() < 2 ? ZQFloatInfoWindowController::tr("Unknown") : text;
}

QString number(int value)
{
    return KWFormat("%d", value);
}

// A stream's bit rate in whole kilobits; containers such as Matroska give none per stream, and
// a rate that is not positive shows as unknown rather than as 0 Kbps.
QString bitRateText(double bitRate)
{
    // The format rounds to a whole number: 1411200 bits give 1411.2 and show as "1411 Kbps".
    return bitRate > 0 ? KWFormat("%.f Kbps", bitRate / 1000.0) : ZQFloatInfoWindowController::tr("Unknown");
}

// General comes first, then one group per stream, by type and in the file's own order: one video
// and two audio streams give General, Video 1, Audio 1, Audio 2.
QList<ZQObjKV> fileOutline(const KWFileNode &file)
{
    using C = ZQFloatInfoWindowController;
    const auto &videos = file.videoTracks();
    const auto &audios = file.audioTracks();
    const auto &subtitles = file.subtitleTracks();
    QList<ZQObjKV> groups;

    ZQObjKV general{C::tr("General"), QString(), {}};
    // The duration is taken from the first video stream. A file with sound only gets an empty
    // value there, because first() may not be called on an empty list.
    general.children = {
        ZQObjKV::kvWithKeyValue(C::tr("Total Video Streams"), number(static_cast<int>(videos.size()))),
        ZQObjKV::kvWithKeyValue(C::tr("Total Audio Streams"), number(static_cast<int>(audios.size()))),
        ZQObjKV::kvWithKeyValue(C::tr("Total Subtitle Streams"), number(static_cast<int>(subtitles.size()))),
        ZQObjKV::kvWithKeyValue(C::tr("Duration"), videos.isEmpty() ? QString() : videos.first()->durationString()),
    };
    groups.append(general);

    for (int i = 0; i < videos.size(); ++i) {
        // Positions count from 0 and labels from 1. The entries of the three stream lists are
        // dereferenced without a test, so none of them may be null.
        const KWTVideo &video = *videos.at(i);
        groups.append(ZQObjKV{C::tr("Video %1").arg(i + 1), QString(),
                              {ZQObjKV::kvWithKeyValue(C::tr("Video Codec"), video.codec()),
                               ZQObjKV::kvWithKeyValue(C::tr("Stream BitRate"), bitRateText(video.bitRate())),
                               ZQObjKV::kvWithKeyValue(C::tr("Frame Size"),
                                                       KWFormat("%dx%d pixels", video.width(), video.height())),
                               ZQObjKV::kvWithKeyValue(C::tr("Aspect Ratio"), video.aspectRatio()),
                               ZQObjKV::kvWithKeyValue(C::tr("Frame Rate"), KWFormat("%.2f fps", video.fps()))}});
    }
    for (int i = 0; i < audios.size(); ++i) {
        const KWTAudio &audio = *audios.at(i);
        groups.append(ZQObjKV{C::tr("Audio %1").arg(i + 1), QString(),
                              {ZQObjKV::kvWithKeyValue(C::tr("Audio Codec"), audio.codec()),
                               ZQObjKV::kvWithKeyValue(C::tr("Channels"), number(audio.channel())),
                               ZQObjKV::kvWithKeyValue(C::tr("Stream BitRate"), bitRateText(audio.bitRate())),
                               ZQObjKV::kvWithKeyValue(C::tr("Language"), orUnknown(audio.language()))}});
    }
    for (int i = 0; i < subtitles.size(); ++i) {
        const KWTSubtitle &subtitle = *subtitles.at(i);
        groups.append(ZQObjKV{C::tr("Subtitle %1").arg(i + 1), QString(),
                              {ZQObjKV::kvWithKeyValue(C::tr("Format"), orUnknown(subtitle.format())),
                               ZQObjKV::kvWithKeyValue(C::tr("Language"), orUnknown(subtitle.language()))}});
    }
    return groups;
}

// Builds one title's group with its tracks as nested groups, which makes the DVD outline one level
// deeper than that of a file. The title's index counts from 0, so index 0 is labelled "Title 1".
ZQObjKV titleGroup(const KWDVDTitle &title)
{
    ZQObjKV group{ZQFloatInfoWindowController::tr("Title %1").arg(title.index() + 1), QString(), {}};
    // The setting's video position is checked against the title's tracks: a position past them
    // shows as unknown instead of reading a track that is not there.
    const std::shared_ptr<KWDVDTVideo> video = title.selectedVideoTrack();
    const QString unknown = ZQFloatInfoWindowController::tr("Unknown");
    group.children.append(ZQObjKV::kvWithKeyValue(QStringLiteral("Codec"), video ? video->videoCodec() : unknown));
    group.children.append(ZQObjKV::kvWithKeyValue(
        QStringLiteral("Resolution"),
        video ? KWFormat("%.0fx%.0f", video->videoResolution().width(), video->videoResolution().height()) : unknown));
    group.children.append(ZQObjKV::kvWithKeyValue(QStringLiteral("Duration"), KWFormatDuration(title.length())));

    const auto &audios = title.audioTracks();
    for (int i = 0; i < audios.size(); ++i) {
        const KWDVDTAudio &audio = *audios.at(i);
        group.children.append(ZQObjKV{KWFormat("Audio %d", i + 1), QString(),
                                      {ZQObjKV::kvWithKeyValue(QStringLiteral("Codec"), audio.audioCodec()),
                                       ZQObjKV::kvWithKeyValue(QStringLiteral("Channels"), number(audio.channel())),
                                       ZQObjKV::kvWithKeyValue(QStringLiteral("Language"), orUnknown(audio.audioLang()))}});
    }
    // Subtitle files attached to the title are not the disc's: skipped, and not counted.
    int shown = 0;
    // The label counts the disc's own tracks, while the Index row gives the number the track
    // itself carries. With a disc track, an attached file and another disc track, the labels are
    // Subtitle 1 and Subtitle 2.
    for (const std::shared_ptr<KWDVDTSubtitle> &subtitle : title.subtitleTracks()) {
        if (std::dynamic_pointer_cast<KWDVDTExtSubtitle>(subtitle))
            continue;
        group.children.append(ZQObjKV{KWFormat("Subtitle %d", ++shown), QString(),
                                      {ZQObjKV::kvWithKeyValue(QStringLiteral("Index"), number(subtitle->index())),
                                       ZQObjKV::kvWithKeyValue(QStringLiteral("Language"),
                                                               orUnknown(subtitle->subtitleName()))}});
    }
    return group;
}

QList<ZQObjKV> dvdOutline(const KWDVDNode &dvd)
{
    const KWDVDTitleList titles = dvd.titles();
    QList<ZQObjKV> groups;
    int mainTitle = 0;
    // One pass does two jobs: it remembers the main title and adds a group for each selected
    // title. The main title is found even when it is not selected; if several are marked the last
    // one wins, and if none is, index 0 stays and shows as 1.
    for (const std::shared_ptr<KWDVDTitle> &title : titles) {
        if (title->isMainTitle())
            mainTitle = title->index();
        if (title->isSelected())
            groups.append(titleGroup(*title));
    }
    const QString source = dvd.sourceInfo() ? dvd.sourceInfo()->path() : QString();
    // Put in front only now, because the main title is not known until the loop has seen the whole
    // list.
    groups.prepend(ZQObjKV{QStringLiteral("General"), QString(),
                           {ZQObjKV::kvWithKeyValue(QStringLiteral("Source"), source),
                            ZQObjKV::kvWithKeyValue(QStringLiteral("Titles"), number(static_cast<int>(titles.size()))),
                            ZQObjKV::kvWithKeyValue(QStringLiteral("MainTitle"), number(mainTitle + 1))}});
    return groups;
}

// Calls itself for the children of each row, so the tree may have any depth. A null parent means
// the rows go to the top level of the tree.
void addRows(QTreeWidgetItem *parent, QTreeWidget *tree, const QList<ZQObjKV> &rows)
{
    for (const ZQObjKV &row : rows) {
        // The constructor attaches the new item to its parent or to the tree, which then owns it;
        // clearing the tree deletes it.
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, row.key);
        item->setText(1, row.value);
        // Long values (a disc's folder) are cut in the middle; the whole text shows on hover.
        item->setToolTip(1, row.value);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        addRows(item, tree, row.children);
    }
}

} // namespace

ZQFloatInfoWindowController::ZQFloatInfoWindowController(QObject *parent) : QObject(parent) {}

ZQFloatInfoWindowController::~ZQFloatInfoWindowController()
{
    // The main window may have deleted its child window already. The QPointer is null then, and
    // deleting null does nothing.
    delete m_window.data();
}

ZQFloatInfoWindowController *ZQFloatInfoWindowController::shareInstance()
{
    // The application object owns the controller, and the QPointer turns null when it is deleted,
    // so a later call makes a new one instead of returning a dangling pointer.
    static QPointer<ZQFloatInfoWindowController> instance;
    if (!instance)
        instance = new ZQFloatInfoWindowController(QCoreApplication::instance());
    return instance;
}

void ZQFloatInfoWindowController::setMainWindow(QWidget *mainWindow)
{
    m_mainWindow = mainWindow;
    if (m_window && m_window->parentWidget() != mainWindow) {
        // setParent() hides a widget, so the visible state is read before the move and restored
        // after it.
        const bool visible = m_window->isVisible();
        // The Qt::Tool flag is given again because setParent() replaces the window flags; without
        // it the window would become a plain child embedded in the main window.
        m_window->setParent(mainWindow, Qt::Tool);
        if (visible)
            m_window->show();
    }
}

QWidget *ZQFloatInfoWindowController::window() const
{
    return m_window;
}

QTreeWidget *ZQFloatInfoWindowController::outlineView() const
{
    return m_outline;
}

// Does nothing while the window exists. After the main window has taken it down with it, m_window
// is null and the next call builds a new one. Without a main window it is a parentless tool
// window.
void ZQFloatInfoWindowController::ensureWindow()
{
    if (m_window)
        return;
    auto *window = new QWidget(m_mainWindow, Qt::Tool);
    window->setObjectName(QStringLiteral("floatInfoWindow"));
    window->setWindowTitle(tr("Media Information"));
    window->resize(kWindowSize);
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *outline = new QTreeWidget(window);
    outline->setObjectName(QStringLiteral("outline_view"));
    outline->setColumnCount(2);
    outline->setHeaderLabels({tr("Property"), tr("Value")});
    outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outline->setAlternatingRowColors(true);
    outline->setUniformRowHeights(true);
    outline->header()->setStretchLastSection(true);
    outline->setColumnWidth(0, 160);
    outline->setTextElideMode(Qt::ElideMiddle);
    column->addWidget(outline);
    // Escape and the close button reach eventFilter() only through this filter.
    window->installEventFilter(this);
    m_window = window;
    m_outline = outline;
}

bool ZQFloatInfoWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Escape closes the window as its close button does (the outline leaves the key unused, so
    // it reaches the window).
    if (watched == m_window && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // close() sends the window a Close event, so this filter runs a second time inside the
        // call and the branch below empties the rows.
        m_window->close();
        return true;
    }
    // Closing the window drops the rows; the next show builds them again.
    if (watched == m_window && event->type() == QEvent::Close) {
        // Only a close comes here; hiddenTheWindow() leaves the rows in place. The event is not
        // consumed, so the window goes on to close.
        m_dataSource.clear();
        if (m_outline)
            m_outline->clear();
    }
    return QObject::eventFilter(watched, event);
}

void ZQFloatInfoWindowController::onSelectionDidChangedNotification(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (!item)
        return;
    if (hidesTheWindow(*item)) {
        hiddenTheWindow();
        return;
    }
    // Checked here because refreshViewWithNode() would create a window nobody asked for.
    if (m_window && m_window->isVisible())
        refreshViewWithNode(item);
}

void ZQFloatInfoWindowController::showWindowWithNode(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (!item)
        return;
    if (hidesTheWindow(*item)) {
        hiddenTheWindow();
        return;
    }
    ensureWindow();
    // Filled before it is shown, so the window does not appear with the rows of an earlier item.
    refreshViewWithNode(item);
    // A window that is already up is not placed again and stays where the user put it.
    if (!m_window->isVisible()) {
        // Placed once shown, when the size of its frame is known.
        m_window->show();
        choosePerfectPosition();
    }
    m_window->raise();
    // Asked for, it takes the keyboard: Escape closes it without a click first.
    m_window->activateWindow();
    // The outline gets the focus, so the arrow keys work in it at once, and an Escape it does not
    // use passes up to the window.
    m_outline->setFocus();
}

void ZQFloatInfoWindowController::hiddenTheWindow()
{
    if (m_window)
        m_window->hide();
}

void ZQFloatInfoWindowController::refreshViewWithNode(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (!item)
        return;
    ensureWindow();
    QString title;
    m_dataSource = outlineOfNode(*item, &title);
    // Null, not merely empty, means the item gives no title. The window then keeps the title of
    // the item shown before.
    if (!title.isNull())
        m_window->setWindowTitle(title);
    reloadOutline();
}

void ZQFloatInfoWindowController::reloadOutline()
{
    m_outline->clear();
    addRows(nullptr, m_outline, m_dataSource);
    // Expanding comes before the column is measured, because the width is worked out from rows
    // that are laid out, and keys in collapsed groups would not count.
    m_outline->expandAll();
    // The keys are read whole; the values take the rest.
    m_outline->resizeColumnToContents(0);
}

QList<ZQObjKV> ZQFloatInfoWindowController::outlineOfNode(const ZQBasicMediaNode &item, QString *windowTitle)
{
    // The exact class counts: a file group is no media file here, merged titles are no DVD.
    if (item.nodeKind() == ZQNodeKind::File) {
        // The kind test above is what makes this cast valid; static_cast checks nothing itself.
        // The same goes for the DVD branch.
        const auto &file = static_cast<const KWFileNode &>(item);
        if (windowTitle)
            *windowTitle = QFileInfo(file.path()).fileName();
        return fileOutline(file);
    }
    if (item.nodeKind() == ZQNodeKind::DVD) {
        const auto &dvd = static_cast<const KWDVDNode &>(item);
        if (windowTitle)
            *windowTitle = QFileInfo(dvd.sourceInfo() ? dvd.sourceInfo()->path() : QString()).fileName();
        return dvdOutline(dvd);
    }
    if (windowTitle)
        *windowTitle = QString();
    return {};
}

QPoint ZQFloatInfoWindowController::perfectPosition(const QRect &mainFrame, const QRect &screenFrame,
                                                    const QSize &windowSize)
{
    // Beside the main window the bottom edges line up.
    const int besideY = mainFrame.y() + mainFrame.height() - windowSize.height();
    // The comparison is strict: a window 340 wide needs at least 341 free pixels. On a 1920x1080
    // screen at the origin, a 340x440 window beside a 900x700 main window at (500, 100) has 500 to
    // the left and goes to (160, 360).
    if (windowSize.width() < mainFrame.x() - screenFrame.x())
        return QPoint(mainFrame.x() - windowSize.width(), besideY);
    // Edges are worked out as x plus width, since QRect::right() is one pixel less. With the main
    // window of the example at x 200, the left has too little room, 1920 - 1100 leaves 820, and
    // the window goes to (1100, 360).
    const int roomRight = screenFrame.x() + screenFrame.width() - (mainFrame.x() + mainFrame.width());
    if (roomRight > windowSize.width())
        return QPoint(mainFrame.x() + mainFrame.width(), besideY);
    // Neither side has room, as with a maximized main window. The screen's own origin is added so
    // the result lands on the right monitor when there are several.
    return QPoint(screenFrame.x() + (screenFrame.width() - windowSize.width()) / 2,
                  screenFrame.y() + (screenFrame.height() - windowSize.height()) / 2);
}

void ZQFloatInfoWindowController::choosePerfectPosition()
{
    ensureWindow();
    const QScreen *screen = m_mainWindow ? m_mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect screenFrame = screen->geometry();
    // The frame's size, not the content's, because move() positions the frame and the borders take
    // up room too.
    const QSize size = m_window->frameGeometry().size();
    if (!m_mainWindow) {
        m_window->move(screenFrame.x() + (screenFrame.width() - size.width()) / 2,
                       screenFrame.y() + (screenFrame.height() - size.height()) / 2);
        return;
    }
    m_window->move(perfectPosition(m_mainWindow->frameGeometry(), screenFrame, size));
}
