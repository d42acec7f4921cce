#include "CustomerTable/KWMenuButton.h"

#include "mainwindow/KWAnimation.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include <cmath>

KWMenuButton::KWMenuButton(QWidget *parent)
    : KWButton(parent), m_placeholderMenu(new QMenu(tr("Menu"), this)), m_menuTimer(new QTimer(this))
{
    for (int i = 1; i <= 2; ++i)
        m_placeholderMenu->addAction(tr("Menu %1").arg(i));
    m_popMenu = m_placeholderMenu;

    m_menuTimer->setSingleShot(true);
    connect(m_menuTimer, &QTimer::timeout, this, &KWMenuButton::menuDelayCallback);
    connect(this, &QAbstractButton::clicked, this, &KWMenuButton::onCellActionTrigger);
}

KWMenuButton::~KWMenuButton() = default;

void KWMenuButton::setMenu(QMenu *menu)
{
    if (menu)
        m_popMenu = menu;
}

QMenu *KWMenuButton::menu() const
{
    return m_popMenu;
}

void KWMenuButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_isMenuDisplayed = false;
        m_mouseDownPoint = event->position().toPoint();
        const double ms = m_delayTime * 1000.0 * KWAnimationTimeScale();
        m_menuTimer->start(static_cast<int>(std::lround(std::max(0.0, ms))));
    }
    KWButton::mousePressEvent(event);
}

void KWMenuButton::menuDelayCallback()
{
    // Only while the press lasts: a release, or dragging off the button, ended it already.
    if (!isDown() || !m_popMenu)
        return;
    m_isMenuDisplayed = true;
    // The menu takes the pointer from here on, so the press ends now, without a click.
    setDown(false);
    m_popMenu->popup(mapToGlobal(m_mouseDownPoint));
}

void KWMenuButton::onCellActionTrigger()
{
    if (!m_isMenuDisplayed)
        Q_EMIT actionTriggered();
}
