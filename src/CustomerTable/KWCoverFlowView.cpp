/*
 * Paints a row of pictures with the centre one flat and the others turned and stacked to both
 * sides. setContent stores the entries and their scaled pictures under the same indexes,
 * setCentreIndex moves the middle, and both ask for a repaint. paintEvent then gets each rectangle
 * and angle from placement and writes the centre entry's name below.
 */
#include "CustomerTable/KWCoverFlowView.h"

#include "CustomerTable/KWCellSubviews.h"

#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kNameHeight = 14;
constexpr double kSideAngle = 60;
}

KWCoverFlowView::KWCoverFlowView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KWCoverFlowView::setContent(const QList<QVariantMap> &entries)
{
    m_entries = entries;
    m_images.clear();
    // Pictures are scaled for the height the widget has at this moment, so it should have its size
    // before the content is set.
    const int side = qMax(8, int(height() - kNameHeight - 4));
    for (const QVariantMap &entry : entries) {
        const QImage image = entry.value(QStringLiteral("image")).value<QImage>();
        // A null picture is kept as it is, so both lists stay aligned; it is painted as a grey
        // box.
        m_images << (image.isNull() ? image
                                    : image.scaled(side * 4 / 3, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // An even count takes the left of the two middle entries: 4 entries give index 1, 5 give 2.
    m_centre = entries.isEmpty() ? 0 : int(entries.size() - 1) / 2;
    update();
}

void KWCoverFlowView::setCentreIndex(int index)
{
    if (m_entries.isEmpty())
        return;
    m_centre = qBound(0, index, int(m_entries.size()) - 1);
    update();
}

KWCoverFlowView::Placement KWCoverFlowView::placement(int index) const
{
    const double h = height() - kNameHeight - 4;
    const QImage &image = m_images.value(index);
    const double w = image.isNull() ? h * 4 / 3 : image.width() * (h / qMax(1, image.height()));
    const double cx = width() / 2.0;
    const int offset = index - m_centre;
    if (offset == 0)
        return {QRectF(cx - w / 2, 2, w, h), 0};
    // Side entries step outwards, each a little closer to the previous one.
    const double first = w / 2 + 26;
    const double step = 22;
    // With w 80 the first neighbour's centre lies 66 from the middle and the second's 88; left
    // entries mirror this.
    const double x = cx + (offset > 0 ? 1 : -1) * (first + (std::abs(offset) - 1) * step);
    const double sideWidth = w * 0.8;
    return {QRectF(x - sideWidth / 2, 2 + h * 0.1, sideWidth, h * 0.8), offset > 0 ? -kSideAngle : kSideAngle};
}

void KWCoverFlowView::paintEvent(QPaintEvent *)
{
    if (m_entries.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // The farthest entries first, so nearer ones cover them; the centre last.
    QList<int> order;
    for (int i = 0; i < m_entries.size(); ++i)
        order << i;
    // Entries at equal distance may come in either order; they stand on opposite sides.
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        return std::abs(a - m_centre) > std::abs(b - m_centre);
    });
    for (int index : order) {
        const Placement place = placement(index);
        if (place.rect.right() < 0 || place.rect.left() > width())
            continue;
        const QImage &image = m_images.value(index);
        QTransform turn;
        // The origin goes to the entry's middle, turns about the vertical axis, then moves to the
        // top left corner, so the picture turns around its own middle.
        turn.translate(place.rect.center().x(), place.rect.center().y());
        turn.rotate(place.angle, Qt::YAxis);
        turn.translate(-place.rect.width() / 2, -place.rect.height() / 2);
        painter.save();
        painter.setTransform(turn);
        const QRectF target(0, 0, place.rect.width(), place.rect.height());
        if (image.isNull())
            painter.fillRect(target, QColor(64, 64, 64));
        else
            painter.drawImage(target, image);
        painter.setPen(QColor(255, 255, 255, 120));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));
        // Drops the turn, so the name below is drawn flat.
        painter.restore();
    }
    const Placement centre = placement(m_centre);
    painter.setFont(KWCellSmallFont());
    painter.setPen(QColor(40, 44, 52));
    const QString name = m_entries.value(m_centre).value(QStringLiteral("name")).toString();
    const QRectF nameBox(0, centre.rect.bottom() + 2, width(), kNameHeight);
    painter.drawText(nameBox, Qt::AlignHCenter | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(name, Qt::ElideMiddle, width() - 8));
}
