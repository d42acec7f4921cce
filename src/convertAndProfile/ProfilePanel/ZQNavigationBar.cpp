/*
 * Slides one title out and another in, while a back button fades in on a push and out on a pop.
 * animationWithTitle() creates the incoming label in m_appear and animates it beside m_current;
 * finishAnimation() makes it the current one, deletes the old label and settles the button. A
 * non-null m_appear means a transition is under way, and every new transition or reset first
 * completes the running one. The button is created on the first push or pop, and its click emits
 * backPressed() and then pops.
 */
#include "convertAndProfile/ProfilePanel/ZQNavigationBar.h"

#include "convertAndProfile/ProfilePanel/KWProfileIcons.h"
#include "mainwindow/KWAnimation.h"
#include "platform/KWImageStore.h"

#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QIcon>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

constexpr int kButtonX = 0;
constexpr int kButtonY = 2;
constexpr int kButtonWidth = 56;
constexpr int kButtonHeight = 22;

// Returns the widget's opacity effect, creating a fully opaque one on first use. The widget owns
// it, so it is deleted along with its label.
QGraphicsOpacityEffect *opacityOf(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(1.0);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

} // namespace

ZQNavigationBar::ZQNavigationBar(QWidget *parent)
    : QWidget(parent)
{
    KWRegisterProfileIcons();
    m_current = makeTitleLabel(defaultTitle());
}

ZQNavigationBar::~ZQNavigationBar() = default;

QString ZQNavigationBar::defaultTitle()
{
    return tr("Output Profile Category");
}

QLabel *ZQNavigationBar::makeTitleLabel(const QString &text)
{
    auto *label = new QLabel(text.isNull() ? QString(QLatin1String("")) : text, this);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(13);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::darkGray);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setGeometry(titleRect());
    // Qt doesn't show a child added to a parent that is already visible, so a label made for a
    // transition must be shown explicitly.
    label->show();
    return label;
}

QRect ZQNavigationBar::titleRect() const
{
    return QRect((width() - kTitleWidth) / 2, (height() - kTitleHeight) / 2, kTitleWidth, kTitleHeight);
}

void ZQNavigationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The running animation sets the labels' positions, so a resize leaves them alone;
    // finishAnimation() places the new title by the size at that time.
    if (!isAnimating() && m_current)
        m_current->setGeometry(titleRect());
}

void ZQNavigationBar::ensureButton()
{
    // Keeps repeated calls from creating a second button and connecting its signals twice.
    if (m_button)
        return;
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("backButton"));
    m_button->setFlat(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setGeometry(kButtonX, kButtonY, kButtonWidth, kButtonHeight);
    m_button->setIconSize(QSize(kButtonWidth, kButtonHeight));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(KWImageStore::shared().imageNamed(QStringLiteral("profile_back_nor.png"))),
                   QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(KWImageStore::shared().imageNamed(QStringLiteral("profile_back_down.png"))),
                   QIcon::Active, QIcon::On);
    m_button->setIcon(icon);
    m_button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_buttonOpacity = opacityOf(m_button);
    // Starts transparent and hidden; animationWithTitle() shows it for a push.
    m_buttonOpacity->setOpacity(0.0);
    m_button->hide();
    connect(m_button, &QPushButton::pressed, this, [this] {
        // The pressed image while the button is held.
        m_button->setIcon(QIcon(QPixmap::fromImage(
            KWImageStore::shared().imageNamed(QStringLiteral("profile_back_down.png")))));
    });
    connect(m_button, &QPushButton::released, this, [this] {
        m_button->setIcon(QIcon(QPixmap::fromImage(
            KWImageStore::shared().imageNamed(QStringLiteral("profile_back_nor.png")))));
    });
    connect(m_button, &QPushButton::clicked, this, &ZQNavigationBar::onButtonClicked);
}

void ZQNavigationBar::onButtonClicked()
{
    // Emitted before the pop, so a directly connected listener still sees the old title. If it
    // starts a transition of its own, pop() completes that one and goes on to the default title.
    Q_EMIT backPressed();
    pop();
}

void ZQNavigationBar::pushWithTitle(const QString &title)
{
    animationWithTitle(title, true);
}

void ZQNavigationBar::popWithTitle(const QString &title)
{
    animationWithTitle(title, false);
}

void ZQNavigationBar::push()
{
    pushWithTitle(QString(QLatin1String("")));
}

void ZQNavigationBar::pop()
{
    popWithTitle(defaultTitle());
}

void ZQNavigationBar::setCurrentTitle(const QString &title)
{
    m_current->setText(title.isNull() ? QString(QLatin1String("")) : title);
}

void ZQNavigationBar::resetWithoutAnimation()
{
    if (m_animation) {
        // Ends the animation where it stands; finishAnimation() tidies up.
        m_animation->stop();
    }
    // Swaps in the pending label before the title is overwritten below. This emits
    // animationDidEnd(), so listeners hear of a reset that interrupts a transition.
    if (m_appear)
        finishAnimation();
    setCurrentTitle(defaultTitle());
    m_current->setGeometry(titleRect());
    opacityOf(m_current)->setOpacity(1.0);
    if (m_button) {
        m_buttonShown = false;
        m_buttonOpacity->setOpacity(0.0);
        m_button->hide();
        m_button->setEnabled(true);
    }
}

QString ZQNavigationBar::currentTitle() const
{
    return m_current->text();
}

bool ZQNavigationBar::isAnimating() const
{
    return m_appear != nullptr;
}

int ZQNavigationBar::titleLabelCount() const
{
    // One label at rest, two while a title is sliding in; the back button isn't a QLabel and isn't
    // counted.
    return int(findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size());
}

void ZQNavigationBar::animationWithTitle(const QString &title, bool isPush)
{
    // A new push or pop while one runs: the running one ends where it is going.
    if (m_animation)
        m_animation->stop();
    // An animation stopped before its end doesn't emit finished(), so the cleanup has to be called
    // here. If it was emitted after all, m_appear is already null.
    if (m_appear)
        finishAnimation();

    ensureButton();
    // No clicks during the transition; finishAnimation() enables the button again.
    m_button->setEnabled(false);
    // Remembers the state to end in. On a pop the button stays visible while it fades and is
    // hidden by finishAnimation().
    m_buttonShown = isPush;
    if (isPush)
        m_button->show();

    const QRect home = titleRect();
    // The new title starts this far from the center, and the old one ends equally far on the other
    // side. A pop flips the sign, so both titles move the opposite way.
    const int shift = isPush ? kTitleShift : -kTitleShift;
    m_appear = makeTitleLabel(title);
    m_appear->move(home.topLeft() + QPoint(shift, 0));
    QGraphicsOpacityEffect *appearOpacity = opacityOf(m_appear);
    appearOpacity->setOpacity(0.0);
    QGraphicsOpacityEffect *currentOpacity = opacityOf(m_current);

    const int duration = KWScaledAnimationDuration(kAnimationMilliseconds);
    // With no time to animate, the end state is applied at once, through the same cleanup and
    // signal as a normal run.
    if (duration <= 0) {
        finishAnimation();
        return;
    }

    auto *group = new QParallelAnimationGroup(this);
    // No start values are given: each property starts from its current value, which is why the new
    // label is moved and made transparent beforehand. On a second push in a row the button is
    // already opaque and simply stays so.
    auto add = [group, duration](QObject *target, const char *property, const QVariant &end) {
        auto *animation = new QPropertyAnimation(target, property, group);
        animation->setDuration(duration);
        animation->setEndValue(end);
        group->addAnimation(animation);
    };
    add(m_appear, "pos", home.topLeft());
    add(appearOpacity, "opacity", 1.0);
    add(m_current, "pos", home.topLeft() - QPoint(shift, 0));
    add(currentOpacity, "opacity", 0.0);
    add(m_buttonOpacity, "opacity", isPush ? 1.0 : 0.0);
    m_animation = group;
    connect(group, &QAbstractAnimation::finished, this, &ZQNavigationBar::finishAnimation);
    // The group deletes itself once stopped, whether it ran to its end or was interrupted.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZQNavigationBar::finishAnimation()
{
    if (!m_appear)
        return;
    // The swap comes before the loop below, which deletes every label except m_current.
    m_current = m_appear;
    m_appear = nullptr;
    m_current->setGeometry(titleRect());
    opacityOf(m_current)->setOpacity(1.0);
    // Every other subview except the back button goes.
    for (QLabel *label : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label != m_current)
            delete label;
    }
    if (m_button) {
        m_buttonOpacity->setOpacity(m_buttonShown ? 1.0 : 0.0);
        m_button->setVisible(m_buttonShown);
        m_button->setEnabled(true);
    }
    // Emitted last, when m_appear is null and the button is settled, so a listener may start the
    // next transition right away.
    Q_EMIT animationDidEnd();
}

void ZQNavigationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The upper half brightens towards the top.
    QLinearGradient gradient(0, 0, 0, height() / 2.0);
    gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.8));
    gradient.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.4));
    // The white fades from 80 to 40 percent opacity at half height and stops there; the lower half
    // keeps the plain window color, which leaves a visible edge across the middle.
    painter.fillRect(QRectF(0, 0, width(), height() / 2.0), gradient);
    painter.setPen(QColor::fromRgbF(0.7, 0.7, 0.7));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
