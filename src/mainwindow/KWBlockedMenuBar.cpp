/*
 * Follows the blocked state of a window through its Qt events and, while it lasts, picks left
 * presses out of the native X11 event stream. WindowBlocked disables the other titles and arms the
 * native filter; WindowUnblocked undoes both. A press on a title that stays reachable is taken
 * from Qt and answered by opening the menu a moment later. The bar, window, menus and actions are
 * held by guarded pointers, as they may be destroyed before this object.
 */
#include "mainwindow/KWBlockedMenuBar.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <cstring>

#include <xcb/xcb.h>
// Last: the X11 header's macros (None, Bool...) must not reach the headers above.
#include <X11/Xlib.h>

namespace {

// The X Input 2 button press, which Qt asks the server for in place of the core one.
constexpr uint16_t kXIButtonPress = 4;
constexpr uint32_t kLeftButton = 1;
// In an X Input 2 device event as xcb hands it over: the button, then the window it is for.
constexpr size_t kXIDetailOffset = 16;
constexpr size_t kXIEventWindowOffset = 24;

} // namespace

KWBlockedMenuBar::KWBlockedMenuBar(QMenuBar *bar, const QList<QMenu *> &menus)
    : m_bar(bar), m_window(bar ? bar->window() : nullptr)
{
    for (QMenu *menu : menus)
        m_menus.append(menu);
    if (m_window)
        m_window->installEventFilter(this);
    // Only the X11 window system sends its events through here.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_installed = true;
}

KWBlockedMenuBar::~KWBlockedMenuBar()
{
    // The application object may already be gone when this runs during shutdown.
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool KWBlockedMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    // The m_blocked test makes repeated events harmless: titles are shut once per block and opened
    // once after it. The event itself still goes on to the window.
    if (watched == m_window && event->type() == QEvent::WindowBlocked && !m_blocked) {
        m_blocked = true;
        shutOtherMenus(true);
    } else if (watched == m_window && event->type() == QEvent::WindowUnblocked && m_blocked) {
        m_blocked = false;
        shutOtherMenus(false);
    }
    return QObject::eventFilter(watched, event);
}

bool KWBlockedMenuBar::letsThrough(const QAction *action) const
{
    for (const QPointer<QMenu> &menu : m_menus) {
        if (menu && menu->menuAction() == action)
            return true;
    }
    return false;
}

void KWBlockedMenuBar::shutOtherMenus(bool shut)
{
    if (!shut) {
        for (const QPointer<QAction> &action : std::as_const(m_shut)) {
            if (action)
                action->setEnabled(true);
        }
        m_shut.clear();
        return;
    }
    if (!m_bar)
        return;
    for (QAction *action : m_bar->actions()) {
        // A title that was already disabled is not recorded, so the end of the block leaves it
        // disabled.
        if (!action->isEnabled() || letsThrough(action))
            continue;
        action->setEnabled(false);
        m_shut.append(action);
    }
}

// Expects an xcb event and a live m_window, both checked by nativeEventFilter(). It accepts the
// press in its core form and in its X Input 2 form, since either may arrive.
bool KWBlockedMenuBar::isLeftPressOnWindow(const void *message)
{
    const auto window = xcb_window_t(m_window->winId());
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client and is masked off to leave the type.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS) {
        const auto *press = static_cast<const xcb_button_press_event_t *>(message);
        return press->detail == kLeftButton && press->event == window;
    }
    if (type != XCB_GE_GENERIC)
        return false;
    // Asked once and then kept. Without a display the value stays -1, so the next generic event
    // asks again; 0 records that the extension is absent.
    if (m_inputOpcode < 0) {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        Display *display = x11 ? x11->display() : nullptr;
        int opcode = 0, firstEvent = 0, firstError = 0;
        if (!display)
            return false;
        m_inputOpcode = XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ? opcode : 0;
    }
    const auto *generic = static_cast<const xcb_ge_generic_event_t *>(message);
    // Extensions share the generic event type and number their own events, so the opcode must
    // match before the event number means anything.
    if (m_inputOpcode == 0 || generic->extension != m_inputOpcode || generic->event_type != kXIButtonPress)
        return false;
    uint32_t detail = 0;
    uint32_t eventWindow = 0;
    // Copied bytewise, as the message is not typed as a device event here. Both fields end by byte
    // 28, ahead of the sequence field that xcb inserts at byte 32.
    std::memcpy(&detail, static_cast<const char *>(message) + kXIDetailOffset, sizeof detail);
    std::memcpy(&eventWindow, static_cast<const char *>(message) + kXIEventWindowOffset, sizeof eventWindow);
    return detail == kLeftButton && eventWindow == window;
}

bool KWBlockedMenuBar::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_blocked || eventType != "xcb_generic_event_t" || !message || !m_bar || !m_window
        || !isLeftPressOnWindow(message))
        return false;
    // The position comes from the cursor at this moment, not from the event, and is mapped to the
    // bar because actionGeometry() uses the bar's coordinates.
    const QPoint point = m_bar->mapFromGlobal(QCursor::pos());
    for (const QPointer<QMenu> &menu : std::as_const(m_menus)) {
        QAction *action = menu ? menu->menuAction() : nullptr;
        if (!action || !action->isVisible() || !action->isEnabled() || !m_bar->actionGeometry(action).contains(point))
            continue;
        // Opened once the window system's event has been handled: the menu takes the pointer.
        QTimer::singleShot(0, m_bar, [bar = m_bar, action = QPointer<QAction>(action)] {
            // With the bar as its context the timer is dropped if the bar is destroyed first; the
            // action can vanish on its own and needs this test.
            if (bar && action)
                bar->setActiveAction(action);
        });
        // Keeps the press from Qt, which would otherwise handle it as well; a press that hits no
        // listed title goes on as usual.
        return true;
    }
    return false;
}
