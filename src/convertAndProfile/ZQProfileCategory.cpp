#include "convertAndProfile/ZQProfileCategory.h"

#include "Utilities/KWLog.h"
#include "platform/KWPropertyList.h"

ZQProfileCategory::ZQProfileCategory(const QString &path)
{
    parseCategoryWithPath(path);
}

std::shared_ptr<ZQProfileCategory> ZQProfileCategory::categoryWithFilePath(const QString &path)
{
    return std::make_shared<ZQProfileCategory>(path);
}

void ZQProfileCategory::parseCategoryWithPath(const QString &path)
{
    m_categoryItems.clear();
    QString error;
    const QVariant root = KWPropertyList::readFile(path, &error);
    if (root.metaType().id() != QMetaType::QVariantList) {
        KWLog("category list: cannot read \"%@\" as an array: %@", path,
              error.isEmpty() ? QStringLiteral("the top is not an array") : error);
        return;
    }
    const QVariantList entries = root.toList();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).metaType().id() != QMetaType::QVariantMap) {
            KWLog("category list: entry %d of \"%@\" is not a dictionary; skipped", int(i), path);
            continue;
        }
        m_categoryItems.append(ZQProfileCategoryItem::categoryWithDictionary(entries.at(i).toMap(), path));
    }
}
