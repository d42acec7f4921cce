#pragma once
// The painter of both category lists' rows: the category's image (20 x 20 as it is, any other size
// scaled to 24 x 24) 3 points from the left, the title beside it (truncated at the end), and a
// right-pointing triangle at the right end, white on the blue of a selected row and dark gray
// otherwise. Header rows are painted as group bars (ZQGroupRowTableView::drawGroupRow).

#include <QtCore/QSize>
#include <QtWidgets/QStyledItemDelegate>

class ZQCategoryCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kImageInset = 3;
    static constexpr int kArrowColumnWidth = 16;

    explicit ZQCategoryCell(QObject *parent = nullptr);

    // The size an image of that size is drawn at.
    static QSize drawnImageSize(const QSize &imageSize);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
