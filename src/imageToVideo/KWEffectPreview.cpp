/*
 * Shows transitions as a row of small looping previews that is moved sideways behind a window one
 * page wide. Filters and demo photos are handed to the cells, and startPreview() then runs the
 * page check, which starts the visible cells and sets the arrows. Arrow clicks and drags both end
 * in moveContentAnimated(), with a delayed page check to follow. The content widget owns the cells
 * and the slide animation, so replacing or removing it ends them all, while the arrows and the
 * demo photos outlive it.
 */
#include "imageToVideo/KWEffectPreview.h"

#include "Utilities/KWLog.h"
#include "imageToVideo/KWSlideshowImages.h"
#include "imageToVideo/ZQCustomTransitionFilters.h"
#include "imageToVideo/ZQEffectManager.h"
#include "imageToVideo/ZQFilter.h"
#include "mainwindow/KWAnimation.h"
#include "platform/KWImageStore.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kCellX = 6;
constexpr int kCheckSize = 20;

} // namespace

// ---- _EffectPreview ----

_EffectPreview::_EffectPreview(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    // Presses and drags belong to the strip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(kFrameIntervalMs);
    // update() is overloaded, so the version without arguments has to be picked out for the
    // connection.
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void _EffectPreview::setSourceImage(const QImage &image)
{
    m_sourceImage = ZQFilterImage(image);
    update();
}

void _EffectPreview::setTargetImage(const QImage &image)
{
    m_targetImage = ZQFilterImage(image);
    update();
}

void _EffectPreview::startPreview()
{
    if (!m_transition || m_sourceImage.isNull() || m_targetImage.isNull())
        return;
    // Starting again rewinds the clock, so the cells started by one page check run in step from
    // the beginning.
    m_base.start();
    m_timer->start();
}

void _EffectPreview::stopPreview()
{
    // Ends the regular repaints only. The clock keeps counting, so a repaint for another reason
    // shows the picture for that later time.
    m_timer->stop();
}

bool _EffectPreview::isRunning() const
{
    return m_timer->isActive();
}

QImage _EffectPreview::imageAtTime(double t) const
{
    if (!m_transition || m_sourceImage.isNull() || m_targetImage.isNull())
        return QImage();
    // One cycle is 2 units of t, 5 s at the rate of 0.4. The second half swaps the two photos and
    // runs the filter's time from 0 to 1 again, rather than running it backwards. After 3.125 s t
    // is 1.25: the photos are swapped and f is 0.25.
    const double cycle = std::fmod(std::max(t, 0.0), 2.0);
    const bool forward = cycle < 1.0;
    const double f = std::fmod(std::max(t, 0.0), 1.0);
    // The filter is shared with whoever supplied it, so drawing a frame changes the inputs they
    // see, although this method is const.
    m_transition->setValue(kZQInputImageKey, forward ? m_sourceImage : m_targetImage);
    m_transition->setValue(kZQInputTargetImageKey, forward ? m_targetImage : m_sourceImage);
    // Eases in and out: f = 0.25 gives about 0.146, 0.5 gives 0.5 and 0.75 gives about 0.854.
    m_transition->setValue(kZQInputTimeKey, (1 - std::cos(std::numbers::pi * f)) / 2);
    return m_transition->outputImage();
}

void _EffectPreview::paintEvent(QPaintEvent *)
{
    // Before the first startPreview() the clock is invalid, and the cell shows the still picture
    // for time 0.
    const double t = m_base.isValid() ? double(m_base.elapsed()) / 1000.0 * kTimeRate : 0.0;
    const QImage picture = imageAtTime(t);
    if (picture.isNull())
        return;
    // Anchored at the bottom-left corner, at the picture's own size.
    QPainter painter(this);
    painter.drawImage(QPointF(0, height() - picture.height()), picture);
}

// ---- _EffectPreviewWrapper ----

_EffectPreviewWrapper::_EffectPreviewWrapper(QWidget *parent)
    : QWidget(parent)
    , m_effectView(new _EffectPreview(this))
    , m_checkButton(new QCheckBox(this))
{
    resize(kWidth, kHeight);
    m_effectView->setGeometry(0, 0, kWidth, kPictureHeight);
    // A 20-point row at the bottom; the box itself centred in it (Qt draws the indicator at the
    // left of the widget, so the widget is as wide as the indicator).
    const int boxWidth = std::min(kCheckSize, m_checkButton->sizeHint().width());
    m_checkButton->setGeometry((kWidth - boxWidth) / 2, kHeight - kCheckSize, boxWidth, kCheckSize);
    // clicked comes from the user's action and not from setChecked(), so setState() can fill in
    // the ticks without a report to the delegate.
    connect(m_checkButton, &QCheckBox::clicked, this, &_EffectPreviewWrapper::onCheckButtonStateChanged);
}

void _EffectPreviewWrapper::onCheckButtonStateChanged()
{
    if (m_host)
        m_host->onEffectsSelectChanged(this);
}

void _EffectPreviewWrapper::setPreviewFilter(const std::shared_ptr<ZQFilter> &filter)
{
    m_effectView->setTransition(filter);
}

void _EffectPreviewWrapper::setDemoSourceImageTargetImage(const QImage &source, const QImage &target)
{
    m_effectView->setSourceImage(source);
    m_effectView->setTargetImage(target);
}

bool _EffectPreviewWrapper::state() const
{
    return m_checkButton->isChecked();
}

void _EffectPreviewWrapper::setState(bool on)
{
    m_checkButton->setChecked(on);
}

// ---- KWEffectPreview ----

KWEffectPreview::KWEffectPreview(const QPoint &origin, QWidget *parent)
    : QWidget(parent)
    , m_backgroundView(new QLabel(this))
{
    // The images must be registered before the background is looked up by name.
    KWRegisterSlideshowImages();
    QImage background = KWImageStore::shared().imageNamed(QLatin1String(kP2VThumbnail));
    if (background.isNull()) {
        KWLog("can not find source named P2VThumbnail.png");
        // The strip takes its size from the background, so the substitute needs real dimensions
        // for the cells and the page arithmetic to work.
        background = QImage(kP2VThumbnailWidth, kP2VThumbnailHeight, QImage::Format_ARGB32_Premultiplied);
        background.fill(Qt::darkGray);
    }
    setGeometry(QRect(origin, background.size()));
    auto *label = static_cast<QLabel *>(m_backgroundView);
    label->setPixmap(QPixmap::fromImage(background));
    label->setGeometry(rect());
}

QList<_EffectPreviewWrapper *> KWEffectPreview::cells() const
{
    if (!m_contentView)
        return {};
    // Direct children come in creation order, which is the filters' order, and
    // onEffectsSelectChanged() reports indexes into this list as positions. Calling raise() or
    // lower() on a cell would change that order.
    return m_contentView->findChildren<_EffectPreviewWrapper *>(QString(), Qt::FindDirectChildrenOnly);
}

void KWEffectPreview::configureFilter(const std::shared_ptr<ZQFilter> &filter, int index, const QImage &shading)
{
    // A null filter still gets its cell, which keeps the later positions right, but startPreview()
    // does nothing there.
    if (!filter)
        return;
    ZQEffectManager::configureTransitionFilter(
        *filter, index, QRectF(0, 0, _EffectPreviewWrapper::kWidth, _EffectPreviewWrapper::kPictureHeight), shading);
    if (index == kZQEffectMod)
        KWLog("mod filter:%@", filter->name());
}

void KWEffectPreview::setPrevieFiltersWithSelectedFilterIndex(const QList<std::shared_ptr<ZQFilter>> &filters,
                                                             const QList<int> &ticked)
{
    if (m_contentView) {
        for (_EffectPreviewWrapper *cell : cells())
            cell->stopPreview();
        // Takes the old cells and the old slide animation with it, as both are its children.
        delete m_contentView;
    }
    const int n = int(filters.size());
    // Rounded up to whole pages: 12 filters give (12 + 4) / 5 = 3 pages and a content width of 3 *
    // 5 * 104 = 1560.
    const int pages = (n + kCellsPerPage - 1) / kCellsPerPage;
    m_contentView = new QWidget(this);
    m_contentView->setGeometry(0, 0, pages * kCellsPerPage * kCellPitch, height());
    m_slide = new QPropertyAnimation(m_contentView, "pos", m_contentView);

    QImage source, target;
    if (m_demoImages.size() >= 2) {
        source = m_demoImages.first();
        target = m_demoImages.last();
    }
    // Prepared once here and shared by all the filters in the loop.
    const QImage shading = ZQFilterImage(ZQEffectManager::shadingImage());
    for (int i = 0; i < n; ++i) {
        auto *cell = new _EffectPreviewWrapper(m_contentView);
        cell->move(kCellX + kCellPitch * i, height() - _EffectPreviewWrapper::kHeight);
        configureFilter(filters.at(i), i, shading);
        cell->setHost(this);
        cell->setFilterIndex(i);
        cell->setPreviewFilter(filters.at(i));
        cell->setDemoSourceImageTargetImage(source, target);
        cell->setState(ticked.contains(i));
    }
    // A child added to a parent that is already visible stays hidden until it is shown. The new
    // cells do not animate until the next page check.
    m_contentView->show();
    createLeftAndRightControl();
}

void KWEffectPreview::createLeftAndRightControl()
{
    // The arrows are made once and kept when the cells are rebuilt; the page check decides whether
    // they are visible.
    if (!m_leftButton) {
        auto makeButton = [this](int tag, const char *image, int x) {
            auto *button = new QToolButton(this);
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
            const QImage picture = KWImageStore::shared().imageNamed(QLatin1String(image));
            button->setIcon(QIcon(QPixmap::fromImage(picture)));
            button->setIconSize(QSize(kArrowWidth, height()));
            button->setGeometry(x, 0, kArrowWidth, height());
            button->setProperty("tag", tag);
            connect(button, &QToolButton::clicked, this, [this, tag] { switchEffectPreviewPage(tag == kRightTag); });
            return button;
        };
        m_leftButton = makeButton(kLeftTag, kP2VEffectLeft, 0);
        m_rightButton = makeButton(kRightTag, kP2VEffectRight, width() - kArrowWidth);
    }
    // A newly created content view lies above its older siblings, so the arrows must be brought
    // back to the front after each rebuild.
    m_leftButton->raise();
    m_rightButton->raise();
}

void KWEffectPreview::setDemoImages(const QList<QImage> &images)
{
    // Kept for cells built later; the cells that exist now are updated below.
    m_demoImages = images;
    QImage source, target;
    if (images.size() >= 2) {
        source = images.first();
        target = images.last();
    }
    for (_EffectPreviewWrapper *cell : cells())
        cell->setDemoSourceImageTargetImage(source, target);
}

void KWEffectPreview::startPreview()
{
    checkAnimatedByPosition();
}

void KWEffectPreview::stopPreview()
{
    for (_EffectPreviewWrapper *cell : cells())
        cell->stopPreview();
    delete m_contentView;
    m_contentView = nullptr;
    // The slide was deleted along with its parent, and isSliding() tests this pointer. New cells
    // are needed before startPreview() can show anything again.
    m_slide = nullptr;
}

void KWEffectPreview::onEffectsSelectChanged(_EffectPreviewWrapper *)
{
    if (!m_delegate)
        return;
    QList<int> positions;
    const QList<_EffectPreviewWrapper *> all = cells();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i)->state())
            positions.append(i);
    }
    // This runs inside the tick box's clicked signal, so the cells must still exist when the
    // delegate returns.
    m_delegate->onEffectsSelectionChanged(positions);
}

bool KWEffectPreview::hasPageAtDirection(int tag) const
{
    if (!m_contentView || width() <= 0)
        return false;
    // Uses the present position, not the end of a slide, so the answer fits once the content has
    // come to rest. With a width of 520, x = -520 is page 1; content 1560 wide ends at page 2, so
    // both directions have a page.
    const long page = std::lround(std::abs(double(m_contentView->x())) / width());
    if (tag == kLeftTag)
        return page > 0;
    if (tag == kRightTag)
        return page < std::lround(double(m_contentView->width()) / width()) - 1;
    return false;
}

void KWEffectPreview::checkAnimatedByPosition()
{
    if (m_contentView) {
        // The window in the content's own coordinates, where the cells' geometry is measured. At x
        // = -520 with a width of 520 it starts at 520: cell 5, centred near 574, runs, and cell 4,
        // centred near 470, stops.
        const QRect visible(std::abs(m_contentView->x()), m_contentView->y(), width(), height());
        for (_EffectPreviewWrapper *cell : cells()) {
            if (visible.contains(cell->geometry().center()))
                cell->startPreview();
            else
                cell->stopPreview();
        }
    }
    if (m_leftButton)
        m_leftButton->setHidden(!hasPageAtDirection(kLeftTag));
    if (m_rightButton)
        m_rightButton->setHidden(!hasPageAtDirection(kRightTag));
}

int KWEffectPreview::contentTargetX() const
{
    if (!m_contentView)
        return 0;
    // Counting from the slide's end lets quick clicks add up: a second click during the slide from
    // 0 to -520 aims for -1040.
    if (isSliding())
        return m_slide->endValue().toPoint().x();
    return m_contentView->x();
}

bool KWEffectPreview::isSliding() const
{
    return m_slide && m_slide->state() == QAbstractAnimation::Running;
}

void KWEffectPreview::switchEffectPreviewPage(bool right)
{
    if (!m_contentView || width() <= 0)
        return;
    const double w = width();
    double p = contentTargetX() / w;
    p += right ? -1 : 1;
    double x = std::min(0.0, p * w);
    // The furthest position, with the last page filling the window: 520 - 1560 = -1040. On that
    // page a further turn to the right goes nowhere.
    const double last = w - m_contentView->width();
    if (x < last)
        x = last;
    // The check runs later from the event loop, so it finds the content already moved even when
    // the time scale makes the slide immediate.
    scheduleCheck();
    moveContentAnimated(int(std::lround(x)));
}

void KWEffectPreview::moveContentAnimated(int x)
{
    if (!m_contentView)
        return;
    const QPoint target(x, m_contentView->y());
    // Stopping leaves the content where it is, so a new slide goes on from there. Without it, a
    // running slide would also undo the direct move below.
    m_slide->stop();
    const int duration = KWScaledAnimationDuration(kSlideMs);
    if (duration <= 0) {
        m_contentView->move(target);
        return;
    }
    m_slide->setDuration(duration);
    m_slide->setStartValue(m_contentView->pos());
    m_slide->setEndValue(target);
    m_slide->start();
}

void KWEffectPreview::scheduleCheck()
{
    QTimer::singleShot(KWScaledAnimationDuration(kCheckDelayMs), this, &KWEffectPreview::checkAnimatedByPosition);
}

void KWEffectPreview::mousePressEvent(QMouseEvent *event)
{
    m_dragStart = event->position().toPoint();
    m_dragRemainder = 0;
    event->accept();
}

void KWEffectPreview::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_contentView)
        return;
    const QPoint point = event->position().toPoint();
    const int distance = point.x() - m_dragStart.x();
    // The slide would otherwise keep setting the position against the pointer.
    if (isSliding())
        m_slide->stop();
    // Half the pointer's way; the fraction left over is kept for the next step.
    const double step = distance / 2.0 + m_dragRemainder;
    // Truncates towards zero, which treats both directions alike: two moves of 1 to the left give
    // -0.5, kept as remainder, then -1.
    const int whole = int(step);
    m_dragRemainder = step - whole;
    m_contentView->move(m_contentView->x() + whole, m_contentView->y());
    m_dragStart = point;
    if (distance != 0)
        m_direction = distance < 0 ? -1 : 1;
}

void KWEffectPreview::mouseReleaseEvent(QMouseEvent *)
{
    // A press and release without sideways movement leaves the direction at 0, and the content is
    // not moved.
    if (m_contentView && m_direction != 0 && width() > 0) {
        const double w = width();
        const double contentX = m_contentView->x();
        double x;
        if (m_direction == -1) {
            // The last direction decides, not the distance. At a width of 520, x = -60 dragged
            // left goes on to -520, while x = -460 dragged right goes back to 0. Beyond the last
            // page the limit applies: -1100 gives -1560, raised to -1040.
            x = std::floor(contentX / w) * w;
            const double last = w - m_contentView->width();
            if (x < last)
                x = last;
        } else {
            x = std::min(0.0, std::ceil(contentX / w) * w);
        }
        moveContentAnimated(int(std::lround(x)));
        scheduleCheck();
    }
    m_direction = 0;
}
