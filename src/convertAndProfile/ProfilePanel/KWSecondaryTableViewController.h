#pragma once
// The sub-category list the chooser's left column slides over to: one 32-point row per secondary
// category of the opened major category, with its icon (else "secondary_default").

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QStandardItemModel;
class QWidget;
class ZQGroupRowTableView;
class ZQProfileCategoryItem;

class KWSecondaryTableViewController : public QObject {
    Q_OBJECT
public:
    using ItemList = QList<std::shared_ptr<ZQProfileCategoryItem>>;

    explicit KWSecondaryTableViewController(QWidget *tableParent, QObject *parent = nullptr);
    ~KWSecondaryTableViewController() override;

    ZQGroupRowTableView *tableView() const { return m_secCategoryTable; }
    const ItemList &dataSource() const { return m_dataSource; }
    // Replaces the rows (the table reloads; the selection goes).
    void setDataSource(const ItemList &items);
    std::shared_ptr<ZQProfileCategoryItem> itemAtIndex(int row) const;
    int selectedRow() const;
    void selectRow(int row);
    // "%1 Category, please choose the output profile" with the selected item's title; null
    // without a valid selection.
    QString notificationMessage() const;

Q_SIGNALS:
    void selectionDidChange();

private:
    ItemList m_dataSource;
    QStandardItemModel *m_model = nullptr;
    ZQGroupRowTableView *m_secCategoryTable = nullptr;
};
