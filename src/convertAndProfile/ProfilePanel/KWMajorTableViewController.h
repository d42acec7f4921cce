#pragma once
// The major category list of the chooser: for the current profile type, four groups under their
// header rows ("Frequently Used Profile", "Mobile Video Profile", "Web Video Profile", "Common
// Video Profile"), each followed by the catalogue's major categories of that membership. A header
// is listed even when its group is empty. Row 1, directly under the first header, is the
// recent-profile row.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QStandardItemModel;
class QWidget;
class ZQGroupRowTableView;
class ZQProfileCategoryItem;

class KWMajorTableViewController : public QObject {
    Q_OBJECT
public:
    // The row under the first header: the recently used profiles.
    static constexpr int kRecentRow = 1;

    explicit KWMajorTableViewController(QWidget *tableParent, QObject *parent = nullptr);
    ~KWMajorTableViewController() override;

    // Stores the type and rebuilds the rows.
    void setMedioType(int type);
    int medioType() const { return m_medioType; }
    // Rebuilds the rows from the catalogue, keeping the selected row (no selection signal).
    void loadDataSourceWithCurrentType();
    // Reloads the table from the rows, keeping the selection.
    void reloadData();

    ZQGroupRowTableView *tableView() const { return m_majorCategoryTable; }
    int rowCount() const { return int(m_rows.size()); }
    bool isHeaderRow(int row) const;
    // The category of a row; null for a header row or a row outside the list.
    std::shared_ptr<ZQProfileCategoryItem> itemAtIndex(int row) const;
    QString titleAtIndex(int row) const;
    int selectedRow() const;
    // Selects a row (through the table, so the selection signal fires); -1 clears the selection.
    void selectRow(int row);
    // "No Profile Selected" without a valid selection, else "%1 Category, please choose the
    // output profile" with the row's title.
    QString notificationMessage() const;

Q_SIGNALS:
    void selectionDidChange();

private:
    struct Row {
        QString header;                                   // a header row's text
        std::shared_ptr<ZQProfileCategoryItem> item;      // a category row
    };
    void fillModel();

    int m_medioType = 0;
    QList<Row> m_rows;
    QStandardItemModel *m_model = nullptr;
    ZQGroupRowTableView *m_majorCategoryTable = nullptr;
    bool m_reloading = false;
};
