#pragma once
// Menus of a window's menu bar that a person can still open while a window-modal sheet blocks
// the window (the application menu with Quit, during a conversion). Qt drops every mouse event
// for a blocked window before any handler of ours sees it, so the menu bar takes no click then.
// On X11 this filter sees the window system's button press first: a left press on the title of
// one of the given menus, while the window is blocked, opens that menu; the open menu then takes
// its clicks as usual (a pop-up is never blocked). The bar's other menus are shut meanwhile, so
// that the pointer passing over their titles from an open menu does not open them either. On
// other window systems no menu opens while the window is blocked.

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class KWBlockedMenuBar : public QObject, public QAbstractNativeEventFilter {
public:
    // bar: the menu bar of a top-level window; menus: those of its menus that stay reachable.
    KWBlockedMenuBar(QMenuBar *bar, const QList<QMenu *> &menus);
    ~KWBlockedMenuBar() override;
    KWBlockedMenuBar(const KWBlockedMenuBar &) = delete;
    KWBlockedMenuBar &operator=(const KWBlockedMenuBar &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // Whether a modal window blocks the bar's window now.
    bool isBlocked() const { return m_blocked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isLeftPressOnWindow(const void *message);
    bool letsThrough(const QAction *action) const;
    // Disables the titles of the other menus (shut) or enables again those it disabled.
    void shutOtherMenus(bool shut);

    QPointer<QMenuBar> m_bar;
    QPointer<QWidget> m_window;
    QList<QPointer<QMenu>> m_menus;
    QList<QPointer<QAction>> m_shut;
    bool m_installed = false;
    bool m_blocked = false;
    int m_inputOpcode = -1;   // the X Input extension's major opcode; 0 when absent
};
