/*
 * Draws a progress bar from images, for a fraction kept between 0 and 1. The setters store their
 * value and ask for a repaint, and the painting derives everything else from the stored fraction:
 * the filled rectangle first, then the percentage text and its box, which hangs on the filled
 * part's right end. A custom image replaces the default one as long as it is not null.
 */
#include "youtube/ZQProgressBar.h"

#include "platform/KWImageStore.h"
#include "youtube/KWYoutubeWindowImages.h"

#include <QtGui/QFont>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kNoticeThreshold = 0.08;
constexpr double kNoticeWidth = 30;
constexpr double kNoticeHeight = 10;
constexpr double kNoticeY = 3;
constexpr int kCapWidth = 7;

// Draws an image in nine parts: the corners as they are, the edges and the centre stretched.
void drawNinePart(QPainter &p, const QImage &image, const QRectF &target)
{
    // At progress 0 the target has no width, so nothing is drawn.
    if (image.isNull() || target.width() <= 0 || target.height() <= 0)
        return;
    // The corner size leaves at least two image columns to stretch and never exceeds half the
    // target's width, so the corners of a short fill do not overlap. A 20 x 12 image in a 100 x 12
    // target gives min(9, 50, 6) = 6: columns of 6, 8 and 6, and a middle row of height 0, which
    // the loop skips.
    const double cap = std::min({double(image.width()) / 2 - 1, target.width() / 2, double(image.height()) / 2});
    if (cap <= 0) {
        p.drawImage(target, image);
        return;
    }
    const double w = image.width(), h = image.height();
    const double xs[] = {0, cap, w - cap, w};
    const double ys[] = {0, cap, h - cap, h};
    const double txs[] = {target.left(), target.left() + cap, target.right() - cap, target.right()};
    const double tys[] = {target.top(), target.top() + cap, target.bottom() - cap, target.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF source(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]);
            const QRectF to(txs[column], tys[row], txs[column + 1] - txs[column], tys[row + 1] - tys[row]);
            if (source.width() > 0 && source.height() > 0 && to.width() > 0 && to.height() > 0)
                p.drawImage(to, image, source);
        }
    }
}

} // namespace

ZQProgressBar::ZQProgressBar(QWidget *parent)
    : QWidget(parent)
{
    // Registered before the first painting, which looks the default images up by name.
    KWRegisterYoutubeWindowImages();
    resize(sizeHint());
}

ZQProgressBar::~ZQProgressBar() = default;

void ZQProgressBar::setFloatValue(float value)
{
    setDoubleValue(value);
}

void ZQProgressBar::setDoubleValue(double value)
{
    m_curProgress = std::clamp(value, 0.0, 1.0);
    update();
}

void ZQProgressBar::setForcegroundImage(const QString &name)
{
    m_forcegroundImage = name;
    // An empty name leaves a null image, which makes paintEvent fall back to the default.
    m_forceImg = name.isEmpty() ? QImage() : KWImageStore::shared().imageNamed(name);
    update();
}

void ZQProgressBar::setBackgroundImage(const QString &name)
{
    m_backgroundImage = name;
    m_backImg = name.isEmpty() ? QImage() : KWImageStore::shared().imageNamed(name);
    update();
}

QRectF ZQProgressBar::innerProgressRect() const
{
    return QRectF(rect()).adjusted(1, 0, -1, 0);
}

QRectF ZQProgressBar::filledRect() const
{
    QRectF inner = innerProgressRect();
    // At 270 wide and progress 0.5 the filled part starts at 1 and is 134 wide, so it ends at 135.
    inner.setWidth(m_curProgress * (width() - 2));
    return inner;
}

QString ZQProgressBar::progressNotice() const
{
    if (m_curProgress <= kNoticeThreshold)
        return QString();
    char text[16];
    // The number is padded to three places, so 0.5 gives " 50%" and the padding is trimmed off.
    std::snprintf(text, sizeof text, "%3.0f%%", m_curProgress * 100);
    return QString::fromLatin1(text).trimmed();
}

QRectF ZQProgressBar::percentNoticeRect() const
{
    // For a filled part ending at 135 the box runs from 105 to 135.
    return QRectF(filledRect().right() - kNoticeWidth, kNoticeY, kNoticeWidth, kNoticeHeight);
}

void ZQProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    KWImageStore &store = KWImageStore::shared();
    const QRectF bounds = rect();
    if (!m_backImg.isNull()) {
        p.drawImage(bounds, m_backImg);
    } else {
        const QImage left = store.imageNamed(QStringLiteral("ZQPBbackgroundPart1.png"));
        const QImage middle = store.imageNamed(QStringLiteral("ZQPBbackgroundPart2.png"));
        const QImage right = store.imageNamed(QStringLiteral("ZQPBbackgroundPart3.png"));
        // In a bar narrower than two caps, each cap gets half the width.
        const double cap = std::min<double>(kCapWidth, bounds.width() / 2);
        p.drawImage(QRectF(0, 0, cap, bounds.height()), left);
        p.drawImage(QRectF(cap, 0, bounds.width() - 2 * cap, bounds.height()), middle);
        p.drawImage(QRectF(bounds.width() - cap, 0, cap, bounds.height()), right);
    }
    const QImage fore = m_forceImg.isNull() ? store.imageNamed(QStringLiteral("ZQPBforceground.png")) : m_forceImg;
    drawNinePart(p, fore, filledRect().adjusted(0, 1, 0, -1));
    const QString notice = progressNotice();
    if (!notice.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        // The box grows by 2 above and below, from 10 to 14 high, to give the text vertical room.
        p.drawText(percentNoticeRect().adjusted(0, -2, 0, 2), Qt::AlignRight | Qt::AlignVCenter, notice);
    }
}
