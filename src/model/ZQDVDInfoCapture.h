#pragma once
// The DVD cover look-up: one shared object whose queue runs one look-up at a time. A look-up
// asks for a cover picture only for a mounted disc; when one is found the DVD item shows it and
// its cover flag is set, otherwise (folders, images, any failure) the item gets a blank
// 300 x 200 picture and the flag is cleared. No movie-information service is reachable here, so
// the shared object's look-up always fails and the blank picture shows.
//
// The result is stored on the GUI thread (directly when no application runs), so observers of
// the item's thumbnailChanged() hear it there.

#include <QtCore/QThreadPool>
#include <QtGui/QImage>

#include <functional>
#include <memory>

class KWDVDNode;
class ZQDVDSourceInfo;

// Finds the cover picture of a disc; a null image when there is none. Runs on the queue's thread.
using ZQDVDCoverFinder = std::function<QImage(const ZQDVDSourceInfo &source)>;

class ZQDVDInfoCapture {
public:
    // The shared object, made on first use (thread-safe); its look-up finds no cover.
    static ZQDVDInfoCapture *DVDInfoCapture();

    // A look-up object asking finder for covers (none found without one).
    explicit ZQDVDInfoCapture(ZQDVDCoverFinder finder = {});
    // Drops the look-ups still waiting and waits for the running one.
    ~ZQDVDInfoCapture();
    ZQDVDInfoCapture(const ZQDVDInfoCapture &) = delete;
    ZQDVDInfoCapture &operator=(const ZQDVDInfoCapture &) = delete;

    // Queues a look-up for the item and returns at once. Any thread.
    void captureDVDCoverForNode(const std::shared_ptr<KWDVDNode> &node);
    // Waits until every queued look-up has run; false when msecs passed first (-1: no limit).
    bool waitForDone(int msecs = -1);

    // The picture of an item without a cover: the icon theme's optical disc on the dark backdrop of
    // every missing thumbnail (the logo placeholder where the theme is missing).
    static QImage placeholderCover();

private:
    ZQDVDCoverFinder m_finder;
    // Last: destroyed (and drained) before the finder it calls.
    QThreadPool m_queue;
};
