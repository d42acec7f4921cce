/*
 * Offers a large add button over an empty task list and steps aside once the list holds items. The
 * amount notification drives setPromptEnable, which switches the button, mouse transparency and
 * drop acceptance together, so the three must stay in step. Clicks go through addActionForMovies
 * to the host and drags to the host's drop target; until setHoster is called, clicks do nothing
 * and drags are ignored.
 */
#include "tableView/ZQPromptView.h"

#include "CustomerTable/KWButton.h"
#include "platform/KWImageStore.h"
#include "platform/KWNotificationCenter.h"
#include "tableView/ZQDragDetectView.h"
#include "tableView/ZQMediaTableView.h"

#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>

#include <any>

KWButton *KWPromptButtonWithImage(const QString &imageName, QWidget *parent)
{
    auto *button = new KWButton(parent);
    const QImage image = KWImageStore::shared().imageNamed(imageName);
    button->setNormalImage(image);
    button->setAlternateImage(image);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

ZQPromptView::ZQPromptView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("promptView"));
    setProperty("tag", kTag);
    setAttribute(Qt::WA_NoSystemBackground);

    m_containerView = new QWidget(this);
    m_containerView->setObjectName(QStringLiteral("promptContainerView"));
    m_containerView->setFixedSize(kContainerWidth, kContainerHeight);
    m_buttonOne = KWPromptButtonWithImage(QStringLiteral("forceground_video.png"), m_containerView);
    m_buttonOne->setObjectName(QStringLiteral("promptAddVideosButton"));
    m_buttonOne->setToolTip(tr("Add Videos"));
    m_buttonOne->setGeometry(50, 0, 306, 203);
    connect(m_buttonOne, &QAbstractButton::clicked, this, [this] { addActionForMovies(); });
    centreContainer();

    // The lambda holds a raw this, so the destructor has to remove the observer.
    KWNotificationCenter::defaultCenter().addObserver(
        this, kZQMediaTableViewAmountDidChangedNotification, [this](const KWNotification &notification) {
            // The pointer form of any_cast gives null instead of throwing when the object is not a
            // bool, so such a posting leaves the prompt as it was.
            if (const bool *holds = std::any_cast<bool>(&notification.object))
                setPromptEnable(*holds);
        });
    // Until a first amount arrives the list counts as empty and the button shows.
    setPromptEnable(false);
}

ZQPromptView::~ZQPromptView()
{
    KWNotificationCenter::defaultCenter().removeObserver(this);
}

void ZQPromptView::setHoster(ZQMediaTableView *hoster)
{
    m_hoster = hoster;
}

ZQMediaTableView *ZQPromptView::hoster() const
{
    return m_hoster.data();
}

void ZQPromptView::setPromptEnable(bool listHoldsItems)
{
    m_buttonOne->setVisible(!listHoldsItems);
    // Without its button the prompt covers the rows without taking anything from them.
    setAttribute(Qt::WA_TransparentForMouseEvents, listHoldsItems);
    setAcceptDrops(!listHoldsItems);
}

bool ZQPromptView::isPromptShown() const
{
    // isHidden reports an explicit hide only, so the answer holds even while the parent window is
    // not on screen, when isVisible would be false.
    return !m_buttonOne->isHidden();
}

void ZQPromptView::addActionForMovies()
{
    if (m_hoster)
        m_hoster->actionAddMovies();
}

void ZQPromptView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    centreContainer();
}

void ZQPromptView::centreContainer()
{
    // A 1006 x 603 prompt puts the container at (300, 200); a smaller prompt than container gives
    // negative offsets, cropping it evenly on both sides.
    m_containerView->move((width() - kContainerWidth) / 2, (height() - kContainerHeight) / 2);
}

void ZQPromptView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_hoster && m_hoster->dragDetectView())
        m_hoster->dragDetectView()->handleDragEnter(event);
    else
        event->ignore();
}

void ZQPromptView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_hoster && m_hoster->dragDetectView())
        m_hoster->dragDetectView()->handleDragMove(event);
    else
        event->ignore();
}

void ZQPromptView::dropEvent(QDropEvent *event)
{
    if (m_hoster && m_hoster->dragDetectView())
        m_hoster->dragDetectView()->handleDrop(event);
    else
        event->ignore();
}
