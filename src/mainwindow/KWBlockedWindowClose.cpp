/*
 * Recognises the window manager's close message for one top-level window in the native X11 event
 * stream and passes it to a callback, whose answer decides whether Qt still sees it. There is no
 * test for a blocked window here, so the callback also gets requests that Qt would have delivered.
 */
#include "mainwindow/KWBlockedWindowClose.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
// Last: the X11 header's macros (None, Bool...) must not reach the headers above.
#include <X11/Xlib.h>

KWBlockedWindowClose::KWBlockedWindowClose(QWidget *window, std::function<bool()> closeRequested)
    : m_window(window), m_closeRequested(std::move(closeRequested))
{
    // Only the X11 window system sends its events through here.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_installed = true;
}

KWBlockedWindowClose::~KWBlockedWindowClose()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool KWBlockedWindowClose::isCloseRequest(const void *message)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    // Format 32 means that the payload is 32-bit words, as data32 below requires. The message
    // names the top-level window, so a child widget is resolved through window().
    if (client->format != 32 || !m_window || client->window != xcb_window_t(m_window->window()->winId()))
        return false;
    // The atoms are looked up once; m_deleteAtom is set last and stands for both. Without a
    // display the next message tries again.
    if (!m_deleteAtom) {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        Display *display = x11 ? x11->display() : nullptr;
        if (!display)
            return false;
        m_protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
        m_deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    }
    // WM_PROTOCOLS carries several requests, told apart by the first data word.
    return client->type == m_protocolsAtom && client->data.data32[0] == m_deleteAtom;
}

bool KWBlockedWindowClose::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message || !m_closeRequested || !isCloseRequest(message))
        return false;
    return m_closeRequested();
}
