#pragma once
// An image button with a press-and-hold menu. A press held for delayTime() seconds (0.3, scaled by
// the animation time scale) pops the menu up at the pointer and ends the press without a click;
// a shorter press is a plain click, reported by actionTriggered(). Users connect to
// actionTriggered(), never to clicked(), which also fires for other reasons in QAbstractButton.

#include "CustomerTable/KWButton.h"

#include <QtCore/QPoint>
#include <QtCore/QPointer>

class QMenu;
class QTimer;

class KWMenuButton : public KWButton {
    Q_OBJECT
public:
    explicit KWMenuButton(QWidget *parent = nullptr);
    ~KWMenuButton() override;

    // The menu shown after the hold; a null menu is ignored. The button does not take ownership.
    // Until a menu is set, a placeholder menu "Menu" with the items "Menu 1" and "Menu 2" stands in.
    void setMenu(QMenu *menu);
    QMenu *menu() const;

    // Seconds the button must be held before the menu opens, before the time scale applies.
    double delayTime() const { return m_delayTime; }
    void setDelayTime(double seconds) { m_delayTime = seconds; }
    // Set when the menu was shown during the current press; cleared when a press starts.
    bool isMenuDisplayed() const { return m_isMenuDisplayed; }
    // Where the current press started, in the button's coordinates.
    QPoint mouseDownPoint() const { return m_mouseDownPoint; }

Q_SIGNALS:
    // A plain click: the press ended on the button before the menu opened.
    void actionTriggered();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void menuDelayCallback();
    void onCellActionTrigger();

    QMenu *m_placeholderMenu;
    QPointer<QMenu> m_popMenu;
    QTimer *m_menuTimer;
    double m_delayTime = 0.3;
    bool m_isMenuDisplayed = false;
    QPoint m_mouseDownPoint;
};
