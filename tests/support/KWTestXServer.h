#pragma once
// A private X server (Xvfb) for one test, on the first free display (Xvfb picks it and reports
// it through -displayfd), and a picture on it that a screen capture can be checked against:
// four coloured quadrants and a square showing a count of 100 ms steps of the monotonic clock,
// as a 4 x 4 grid of black and white cells (bit 0 at the top left, row by row).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <atomic>
#include <thread>

#include <sys/types.h>

namespace velmora::test {

class KWTestXServer {
public:
    explicit KWTestXServer(const QSize &screen);
    ~KWTestXServer();
    KWTestXServer(const KWTestXServer &) = delete;
    KWTestXServer &operator=(const KWTestXServer &) = delete;

    static bool available();
    bool isRunning() const { return !m_display.isEmpty(); }
    // ":N"
    QString display() const { return m_display; }
    QSize size() const { return m_size; }

private:
    pid_t m_pid = -1;
    QString m_display;
    QSize m_size;
};

// The quadrant picture with the count square, drawn by a thread of its own until destroyed.
class KWTestScreenPattern {
public:
    static inline const QColor kTopLeft = QColor(255, 0, 0);
    static inline const QColor kTopRight = QColor(0, 255, 0);
    static inline const QColor kBottomLeft = QColor(0, 0, 255);
    static inline const QColor kBottomRight = QColor(255, 255, 0);

    // countSquare: where the count is drawn, in screen pixels; its side a multiple of 4.
    KWTestScreenPattern(const QString &display, const QSize &screen, const QRect &countSquare);
    ~KWTestScreenPattern();
    bool isShowing() const { return m_showing.load(); }
    // The count on the screen now (the last one drawn and synced with the server); -1 before the
    // first.
    int shownCount() const { return m_shownCount.load(); }

    // The count shown in a picture whose square lies at the given place; -1 when unreadable.
    static int readCount(const QImage &picture, const QRect &square);
    // The quadrant colour expected at a screen point.
    QColor colourAt(const QPoint &screenPoint) const;

private:
    void run();

    QByteArray m_display;
    QSize m_screen;
    QRect m_square;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_showing{false};
    std::atomic<int> m_shownCount{-1};
    std::thread m_thread;
};

// The video frames of a movie, optionally cropped, with their time stamps in seconds, and the
// faults of the stamps as the file holds them (fileStampFaults).
struct KWTestMovieFrames {
    QList<double> times;
    QList<QImage> pictures;
    QStringList stampFaults;
};
KWTestMovieFrames decodeMovieFrames(const QString &path, const QRect &crop = QRect());

// The first video stream's packets as the file holds them, in its order: each presentation stamp
// another packet already has, and each decode stamp not above the one before, one line each. A
// decoder told to keep its frames' stamps hides both (it shifts or drops such frames).
QStringList fileStampFaults(const QString &path);

// Checks a run of counts against time stamps: each count within 1 of its time stamp x 10 (the
// offset fixed by the first frame), never decreasing; the file's stamp faults come first. Returns
// the faults, one line each; the gaps between frames longer than 1.5 frame times are printed,
// not counted.
QStringList countFaults(const KWTestMovieFrames &frames, const QList<int> &counts, double framerate);

bool nearColour(QRgb pixel, const QColor &colour, int tolerance = 60);

// Sends the window manager's close request (WM_DELETE_WINDOW) to a window of the display (":N"),
// as a close box does; false when the display cannot be opened or the message not sent.
bool sendWindowCloseRequest(const QByteArray &display, unsigned long window);

} // namespace velmora::test
