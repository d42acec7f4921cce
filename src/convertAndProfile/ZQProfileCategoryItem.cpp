#include "convertAndProfile/ZQProfileCategoryItem.h"

#include "convertAndProfile/KWProfileValues.h"

using namespace ZQCategoryKeys;

int ZQMembershipFromText(const QString &text)
{
    static const struct {
        const QString &prefix;
        int membership;
    } prefixes[] = {
        {kZQMembershipPrefixDevices, kZQMembershipDevices},
        {kZQMembershipPrefixDVD, kZQMembershipDVD},
        {kZQMembershipPrefixWeb, kZQMembershipWeb},
        {kZQMembershipPrefixGeneral, kZQMembershipGeneral},
        {kZQMembershipPrefixFrequently, kZQMembershipFrequently},
    };
    for (const auto &row : prefixes)
        if (text.startsWith(row.prefix))
            return row.membership;
    return kZQMembershipNone;
}

ZQProfileCategoryItem::ZQProfileCategoryItem(const QVariantMap &dict, const QString &context)
{
    parseValueFromDictionary(dict, context);
}

std::shared_ptr<ZQProfileCategoryItem> ZQProfileCategoryItem::categoryWithDictionary(const QVariantMap &dict,
                                                                                     const QString &context)
{
    return std::make_shared<ZQProfileCategoryItem>(dict, context);
}

bool ZQProfileCategoryItem::parseValueFromDictionary(const QVariantMap &dict, const QString &context)
{
    const QString where = context.isEmpty() ? QStringLiteral("a category list") : context;
    m_ID = KWReadText(dict, kID, where);
    m_ptitles = KWReadLocalizedText(dict, kTitle, where);
    m_iconID = KWReadText(dict, kIconID, where);
    m_content = KWReadTextList(dict, kContent, where).value_or(QStringList());
    m_membership = ZQMembershipFromText(KWReadText(dict, kMembership, where));
    const QString memberType = KWReadText(dict, kContentMemberType, where);
    m_contentMemberType = memberType.startsWith(kZQContentMemberTypeSpecifiedPrefix) ? kZQContentMemberProfiles
                                                                                      : kZQContentMemberCategories;
    m_defaultIndex = KWReadInteger(dict, kProfileDefaultIDX, 0, where);
    return true;
}

QString ZQProfileCategoryItem::title() const
{
    return KWLocalizedTextValue(m_ptitles);
}
