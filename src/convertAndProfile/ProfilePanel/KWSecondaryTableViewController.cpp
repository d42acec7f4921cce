/*
 * Shows a flat list of categories and keeps the items beside the model in the same order, so row n
 * of the table is item n of m_dataSource. Setting the data source rebuilds both at once, which
 * leaves no separate reload step. There are no header rows here, so a range check is enough to
 * validate a row.
 */
#include "convertAndProfile/ProfilePanel/KWSecondaryTableViewController.h"

#include "convertAndProfile/ProfilePanel/KWProfileIcons.h"
#include "convertAndProfile/ProfilePanel/ZQGroupRowTableView.h"
#include "convertAndProfile/ZQProfileCategoryItem.h"
#include "platform/KWImageStore.h"

#include <QtGui/QStandardItemModel>

namespace {
const QString kDefaultIcon = QStringLiteral("secondary_default");
const QString kPng = QStringLiteral(".png");
} // namespace

KWSecondaryTableViewController::KWSecondaryTableViewController(QWidget *tableParent, QObject *parent)
    : QObject(parent)
{
    KWRegisterProfileIcons();
    m_model = new QStandardItemModel(this);
    m_secCategoryTable = new ZQGroupRowTableView(tableParent);
    m_secCategoryTable->setObjectName(QStringLiteral("secCategoryTable"));
    m_secCategoryTable->setModel(m_model);
    // Signal to signal: table selection changes are passed on unless this object's signals are
    // blocked.
    connect(m_secCategoryTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KWSecondaryTableViewController::selectionDidChange);
}

KWSecondaryTableViewController::~KWSecondaryTableViewController() = default;

void KWSecondaryTableViewController::setDataSource(const ItemList &items)
{
    m_dataSource = items;
    {
        // Emptying the list is no user's selection change.
        const QSignalBlocker blocker(this);
        // The blocker covers just this call and ends with the braces. Listeners are not told that
        // the old selection is gone, so the caller has to update what depends on it.
        m_model->clear();
    }
    m_model->setColumnCount(1);
    for (const auto &item : items) {
        auto *cell = new QStandardItem(item->title());
        // An icon the store cannot supply is replaced by this list's own default; if that is null
        // too, the row shows text only.
        QImage image = KWImageStore::shared().imageNamed(item->iconID() + kPng);
        if (image.isNull())
            image = KWImageStore::shared().imageNamed(kDefaultIcon + kPng);
        if (!image.isNull())
            cell->setData(image, Qt::DecorationRole);
        cell->setData(false, kZQGroupRowRole);
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // The model takes ownership of the cell.
        m_model->appendRow(cell);
    }
}

std::shared_ptr<ZQProfileCategoryItem> KWSecondaryTableViewController::itemAtIndex(int row) const
{
    return row >= 0 && row < m_dataSource.size() ? m_dataSource.at(row) : nullptr;
}

int KWSecondaryTableViewController::selectedRow() const
{
    return m_secCategoryTable->selectedRow();
}

void KWSecondaryTableViewController::selectRow(int row)
{
    // An invalid row, such as -1, clears the selection rather than keeping the old one.
    if (row < 0 || row >= m_dataSource.size()) {
        m_secCategoryTable->clearSelection();
        return;
    }
    m_secCategoryTable->selectRow(row);
}

QString KWSecondaryTableViewController::notificationMessage() const
{
    // itemAtIndex() does the range check, so having no selection ends in the empty message.
    const auto item = itemAtIndex(selectedRow());
    if (!item)
        return QString();
    return tr("%1 Category, please choose the output profile").arg(item->title());
}
