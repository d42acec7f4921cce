#include "VideoEditor/KWEffectsView.h"

#include "mainwindow/KWAnimation.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kIconWidth = 100;
constexpr int kIconPitch = 111;
constexpr int kRowInset = 8;
constexpr int kSlideMs = 200;
const QString kCheckMark = QStringLiteral("\u2713");
} // namespace

// ---- _ImageView ----

_ImageView::_ImageView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void _ImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void _ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()).adjusted(3, 3, -3, -3), m_image);
    }
}

// ---- _EffectView ----

_EffectView::_EffectView(const QSize &size, QWidget *parent)
    : QWidget(parent)
    , m_effectPreview(new _ImageView(this))
    , m_effectName(new QLabel(this))
{
    resize(size);
    m_effectName->setAlignment(Qt::AlignCenter);
    m_effectName->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = m_effectName->font();
    font.setPointSize(12);
    m_effectName->setFont(font);
    QPalette palette = m_effectName->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    m_effectName->setPalette(palette);
    layoutChildren();
}

void _EffectView::layoutChildren()
{
    const int w = width(), h = height();
    m_effectPreview->setGeometry(5, 5, w - 10, h - 20);
    m_effectName->setGeometry(0, h - 16, w, 15);
}

void _EffectView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void _EffectView::updateCheckMark()
{
    m_effectName->setText(m_enable && m_state ? kCheckMark : QStringLiteral(" "));
}

void _EffectView::setState(bool state)
{
    m_state = state;
    updateCheckMark();
    update();
}

void _EffectView::setEnable(bool enable)
{
    m_enable = enable;
    updateCheckMark();
    update();
}

void _EffectView::setImage(const QImage &image)
{
    if (!image.isNull())
        m_effectPreview->setImage(image);
}

void _EffectView::setName(const QString &name)
{
    m_effectName->setText(name.isNull() ? QString(QLatin1String("")) : name);
}

void _EffectView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_enable && m_host)
        m_host->effectViewStateDidChanged(this);
}

void _EffectView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_enable && m_state) {
        painter.fillRect(QRectF(rect()).adjusted(2, 2, -2, -2), QColor(211, 211, 211));
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 3));
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    } else {
        QPen pen(Qt::gray, 1);
        pen.setDashPattern({2, 2});
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

// ---- KWEffectsView ----

KWEffectsView::KWEffectsView(const QSize &size, QWidget *parent)
    : QWidget(parent)
    , m_docView(new QWidget(this))
    , m_slide(new QPropertyAnimation(m_docView, "pos", this))
{
    resize(size);
    m_docView->setGeometry(0, 1, size.width(), size.height() - 2);
}

QList<_EffectView *> KWEffectsView::effectViews() const
{
    return m_docView->findChildren<_EffectView *>(QString(), Qt::FindDirectChildrenOnly);
}

void KWEffectsView::awakeFromNib()
{
    createEffectViews();
    QTimer::singleShot(0, this, &KWEffectsView::updatePageLabelValue);
}

void KWEffectsView::createEffectViews()
{
    if (m_isCreatedEffectIconView || !m_delegate)
        return;
    const int n = std::max(0, m_delegate->countOfEffectPreview());
    m_docView->setGeometry(kRowInset, m_docView->y() + 2, std::max(0, n * kIconPitch - 11),
                           m_docView->height() - 4);
    for (int i = 0; i < n; ++i) {
        auto *icon = new _EffectView(QSize(kIconWidth, m_docView->height()), m_docView);
        icon->move(i * kIconPitch, 0);
        icon->setImage(m_delegate->effectImageAtIndex(i));
        icon->setName(m_delegate->effectNameAtIndex(i));
        icon->setHost(this);
        icon->setTag(i);
        icon->setState(i == m_indexOfSelectedEffect);
        icon->setEnable(isEnabled());
        icon->show();
    }
    m_isCreatedEffectIconView = true;
}

void KWEffectsView::reload()
{
    const QList<_EffectView *> icons = effectViews();
    if (icons.isEmpty() || !m_delegate) {
        createEffectViews();
        return;
    }
    int c = 0;
    for (_EffectView *icon : icons) {
        icon->setGeometry(c * kIconPitch, 0, kIconWidth, m_docView->height());
        icon->setImage(m_delegate->effectImageAtIndex(c));
        icon->setName(m_delegate->effectNameAtIndex(c));
        icon->setHost(this);
        icon->setTag(c);
        icon->setEnable(isEnabled());
        icon->setState(c == m_indexOfSelectedEffect);
        ++c;
    }
}

void KWEffectsView::setIndexOfSelectedEffect(int index)
{
    for (_EffectView *icon : effectViews())
        icon->setState(icon->tag() == index);
    m_indexOfSelectedEffect = index;
}

void KWEffectsView::effectViewStateDidChanged(_EffectView *sender)
{
    if (!isEnabled())
        return;
    for (_EffectView *icon : effectViews())
        icon->setState(icon == sender);
    const int index = sender->tag();
    if (index != m_indexOfSelectedEffect) {
        m_indexOfSelectedEffect = index;
        if (m_delegate)
            m_delegate->effectSelectedAtIndex(index);
    }
}

int KWEffectsView::countOfPages() const
{
    if (width() <= 0)
        return 0;
    return static_cast<int>(std::ceil(double(m_docView->width()) / width()));
}

void KWEffectsView::nextPage()
{
    if (!isEnabled() || m_selectedPage + 1 >= countOfPages())
        return;
    scrollDocViewToPage(m_selectedPage + 1);
    updatePageLabelValue();
}

void KWEffectsView::previousPage()
{
    if (!isEnabled() || m_selectedPage <= 0)
        return;
    scrollDocViewToPage(m_selectedPage - 1);
    updatePageLabelValue();
}

void KWEffectsView::scrollDocViewToPage(int page)
{
    // The page is the slide's target: a second click during a slide goes on from there.
    m_selectedPage = page;
    const QPoint target(kRowInset - page * width(), m_docView->y());
    m_slide->stop();
    const int duration = KWScaledAnimationDuration(kSlideMs);
    if (duration <= 0) {
        m_docView->move(target);
        return;
    }
    m_slide->setDuration(duration);
    m_slide->setStartValue(m_docView->pos());
    m_slide->setEndValue(target);
    m_slide->start();
}

void KWEffectsView::updatePageLabelValue()
{
    if (!m_pageLabel)
        return;
    const int pages = countOfPages();
    m_pageLabel->setText(tr("%1 of %2").arg(m_selectedPage + 1).arg(pages));
    m_pageLabel->setVisible(pages >= 2);
}

void KWEffectsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        for (_EffectView *icon : effectViews())
            icon->setEnable(isEnabled());
        update();
    }
}

void KWEffectsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::gray);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
