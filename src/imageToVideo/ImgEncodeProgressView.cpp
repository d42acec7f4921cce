/*
 * Paints a stack of photo cards and a movie icon, and animates a copy of the top card from one to
 * the other. The constructor registers the icon picture, then sets up the fixed geometry, the
 * flight path, the animation and the pause timer. imageBeginEncoding() takes in photos and
 * launches flights; the animation's ticks move the copy and repaint, its end hands the copy to the
 * movie's screen and starts the pause, and the timer's end allows the next flight. Positions are
 * kept with y growing upwards and are flipped by toArea() when painting.
 */
#include "imageToVideo/ImgEncodeProgressView.h"

#include "Utilities/Utilities.h"
#include "mainwindow/KWAnimation.h"
#include "platform/KWImageStore.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

#include <cmath>

namespace {

constexpr int kFlightMs = 1000;
constexpr int kPauseMs = 500;
constexpr int kThumbnailSide = 120;
constexpr double kBorder = 4;
const QString kMovieImageName = QStringLiteral("movie.png");
const QRectF kStackFrame(0, 5, 160, 160);
constexpr QSizeF kScreenSize(125, 97);
constexpr QPointF kScreenOffset(22, 50);

// The movie icon: a dark film frame with sprocket holes around a screen whose lower-left corner
// sits at (22, 50) from the icon's lower left, 125 x 97.
QImage drawMovieIcon()
{
    const QSize size(170, 170);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(6, 10, 158, 150);
    p.setPen(QPen(QColor(30, 30, 34), 2));
    p.setBrush(QColor(58, 60, 66));
    p.drawRoundedRect(body, 12, 12);
    // Sprocket holes along the top and bottom bands.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 235));
    // x runs 16, 34 and so on to 142, giving eight holes; the next one, at 160, would reach past
    // the body's right edge at 164.
    for (double x = 16; x < 154; x += 18) {
        p.drawRoundedRect(QRectF(x, 14, 10, 7), 2, 2);
        p.drawRoundedRect(QRectF(x, 150, 10, 7), 2, 2);
    }
    // The screen: top-left coordinates of the 125 x 97 area 50 above the bottom.
    const QRectF screen(kScreenOffset.x(), size.height() - kScreenOffset.y() - kScreenSize.height(),
                        kScreenSize.width(), kScreenSize.height());
    p.setBrush(QColor(12, 14, 18));
    // The dark area is 2 larger on each side than the 125 x 97 screen, so a landed photo keeps a
    // dark rim even where it fills the screen.
    p.drawRect(screen.adjusted(-2, -2, 2, 2));
    // A play mark under the screen.
    p.setBrush(QColor(230, 230, 235));
    const QPointF c(size.width() / 2.0, size.height() - 32);
    p.drawPolygon(QPolygonF({c + QPointF(-8, -9), c + QPointF(-8, 9), c + QPointF(10, 0)}));
    return image;
}

void registerImages()
{
    // The initialiser of the static runs once per process, so further views do not register the
    // picture again.
    static const bool registered = [] {
        KWImageStore::shared().registerImage(kMovieImageName, drawMovieIcon);
        return true;
    }();
    (void)registered;
}

// The image fitted into size with its proportions kept.
QSizeF fittedSize(const QSizeF &image, const QSizeF &box)
{
    if (image.isEmpty())
        return QSizeF();
    // This enlarges as well as shrinks: 120 x 80 in the 125 x 97 screen takes the smaller factor,
    // 125 / 120, and becomes 125 x 83.3.
    return image.scaled(box, Qt::KeepAspectRatio);
}

} // namespace

ImgEncodeProgressView::ImgEncodeProgressView(QWidget *parent)
    : QWidget(parent)
{
    // Must come before makeReady(), which fetches the movie icon by its registered name.
    registerImages();
    setFixedSize(int(kAreaWidth * 0.8), int(kAreaHeight * 0.8));
    makeReady();
}

QRectF ImgEncodeProgressView::iconRect()
{
    // Tied to createStackImage(): its cards lie 20 inside the 160 x 160 picture and have a white
    // edge 5 wide, so this frame matches the grey inside of an unturned card.
    return kStackFrame.adjusted(25, 25, -25, -25);
}

QImage ImgEncodeProgressView::createStackImage(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(20, 20, -20, -20);
    for (int card = 0; card < 3; ++card) {
        // 0 to 0.3499 radians, about 20 degrees at most. A 120 x 120 card turned that far reaches
        // about 77 from its centre, so the margin of 20 keeps it inside a 160 x 160 picture.
        const double angle = (QRandomGenerator::global()->generate() % 3500) / 10000.0;
        p.save();
        p.translate(r.center());
        p.rotate(angle * 180 / M_PI);
        p.translate(-r.center());
        QPainterPath ring;
        // With odd-even filling the area inside both rectangles stays empty, which leaves a frame
        // 5 wide.
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRect(r);
        ring.addRect(r.adjusted(5, 5, -5, -5));
        p.setPen(QPen(QColor(0, 0, 0, 60), 1));
        p.fillPath(ring, Qt::white);
        p.fillRect(r.adjusted(5, 5, -5, -5), QColor(211, 211, 211));
        p.drawRect(r);
        p.restore();
    }
    return image;
}

void ImgEncodeProgressView::makeReady()
{
    if (m_stackImage.isNull())
        m_stackImage = createStackImage(kStackFrame.size().toSize());
    if (m_movieIcon.isNull()) {
        m_movieIcon = KWImageStore::shared().imageNamed(kMovieImageName);
        // The 170 x 170 icon gets its lower left at (250, -8), which puts the screen at (272, 42).
        m_movieIconFrame = QRectF(kAreaWidth - m_movieIcon.width(), -8, m_movieIcon.width(), m_movieIcon.height());
        m_tbRect = QRectF(m_movieIconFrame.left() + kScreenOffset.x(), m_movieIconFrame.top() + kScreenOffset.y(),
                          kScreenSize.width(), kScreenSize.height());
    }
    const QRectF icon = iconRect();
    m_start_point = QPointF(icon.center().x() + 5, icon.center().y());
    m_end_point = QPointF(m_movieIconFrame.center().x(), m_start_point.y());
    if (m_aniamtePath.isEmpty()) {
        m_aniamtePath.moveTo(m_start_point);
        // The flight goes from (85, 85) to (335, 85), so dx is 250 and the control points are
        // (160, 85) and (210, 175). As y grows upwards, the second one pulls the curve into an arc
        // above both ends.
        const double dx = m_end_point.x() - m_start_point.x();
        m_aniamtePath.cubicTo(QPointF(m_start_point.x() + 0.3 * dx, m_start_point.y()),
                              QPointF(m_start_point.x() + 0.5 * dx, kAreaHeight), m_end_point);
    }
    if (!m_flight) {
        m_flight = new QVariantAnimation(this);
        m_flight->setStartValue(0.0);
        m_flight->setEndValue(1.0);
        m_flight->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_flight, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            const double t = value.toDouble();
            m_flyingPosition = m_aniamtePath.pointAtPercent(t);
            m_flyingAngle = m_aniamtePath.angleAtPercent(t);
            update();
        });
        connect(m_flight, &QVariantAnimation::finished, this, &ImgEncodeProgressView::animationDidStop);
        m_pause = new QTimer(this);
        m_pause->setSingleShot(true);
        connect(m_pause, &QTimer::timeout, this, &ImgEncodeProgressView::delay_enable_animation);
    }
    m_aniamtionStoped = true;
}

void ImgEncodeProgressView::loadPhoto(const QString &path)
{
    m_currentPath = path;
    m_currentImage = ThumbnailOfImage(path, kThumbnailSide, kThumbnailSide);
    update();
}

bool ImgEncodeProgressView::imageBeginEncoding(const QString &path)
{
    if (path.isEmpty())
        return false;
    // With no picture on the top card there is nothing to fly, so the first photo is just shown.
    // The same happens after a photo whose thumbnail came back null.
    if (m_currentImage.isNull()) {
        loadPhoto(path);
        return false;
    }
    // A photo offered during a flight or the pause is dropped, not queued, and the top card stays
    // as it was.
    if (!m_aniamtionStoped)
        return false;
    // Taken before loadPhoto() replaces the top card: the photo that flies is the previous one,
    // while the new one already shows on the stack.
    m_flyingImage = m_currentImage;
    m_flying = true;
    m_flyingPosition = m_start_point;
    m_flyingAngle = 0;
    loadPhoto(path);
    m_aniamtionStoped = false;
    // Keeps the duration at 1 ms or more when the time scale brings it down to 0.
    m_flight->setDuration(std::max(1, KWScaledAnimationDuration(kFlightMs)));
    m_flight->start();
    return true;
}

void ImgEncodeProgressView::animationDidStop()
{
    m_flying = false;
    m_thumbnail = m_flyingImage;
    const QSizeF fitted = fittedSize(QSizeF(m_thumbnail.size()), kScreenSize);
    // Centres the photo in the screen: 125 x 83.3 lands at (272, 48.8).
    m_thumbnailFrame = QRectF(m_tbRect.center().x() - fitted.width() / 2, m_tbRect.center().y() - fitted.height() / 2,
                              fitted.width(), fitted.height());
    update();
    // m_aniamtionStoped stays false until this timer fires, so the landed picture is seen for a
    // while before another flight.
    m_pause->start(KWScaledAnimationDuration(kPauseMs));
}

void ImgEncodeProgressView::delay_enable_animation()
{
    m_aniamtionStoped = true;
}

QRectF ImgEncodeProgressView::toArea(const QRectF &rect) const
{
    // The lower edge becomes the upper one, hence the height is subtracted too: the stack frame's
    // top is 175 - 5 - 160 = 10.
    return QRectF(rect.left(), kAreaHeight - rect.top() - rect.height(), rect.width(), rect.height());
}

QPointF ImgEncodeProgressView::toArea(const QPointF &point) const
{
    return QPointF(point.x(), kAreaHeight - point.y());
}

void ImgEncodeProgressView::drawPhotoCard(QPainter &painter, const QImage &image, const QRectF &frame) const
{
    // Shadow, black card, the photo fitted, a white border.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawRect(frame.adjusted(-2, -1, 2, 3));
    painter.setBrush(Qt::black);
    painter.drawRect(frame);
    if (!image.isNull()) {
        const QSizeF fitted = fittedSize(QSizeF(image.size()), frame.size());
        const QRectF target(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.drawImage(target, image);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, kBorder, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // The pen is centred on its outline, so moving in by half its width keeps the whole border
    // inside the frame, over the photo's edge.
    painter.drawRect(frame.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
}

void ImgEncodeProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(width() / kAreaWidth, height() / kAreaHeight);

    // Painted from back to front: the landed photo must follow the icon, whose screen is opaque,
    // and the flying copy comes last to pass over everything.
    painter.drawImage(toArea(kStackFrame), m_stackImage);
    drawPhotoCard(painter, m_currentImage, toArea(iconRect()));
    painter.drawImage(toArea(m_movieIconFrame), m_movieIcon);
    if (!m_thumbnail.isNull())
        painter.drawImage(toArea(m_thumbnailFrame), m_thumbnail);
    if (m_flying) {
        // The copy keeps the top card's size and turns with the path.
        const QSizeF size = iconRect().size();
        painter.save();
        painter.translate(toArea(m_flyingPosition));
        painter.rotate(-m_flyingAngle);
        drawPhotoCard(painter, m_flyingImage, QRectF(QPointF(-size.width() / 2, -size.height() / 2), size));
        painter.restore();
    }
}
