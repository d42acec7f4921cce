#pragma once
// One category list file: an XML property list holding an array of category item dictionaries,
// in display order.

#include "convertAndProfile/ZQProfileCategoryItem.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class ZQProfileCategory {
public:
    explicit ZQProfileCategory(const QString &path);   // initWithFilePath:
    static std::shared_ptr<ZQProfileCategory> categoryWithFilePath(const QString &path);

    // Drops the items held, then reads one item per dictionary of the file, in file order. A
    // missing or unreadable file (logged) leaves no items; entries that are not dictionaries are
    // logged and skipped.
    void parseCategoryWithPath(const QString &path);

    const QList<std::shared_ptr<ZQProfileCategoryItem>> &categoryItems() const { return m_categoryItems; }

private:
    QList<std::shared_ptr<ZQProfileCategoryItem>> m_categoryItems;
};
