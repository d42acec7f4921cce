/*
 * Builds one flat row list, group headers mixed with category rows, and mirrors it row for row
 * into a model shown by the table, so a table row number is also an index into m_rows. A type
 * change or a reload refills m_rows from the profile manager, then refills the model and puts the
 * selection back. While that runs, m_reloading holds back selectionDidChange, so listeners hear of
 * selection changes made outside a rebuild.
 */
#include "convertAndProfile/ProfilePanel/KWMajorTableViewController.h"

#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ProfilePanel/KWProfileIcons.h"
#include "convertAndProfile/ProfilePanel/ZQGroupRowTableView.h"
#include "convertAndProfile/ZQProfileCategoryItem.h"
#include "platform/KWImageStore.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHeaderView>

namespace {
const QString kDefaultIcon = QStringLiteral("icon_default_nor");
const QString kPng = QStringLiteral(".png");
} // namespace

KWMajorTableViewController::KWMajorTableViewController(QWidget *tableParent, QObject *parent)
    : QObject(parent)
{
    KWRegisterProfileIcons();
    m_model = new QStandardItemModel(this);
    m_majorCategoryTable = new ZQGroupRowTableView(tableParent);
    m_majorCategoryTable->setObjectName(QStringLiteral("majorCategoryTable"));
    m_majorCategoryTable->setModel(m_model);
    // Must follow setModel(): Qt gives the view a new selection model there, and a connection made
    // earlier would be to the wrong object.
    connect(m_majorCategoryTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_reloading)
            Q_EMIT selectionDidChange();
    });
}

KWMajorTableViewController::~KWMajorTableViewController() = default;

void KWMajorTableViewController::setMedioType(int type)
{
    if (type != m_medioType) {
        // Another type's rows: the selected row means nothing there.
        m_reloading = true;
        // Clearing first leaves reloadData() no old row to carry over into the new type's list.
        // The flag keeps this quiet, so a caller that depends on the selection has to refresh
        // itself after a type change.
        m_majorCategoryTable->clearSelection();
        m_reloading = false;
    }
    // Set before loading, because the loader queries the manager with m_medioType.
    m_medioType = type;
    loadDataSourceWithCurrentType();
}

void KWMajorTableViewController::loadDataSourceWithCurrentType()
{
    struct Group {
        QString header;
        int membership;
    };
    // List order is display order. The frequently used group has to stay first, since kRecentRow
    // is the fixed number 1, the row under the first header.
    const QList<Group> groups{
        {tr("Frequently Used Profile"), kZQMembershipFrequently},
        {tr("Mobile Video Profile"), kZQMembershipDevices},
        {tr("Web Video Profile"), kZQMembershipWeb},
        {tr("Common Video Profile"), kZQMembershipGeneral},
    };
    m_rows.clear();
    KWProfileManager *manager = KWProfileManager::profileManager();
    for (const Group &group : groups) {
        // The null item is what marks a header; isHeaderRow() tests nothing else. If the first
        // group holds one category, the rows run 0 header, 1 category, 2 next header.
        m_rows.append(Row{group.header, nullptr});
        for (const auto &item : manager->major_ProfileCategoriesOfTypeMembership(m_medioType, group.membership))
            m_rows.append(Row{QString(), item});
    }
    reloadData();
}

void KWMajorTableViewController::reloadData()
{
    // Read before fillModel() empties the model. The selection is kept by row number, not by
    // category, so row 5 stays selected even if another category now stands there.
    const int selected = selectedRow();
    m_reloading = true;
    fillModel();
    // The rebuilt list may be shorter or have a header at that number; then nothing is selected
    // again.
    if (selected >= 0 && selected < m_rows.size() && !isHeaderRow(selected))
        m_majorCategoryTable->selectRow(selected);
    // Lowered only after the row is selected again, or the restoring itself would be reported as a
    // change.
    m_reloading = false;
}

void KWMajorTableViewController::fillModel()
{
    m_model->clear();
    // clear() drops the columns as well, so the single column is set up again.
    m_model->setColumnCount(1);
    for (int row = 0; row < m_rows.size(); ++row) {
        // appendRow() below hands the cell to the model, which deletes it on the next clear().
        auto *cell = new QStandardItem;
        cell->setEditable(false);
        if (isHeaderRow(row)) {
            cell->setText(m_rows.at(row).header);
            cell->setData(true, kZQGroupRowRole);
            // Without ItemIsSelectable a click cannot select a header; ItemIsEnabled keeps it from
            // being drawn greyed out.
            cell->setFlags(Qt::ItemIsEnabled);
        } else {
            const auto &item = m_rows.at(row).item;
            cell->setText(item->title());
            // The category gives its icon name without an extension. A name the store cannot
            // supply comes back null and is replaced by the default icon; if that is null too, the
            // row shows text only.
            QImage image = KWImageStore::shared().imageNamed(item->iconID() + kPng);
            if (image.isNull())
                image = KWImageStore::shared().imageNamed(kDefaultIcon + kPng);
            if (!image.isNull())
                cell->setData(image, Qt::DecorationRole);
            cell->setData(false, kZQGroupRowRole);
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        m_model->appendRow(cell);
    }
    m_majorCategoryTable->horizontalHeader()->setStretchLastSection(true);
}

bool KWMajorTableViewController::isHeaderRow(int row) const
{
    // A row outside the list also gives false, so false alone does not mean that the row has a
    // category.
    return row >= 0 && row < m_rows.size() && !m_rows.at(row).item;
}

std::shared_ptr<ZQProfileCategoryItem> KWMajorTableViewController::itemAtIndex(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return m_rows.at(row).item;
}

QString KWMajorTableViewController::titleAtIndex(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    // The range check above makes the item non-null whenever the row is not a header.
    return isHeaderRow(row) ? m_rows.at(row).header : m_rows.at(row).item->title();
}

int KWMajorTableViewController::selectedRow() const
{
    return m_majorCategoryTable->selectedRow();
}

void KWMajorTableViewController::selectRow(int row)
{
    // A header or an out-of-range row clears the selection rather than leaving the old one in
    // place.
    if (row < 0 || row >= m_rows.size() || isHeaderRow(row)) {
        m_majorCategoryTable->clearSelection();
        return;
    }
    m_majorCategoryTable->selectRow(row);
}

QString KWMajorTableViewController::notificationMessage() const
{
    const int row = selectedRow();
    if (row < 0 || row >= m_rows.size())
        return tr("No Profile Selected");
    return tr("%1 Category, please choose the output profile").arg(titleAtIndex(row));
}
