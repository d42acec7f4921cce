#pragma once
// The close box of a window that a window-modal sheet blocks. Qt drops the window system's close
// request for a blocked window before any handler of ours sees it, so with a sheet open the box
// would do nothing. On X11 the request is the window manager's WM_DELETE_WINDOW client message:
// this filter sees it first and hands it to a function, which takes it (true) or leaves it to Qt
// (false). On other window systems it does nothing.

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class KWBlockedWindowClose : public QAbstractNativeEventFilter {
public:
    // closeRequested is called on the GUI thread for each close request of the window's own
    // top-level window; it returns true when it took the request.
    KWBlockedWindowClose(QWidget *window, std::function<bool()> closeRequested);
    ~KWBlockedWindowClose() override;
    KWBlockedWindowClose(const KWBlockedWindowClose &) = delete;
    KWBlockedWindowClose &operator=(const KWBlockedWindowClose &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    bool isCloseRequest(const void *message);

    QPointer<QWidget> m_window;
    std::function<bool()> m_closeRequested;
    bool m_installed = false;
    unsigned long m_protocolsAtom = 0;
    unsigned long m_deleteAtom = 0;
};
