/*
 * Shows category rows beneath group headers and keeps the current group's header in view. Model
 * changes lead to applyRowHeights(), which gives headers and plain rows their heights; every
 * scroll first runs moveToAScrollStop(), which shifts the position to one where no row is half
 * covered, and then updatePinnedHeader(), which picks the overlay's text and place.
 * updateGeometries() stretches the scroll range so that the last stop needed can be reached.
 * Without header rows there are no stops, and scrolling is free.
 */
#include "convertAndProfile/ProfilePanel/ZQGroupRowTableView.h"

#include "convertAndProfile/ProfilePanel/ZQCategoryCell.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

#include <algorithm>

// The overlay paints with the same function as header rows in the list, so the two look identical
// when one replaces the other.
class ZQGroupRowTableView::PinnedHeader : public QWidget {
public:
    using QWidget::QWidget;
    QString text;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ZQGroupRowTableView::drawGroupRow(painter, rect(), text);
    }
};

ZQGroupRowTableView::ZQGroupRowTableView(QWidget *parent)
    : QTableView(parent)
{
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(kGroupRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    // Calibrated white 0.849: the horizontal lines between rows.
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #d8d8d8; background: white; border: none; }"));
    setItemDelegate(new ZQCategoryCell(this));

    m_pinnedHeader = new PinnedHeader(viewport());
    m_pinnedHeader->setObjectName(QStringLiteral("pinnedGroupHeader"));
    // Clicks on the overlay go through to the viewport, where the table handles the row
    // underneath.
    m_pinnedHeader->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pinnedHeader->hide();
    // Connected before updatePinnedHeader() so that the position is corrected first. The
    // correction emits valueChanged again from within, and the outer call to updatePinnedHeader()
    // then reads the bar's final value.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ZQGroupRowTableView::moveToAScrollStop);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ZQGroupRowTableView::updatePinnedHeader);
}

ZQGroupRowTableView::~ZQGroupRowTableView() = default;

void ZQGroupRowTableView::setModel(QAbstractItemModel *model)
{
    // The base class goes first so that the vertical header already has its rows when their
    // heights are set.
    QTableView::setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelReset, this, &ZQGroupRowTableView::applyRowHeights);
    // Changes to existing data aren't watched, so a row's header flag must be set before the row
    // is inserted or it gets the height of a plain row.
    connect(model, &QAbstractItemModel::rowsInserted, this, &ZQGroupRowTableView::applyRowHeights);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ZQGroupRowTableView::applyRowHeights);
    applyRowHeights();
}

bool ZQGroupRowTableView::isGroupAtRowIndex(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return false;
    return model()->index(row, 0).data(kZQGroupRowRole).toBool();
}

int ZQGroupRowTableView::selectedRow() const
{
    if (!selectionModel())
        return -1;
    // selectedRows() returns rows selected across all columns, which the SelectRows behavior
    // ensures.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QWidget *ZQGroupRowTableView::pinnedHeader() const
{
    return m_pinnedHeader;
}

QString ZQGroupRowTableView::pinnedHeaderText() const
{
    return m_pinnedHeader->isVisible() ? m_pinnedHeader->text : QString();
}

QItemSelectionModel::SelectionFlags ZQGroupRowTableView::selectionCommand(const QModelIndex &index,
                                                                          const QEvent *event) const
{
    // A header row is never selected, and a click on one keeps the selection.
    if (index.isValid() && isGroupAtRowIndex(index.row()))
        return QItemSelectionModel::NoUpdate;
    return QTableView::selectionCommand(index, event);
}

void ZQGroupRowTableView::applyRowHeights()
{
    if (!model())
        return;
    for (int row = 0; row < model()->rowCount(); ++row)
        setRowHeight(row, isGroupAtRowIndex(row) ? kGroupRowHeight : kRowHeight);
    updatePinnedHeader();
}

void ZQGroupRowTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updatePinnedHeader();
}

void ZQGroupRowTableView::updateGeometries()
{
    // The base class computes the range afresh each time, so the extension below is applied to a
    // new maximum and doesn't add up over repeated calls.
    QTableView::updateGeometries();
    // The list's end is a stop too: its last rows can be read whole under the header. That may
    // leave a little room below the last row.
    QScrollBar *bar = verticalScrollBar();
    const QList<int> stops = scrollStops();
    if (bar->maximum() <= 0 || stops.isEmpty())
        return;
    const auto end = std::lower_bound(stops.begin(), stops.end(), bar->maximum());
    // With stops at 96 and 128, a maximum of 100 becomes 128. A maximum that is already a stop, or
    // lies beyond the last one, stays.
    if (end != stops.end() && *end > bar->maximum())
        bar->setMaximum(*end);
}

QList<int> ZQGroupRowTableView::scrollStops() const
{
    QList<int> stops;
    const int rows = model() ? model()->rowCount() : 0;
    bool headers = false;
    // Looks for a single header; a list without one has no overlay to avoid and returns no stops.
    for (int row = 0; row < rows && !headers; ++row)
        headers = isGroupAtRowIndex(row);
    if (!headers)
        return stops;
    stops.append(0);
    // Example: a header at 0, four rows at 18, 50, 82 and 114, then a header at 146. The rows give
    // 0, 32, 64 and 96; the second header gives 128, where it sits right under the overlay, and
    // 146, where it stands at the top.
    for (int row = 0; row < rows; ++row) {
        if (isRowHidden(row))
            continue;
        // A position within the whole list, independent of the current scroll value.
        const int top = verticalHeader()->sectionPosition(row);
        // The row begins right under the pinned header.
        if (top >= kGroupRowHeight)
            stops.append(top - kGroupRowHeight);
        // A header in place at the top, where the pinned header is that same header.
        if (isGroupAtRowIndex(row))
            stops.append(top);
    }
    // The callers' binary searches need ascending order. Duplicates are normal: a header at 146
    // and the row after it at 164 both give 146.
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    return stops;
}

void ZQGroupRowTableView::moveToAScrollStop(int value)
{
    // setValue() below emits valueChanged and comes back here; the flag ends that nested call.
    if (m_movingToAStop)
        return;
    QScrollBar *bar = verticalScrollBar();
    const QList<int> stops = scrollStops();
    int target = value;
    if (!stops.isEmpty() && !std::binary_search(stops.begin(), stops.end(), value)) {
        // The value is no stop, so these are its neighbors on either side; outside the list both
        // fall on the end stop.
        const auto after = std::lower_bound(stops.begin(), stops.end(), value);
        const int before = after == stops.begin() ? stops.first() : *(after - 1);
        const int next = after == stops.end() ? stops.last() : *after;
        // Between stops 32 and 64, a knob dragged to 45 settles on 32, which is 13 away against
        // 19. A wheel step to 45 coming from 32 goes on to 64, and one coming from 64 goes to 32,
        // so a small step still moves the list instead of being undone.
        if (bar->isSliderDown())
            target = value - before <= next - value ? before : next;
        else
            target = value > m_lastScrollValue ? next : before;
        // Keeps the target in the bar's range, so setValue() takes it unchanged and
        // m_lastScrollValue equals what the bar holds.
        target = std::clamp(target, bar->minimum(), bar->maximum());
    }
    // Recorded even when nothing needs correcting, since the next move's direction is judged
    // against it.
    m_lastScrollValue = target;
    if (target == value)
        return;
    m_movingToAStop = true;
    bar->setValue(target);
    m_movingToAStop = false;
}

void ZQGroupRowTableView::updatePinnedHeader()
{
    const int rows = model() ? model()->rowCount() : 0;
    int top = rowAt(0);
    // rowAt() can find no row although the model has some; at scroll value 0 the first row is the
    // top one anyway.
    if (top < 0 && rows > 0 && verticalScrollBar()->value() == 0)
        top = 0;
    int group = -1;
    // Walks up from the top row to the nearest header, which is the group being read. Rows before
    // the first header belong to none, and the overlay is then hidden.
    for (int row = top; row >= 0; --row) {
        if (isGroupAtRowIndex(row)) {
            group = row;
            break;
        }
    }
    if (top < 0 || group < 0) {
        m_pinnedHeader->hide();
        return;
    }
    // The next header pushes the pinned one up as it reaches the top.
    int y = 0;
    for (int row = top + 1; row < rows; ++row) {
        const int rowTop = rowViewportPosition(row);
        if (rowTop >= kGroupRowHeight)
            break;
        if (isGroupAtRowIndex(row)) {
            // A header whose top is at 10 gives 10 - 18 = -8: the overlay slides 8 points out of
            // view and its lower edge meets the incoming header.
            y = rowTop - kGroupRowHeight;
            break;
        }
    }
    m_pinnedHeader->text = model()->index(group, 0).data(Qt::DisplayRole).toString();
    // The overlay is a child of the viewport and moves with its contents, so it is put back in
    // place on each scroll even if y hasn't changed.
    m_pinnedHeader->setGeometry(0, y, viewport()->width(), kGroupRowHeight);
    m_pinnedHeader->show();
    m_pinnedHeader->raise();
    m_pinnedHeader->update();
}

void ZQGroupRowTableView::drawGroupRow(QPainter &painter, const QRect &rect, const QString &text)
{
    painter.save();
    // Darker at the bottom, lighter at the top.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgbF(0.665, 0.706, 0.738, 0.9));
    gradient.setColorAt(1, QColor::fromRgbF(0.49, 0.556, 0.6, 0.9));
    // The gradient is slightly transparent; the white beneath makes the bar opaque, so rows
    // passing under the overlay don't show through.
    painter.fillRect(rect, QColor(Qt::white));
    painter.fillRect(rect, gradient);
    QFont font(QStringLiteral("Helvetica"));
    font.setBold(true);
    font.setPixelSize(14);
    painter.setFont(font);
    const QRect textRect = rect.adjusted(6, 0, -4, 0);
    painter.setPen(QColor::fromRgbF(0.5, 0.5, 0.5));
    // Gray text one point down and to the right acts as a shadow; the white text must be drawn
    // after it.
    painter.drawText(textRect.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.setPen(QColor::fromRgbF(0.5, 0.5, 0.5));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.restore();
}
