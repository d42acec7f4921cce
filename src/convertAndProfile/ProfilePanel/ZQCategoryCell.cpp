/*
 * Paints the rows of a category list straight from model data: the display role gives the title,
 * the decoration role an image, and kZQGroupRowRole sends a row to the group bar painter instead.
 * paint() works from left to right, moving the text's left edge past the image if there is one,
 * and then fits the title into what the arrow column leaves. drawnImageSize() serves both painting
 * and size hints, so the two agree on the image's width.
 */
#include "convertAndProfile/ProfilePanel/ZQCategoryCell.h"

#include "convertAndProfile/ProfilePanel/ZQGroupRowTableView.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {
const QColor kSelectedFill = QColor::fromRgbF(0.2196, 0.4588, 0.8431);
}

ZQCategoryCell::ZQCategoryCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QSize ZQCategoryCell::drawnImageSize(const QSize &imageSize)
{
    return imageSize == QSize(20, 20) ? imageSize : QSize(24, 24);
}

void ZQCategoryCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect rect = option.rect;
    const QString title = index.data(Qt::DisplayRole).toString();
    if (index.data(kZQGroupRowRole).toBool()) {
        ZQGroupRowTableView::drawGroupRow(*painter, rect, title);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(rect, selected ? kSelectedFill : QColor(Qt::white));

    int textLeft = rect.left() + kImageInset;
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    if (!image.isNull()) {
        const QSize size = drawnImageSize(image.size());
        // Centers the image vertically: in a rect 32 high, a 24-point image starts (32 - 24) / 2 =
        // 4 below the top.
        const QRect target(rect.left() + kImageInset, rect.top() + (rect.height() - size.height()) / 2, size.width(),
                           size.height());
        painter->drawImage(target, image);
        // QRect::right() is the last column inside the rect, hence the + 1. A 24-wide image gives
        // left + 3 + 24 + 3 = left + 30; without an image textLeft stays at left + 3.
        textLeft = target.right() + 1 + kImageInset;
    }

    // The arrow: a triangle in the right-hand column, inset 10 at top and bottom, narrowed by 8.
    const QRectF column(rect.right() + 1 - kArrowColumnWidth, rect.top() + 10, kArrowColumnWidth,
                        rect.height() - 20);
    const QRectF arrow = column.adjusted(4, 0, -4, 0);
    QPainterPath path;
    path.moveTo(arrow.left(), arrow.top());
    path.lineTo(arrow.right(), arrow.center().y());
    path.lineTo(arrow.left(), arrow.bottom());
    path.closeSubpath();
    painter->fillPath(path, selected ? QColor(Qt::white) : QColor(Qt::darkGray));

    // Starts one more inset to the right and ends 2 points before the arrow column, so a long
    // title is elided before it reaches the triangle.
    const QRect textRect(textLeft + kImageInset, rect.top(), int(column.left()) - textLeft - kImageInset - 2,
                         rect.height() - 1);
    painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    painter->setFont(option.font);
    const QString shown = option.fontMetrics.elidedText(title, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter->restore();
}

QSize ZQCategoryCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Only the width grows. ZQGroupRowTableView sets its row heights itself, so the height
    // returned here doesn't decide them.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    if (!image.isNull())
        size.rwidth() += drawnImageSize(image.size()).width() + kImageInset;
    return size;
}
