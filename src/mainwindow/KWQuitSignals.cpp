/*
 * Turns termination signals into a Qt signal on the thread that owns the object. The handler
 * writes the signal number as one byte into one end of a socket pair; a notifier on the other end
 * wakes the event loop, and the reader emits once per byte. The pair is file-wide because a signal
 * handler is given no object to work with.
 */
#include "mainwindow/KWQuitSignals.h"

#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalSockets[2] = {-1, -1};
const int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onQuitSignal(int signalNumber)
{
    // The handler may interrupt code that is about to look at errno, so whatever write() does to
    // it is undone.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: when the pipe is full a quit is already pending.
    [[maybe_unused]] const ssize_t written = ::write(gSignalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

KWQuitSignals::KWQuitSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalSockets) != 0) {
        gSignalSockets[0] = gSignalSockets[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(gSignalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KWQuitSignals::readSignals);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kHandledSignals)
        ::sigaction(number, &action, nullptr);
}

KWQuitSignals::~KWQuitSignals()
{
    // The default actions return before the sockets close, so no handler can write to a closed or
    // reused descriptor.
    for (int number : kHandledSignals)
        ::signal(number, SIG_DFL);
    delete m_notifier;
    for (int &fd : gSignalSockets) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void KWQuitSignals::readSignals()
{
    unsigned char bytes[16];
    const ssize_t count = ::read(gSignalSockets[1], bytes, sizeof bytes);
    for (ssize_t i = 0; i < count; ++i)
        Q_EMIT quitRequested(bytes[i]);
}
