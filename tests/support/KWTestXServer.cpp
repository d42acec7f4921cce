/*
 * Starts an Xvfb server, draws a known picture on it, and checks movies recorded from that
 * picture. The pattern's thread paints four coloured quadrants and a square of 16 black or white
 * cells that encodes the tenths of a second since it started. On the checking side,
 * decodeMovieFrames turns a file into time stamps and pictures, readCount reads the cells back
 * from a picture, and countFaults compares those counts with the stamps. Drawing and reading share
 * the same cell and quadrant layout, so a change to one needs the same change in the other.
 */
#include "support/KWTestXServer.h"

#include "platform/KWProcessRunner.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velmora::test {

bool KWTestXServer::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

// Xvfb picks a free display number itself and writes it to the descriptor given with -displayfd
// once it is ready, so reading the number also waits for the start. On a failure m_display stays
// empty.
KWTestXServer::KWTestXServer(const QSize &screen) : m_size(screen)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return;
    // Only the read end is closed on exec; the child must inherit the write end, whose number it
    // gets as an argument.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    const QByteArray path = QFile::encodeName(program);
    const QByteArray fd = QByteArray::number(pipeFds[1]);
    const QByteArray geometry = QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height()) + "x24";
    const char *arguments[] = {"Xvfb", "-displayfd", fd.constData(), "-screen", "0", geometry.constData(),
                               "-nolisten", "tcp", nullptr};
    // posix_spawn leaves the pid unspecified when it fails, so it is set to -1, which the read
    // loop and the destructor test for.
    if (::posix_spawn(&m_pid, path.constData(), nullptr, nullptr, const_cast<char **>(arguments), environ) != 0)
        m_pid = -1;
    ::close(pipeFds[1]);
    // The parent's write end is closed by now, so a server that dies without writing ends the loop
    // with end-of-file instead of blocking it. "99" and a newline give the display ":99".
    QByteArray number;
    char c;
    while (m_pid > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(pipeFds[0]);
    if (!number.isEmpty())
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
}

KWTestXServer::~KWTestXServer()
{
    // The test matters: kill with pid -1 would signal every process this user may signal. waitpid
    // then reaps the child, so no zombie stays behind.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// Uses the same integer halves as drawQuadrants: on a screen 801 wide, x 399 is left and x 400 is
// right.
QColor KWTestScreenPattern::colourAt(const QPoint &p) const
{
    const bool left = p.x() < m_screen.width() / 2;
    const bool top = p.y() < m_screen.height() / 2;
    if (top)
        return left ? kTopLeft : kTopRight;
    return left ? kBottomLeft : kBottomRight;
}

// Samples the centre of each cell in a 4 by 4 grid, bit 0 at the top left and then row by row.
// With a square 80 wide at the origin a cell is 20, so bit 5 is read at (30, 30) and adds 32.
// Returns -1 if a centre lies outside the picture or is an unclear grey.
int KWTestScreenPattern::readCount(const QImage &picture, const QRect &square)
{
    const int cell = square.width() / 4;
    int count = 0;
    for (int bit = 0; bit < 16; ++bit) {
        const QPoint centre(square.x() + (bit % 4) * cell + cell / 2, square.y() + (bit / 4) * cell + cell / 2);
        if (!picture.rect().contains(centre))
            return -1;
        const int grey = qGray(picture.pixel(centre));
        if (grey > 170)
            count |= 1 << bit;
        else if (grey > 85)
            return -1;   // neither black nor white
    }
    return count;
}

// Each channel is compared on its own and the limit is included: tolerance 10 around 200 accepts
// 190 to 210.
bool nearColour(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// ffprobe's entries of the file's first video stream, in the output format given.
static KWProcessResult probeFirstVideo(const QString &path, const QString &entries, const QString &format)
{
    KWProcessRunner probe;
    KWProcessRunner::Options options;
    options.captureStdout = true;
    return probe.run(QStringLiteral("ffprobe"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                      QStringLiteral("-show_entries"), entries, QStringLiteral("-of"), format, path},
                     options);
}

// An empty list means the stamps are in order. Packets come in file order, where reordered frames
// may let presentation stamps step back, so those need only be unique, while decode stamps must
// rise strictly.
QStringList fileStampFaults(const QString &path)
{
    const KWProcessResult probed = probeFirstVideo(path, QStringLiteral("packet=pts,dts"), QStringLiteral("csv=p=0"));
    QStringList faults;
    if (!probed.succeeded())
        return {QStringLiteral("ffprobe could not read the packets: %1").arg(probed.description())};
    QSet<qint64> presented;
    std::optional<qint64> lastDecode;
    int packet = 0;
    for (const QByteArray &line : probed.capturedStdout.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // Skips the empty piece that split leaves after the last newline; it must not count as a
        // packet.
        if (fields.size() < 2)
            continue;
        bool ptsOk = false, dtsOk = false;
        const qint64 pts = fields.at(0).toLongLong(&ptsOk);
        const qint64 dts = fields.at(1).toLongLong(&dtsOk);
        // ffprobe prints N/A for a stamp the packet lacks, which does not parse as a number.
        if (!ptsOk || !dtsOk) {
            faults << QStringLiteral("packet %1 without its stamps: %2").arg(packet).arg(QString::fromLatin1(line));
        } else {
            if (presented.contains(pts))
                faults << QStringLiteral("packet %1 shares its presentation stamp %2 with an earlier one").arg(packet).arg(pts);
            presented.insert(pts);
            if (lastDecode && dts <= *lastDecode)
                faults << QStringLiteral("packet %1: decode stamp %2 after %3").arg(packet).arg(dts).arg(*lastDecode);
            lastDecode = dts;
        }
        ++packet;
    }
    if (packet == 0)
        faults << QStringLiteral("no video packets");
    return faults;
}

// Times come from ffprobe and pictures from a separate ffmpeg run; they belong together by index
// alone. An empty crop keeps the whole picture.
KWTestMovieFrames decodeMovieFrames(const QString &path, const QRect &crop)
{
    KWTestMovieFrames frames;
    frames.stampFaults = fileStampFaults(path);
    const KWProcessResult probed =
        probeFirstVideo(path, QStringLiteral("stream=width,height:frame=pts_time"), QStringLiteral("json"));
    const QJsonObject root = QJsonDocument::fromJson(probed.capturedStdout).object();
    const QJsonObject stream = root.value(QStringLiteral("streams")).toArray().first().toObject();
    QSize size(stream.value(QStringLiteral("width")).toInt(), stream.value(QStringLiteral("height")).toInt());
    for (const QJsonValue &frame : root.value(QStringLiteral("frames")).toArray())
        frames.times << frame.toObject().value(QStringLiteral("pts_time")).toString().toDouble();

    // Passthrough gives one picture per decoded frame. Frames repeated or dropped to even out the
    // rate would shift the pictures against their times.
    QStringList arguments = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                             QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-fps_mode"),
                             QStringLiteral("passthrough")};
    if (!crop.isNull()) {
        arguments << QStringLiteral("-vf")
                  << QStringLiteral("crop=%1:%2:%3:%4").arg(crop.width()).arg(crop.height()).arg(crop.x()).arg(crop.y());
        size = crop.size();
    }
    arguments << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt") << QStringLiteral("rgb24")
              << QStringLiteral("-");
    KWProcessRunner decoder;
    KWProcessRunner::Options options;
    options.captureStdout = true;
    const KWProcessResult decoded = decoder.run(QStringLiteral("ffmpeg"), arguments, options);
    // Three bytes per pixel, so a crop of 64 by 64 takes 12288 bytes. If probing found no size and
    // no crop is given, this is 0, and the return below keeps the loop from running without end.
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 3;
    if (frameBytes <= 0)
        return frames;
    // An incomplete frame at the end of the output is left out. Rows are copied one by one because
    // QImage pads each to a multiple of four bytes: 5 pixels are 15 bytes in the stream but 16 in
    // the image.
    for (qsizetype at = 0; at + frameBytes <= decoded.capturedStdout.size(); at += frameBytes) {
        QImage picture(size, QImage::Format_RGB888);
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(picture.scanLine(y), decoded.capturedStdout.constData() + at + qsizetype(y) * size.width() * 3,
                        size_t(size.width()) * 3);
        frames.pictures << picture;
    }
    return frames;
}

// Counts (tenths of a second) a picture may be off its time stamp.
constexpr long kCountDriftTolerance = 5;

// Expects one count per time stamp and starts from the faults already found in the stamps. The
// frame rate serves only the gap message, which is printed and is not a fault.
QStringList countFaults(const KWTestMovieFrames &frames, const QList<int> &counts, double framerate)
{
    QStringList faults = frames.stampFaults;
    if (counts.isEmpty() || counts.size() != frames.times.size()) {
        faults << QStringLiteral("%1 counts for %2 time stamps").arg(counts.size()).arg(frames.times.size());
        return faults;
    }
    // The pattern's clock and the movie's start at different moments, so the first frame fixes the
    // distance. A count of 42 at 0 s makes 57 the expected count at 1.5 s, and 52 to 62 pass.
    const double offset = counts.first() - frames.times.first() * 10.0;
    for (qsizetype i = 0; i < counts.size(); ++i) {
        const double t = frames.times.at(i);
        if (counts.at(i) < 0) {
            faults << QStringLiteral("frame %1 at %2 s: no readable count").arg(i).arg(t);
            continue;
        }
        const long expected = std::lround(t * 10.0 + offset);
        // A loaded machine can hold the pattern's drawing or the grab back for a few tenths of
        // a second; a larger drift between picture and time stamp is the recorder's.
        if (std::abs(counts.at(i) - expected) > kCountDriftTolerance)
            faults << QStringLiteral("frame %1 at %2 s shows %3, expected %4").arg(i).arg(t).arg(counts.at(i)).arg(expected);
        // Needed besides the drift check, as a step back from 57 to 55 could lie within the
        // tolerance.
        if (i > 0 && counts.at(i) < counts.at(i - 1))
            faults << QStringLiteral("frame %1 at %2 s goes back from %3 to %4").arg(i).arg(t).arg(counts.at(i - 1)).arg(counts.at(i));
        // At 30 frames a second, the message appears for gaps above 0.05 s.
        if (i > 0 && t - frames.times.at(i - 1) > 1.5 / framerate)
            std::printf("gap of %.3f s before frame %d at %.3f s\n", t - frames.times.at(i - 1), int(i), t);
    }
    return faults;
}

KWTestScreenPattern::KWTestScreenPattern(const QString &display, const QSize &screen, const QRect &countSquare)
    : m_display(display.toLatin1()), m_screen(screen), m_square(countSquare)
{
    m_thread = std::thread([this] { run(); });
    // Drawn once before the test goes on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends at the first complete drawing, at the deadline, or when run sets m_stop because it
    // could not open the display.
    while (!m_showing.load() && !m_stop.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

KWTestScreenPattern::~KWTestScreenPattern()
{
    // The pattern must go before its server: Xlib's default handler exits the whole process when
    // the connection breaks under the thread.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace velmora::test

// Last: the X11 header defines macros (None, Bool, Status...) that must not reach the code above.
#include <X11/Xlib.h>

namespace velmora::test {

// The connection is opened, used and closed on this one thread, so Xlib needs no locking.
void KWTestScreenPattern::run()
{
    Display *x = XOpenDisplay(m_display.constData());
    if (!x) {
        m_stop.store(true);
        return;
    }
    const int screen = DefaultScreen(x);
    const Window root = RootWindow(x, screen);
    XSetWindowAttributes attributes = {};
    // Keeps a window manager from moving or framing the window, so window coordinates equal screen
    // coordinates.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(x, screen);
    const Window window = XCreateWindow(x, root, 0, 0, unsigned(m_screen.width()), unsigned(m_screen.height()), 0,
                                        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                        &attributes);
    XMapRaised(x, window);
    const GC gc = XCreateGC(x, window, 0, nullptr);
    const int depth = DefaultDepth(x, screen);
    // Has the screen's depth because XCopyArea requires source and target of equal depth.
    const Pixmap square = XCreatePixmap(x, window, unsigned(m_square.width()), unsigned(m_square.height()), unsigned(depth));
    // Packs the channels as 0xRRGGBB, which fits the 24-bit screen the server is started with.
    auto pixel = [](const QColor &c) { return (unsigned long)((c.red() << 16) | (c.green() << 8) | c.blue()); };
    auto drawQuadrants = [&] {
        const int w = m_screen.width() / 2, h = m_screen.height() / 2;
        const QColor colours[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
        for (int i = 0; i < 4; ++i) {
            XSetForeground(x, gc, pixel(colours[i]));
            // Each rectangle reaches to the right and bottom edges, so an odd size leaves no gap.
            // The first covers the whole screen and the later ones paint over it, so their order
            // matters.
            XFillRectangle(x, window, gc, (i % 2) * w, (i / 2) * h, unsigned(m_screen.width() - (i % 2) * w),
                           unsigned(m_screen.height() - (i / 2) * h));
        }
    };
    const auto start = std::chrono::steady_clock::now();
    int shown = -1;
    int redraws = 0;
    while (!m_stop.load()) {
        // The window may be covered and uncovered: the quadrants are drawn again now and then.
        if (redraws-- <= 0) {
            // This also paints over the count square; setting shown to -1, which no count equals,
            // has it drawn again in the same pass. With 5 ms of sleep per pass, 100 passes take at
            // least half a second.
            drawQuadrants();
            shown = -1;
            redraws = 100;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // After 12345 ms the count is 123. The mask keeps it to the 16 cells, so it starts again
        // at 0 after 6553.6 s.
        const int count = int(elapsed.count() / 100) & 0xffff;
        if (count != shown) {
            // Drawn off screen, then copied in one request: a grab never sees half a count.
            const int cell = m_square.width() / 4;
            XSetForeground(x, gc, BlackPixel(x, screen));
            XFillRectangle(x, square, gc, 0, 0, unsigned(m_square.width()), unsigned(m_square.height()));
            XSetForeground(x, gc, WhitePixel(x, screen));
            for (int bit = 0; bit < 16; ++bit) {
                if (count & (1 << bit))
                    XFillRectangle(x, square, gc, (bit % 4) * cell, (bit / 4) * cell, unsigned(cell), unsigned(cell));
            }
            XCopyArea(x, square, window, gc, 0, 0, unsigned(m_square.width()), unsigned(m_square.height()), m_square.x(),
                      m_square.y());
            // Waits until the server has handled the drawing, so that m_shownCount and m_showing
            // never run ahead of the screen.
            XSync(x, False);
            shown = count;
            m_shownCount.store(count);
            m_showing.store(true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XFreePixmap(x, square);
    XFreeGC(x, gc);
    XDestroyWindow(x, window);
    XCloseDisplay(x);
}

// Asks as a window manager does when the user closes a window, by a WM_DELETE_WINDOW message. True
// means the event was sent, not that the window has closed.
bool sendWindowCloseRequest(const QByteArray &display, unsigned long window)
{
    Display *connection = XOpenDisplay(display.constData());
    if (!connection)
        return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window, whatever
    // events it selected.
    const bool sent = XSendEvent(connection, window, False, NoEventMask, &event) != 0;
    XSync(connection, False);
    XCloseDisplay(connection);
    return sent;
}

} // namespace velmora::test
