#pragma once
// One entry of a category list: a major category (a group of the chooser's left column, naming
// secondary categories or profile files) or a secondary category (naming profile files).

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>

// Keys of a category item.
namespace ZQCategoryKeys {
inline const QString kID = QStringLiteral("ID");
inline const QString kTitle = QStringLiteral("Title");
inline const QString kIconID = QStringLiteral("IconID");
inline const QString kContent = QStringLiteral("Content");
inline const QString kMembership = QStringLiteral("Membership");
inline const QString kContentMemberType = QStringLiteral("ContentMemberType");
inline const QString kProfileDefaultIDX = QStringLiteral("ProfileDefaultIDX");
} // namespace ZQCategoryKeys

// Memberships of a major item: the chooser's groups.
enum ZQCategoryMembership : int {
    kZQMembershipNone = 0,
    kZQMembershipFrequently = 1,
    kZQMembershipDVD = 2,
    kZQMembershipDevices = 3,
    kZQMembershipWeb = 4,
    kZQMembershipGeneral = 5,
};
// Prefixes of the "Membership" text, tested in this order.
inline const QString kZQMembershipPrefixDevices = QStringLiteral("Dev");
inline const QString kZQMembershipPrefixDVD = QStringLiteral("DVD");
inline const QString kZQMembershipPrefixWeb = QStringLiteral("Web");
inline const QString kZQMembershipPrefixGeneral = QStringLiteral("Gen");
inline const QString kZQMembershipPrefixFrequently = QStringLiteral("Frequently");

// What "Content" names.
enum ZQContentMemberType : int {
    kZQContentMemberProfiles = 0,      // profile file names ("ContentMemberType" begins with "Specified")
    kZQContentMemberCategories = 1,    // secondary category IDs
};
inline const QString kZQContentMemberTypeSpecifiedPrefix = QStringLiteral("Specified");

// The membership a "Membership" text stands for (by prefix; 0 when none matches).
int ZQMembershipFromText(const QString &text);

class ZQProfileCategoryItem {
public:
    ZQProfileCategoryItem() = default;
    // initWithDictionary: member type 1, default index 0, then the dictionary's keys.
    explicit ZQProfileCategoryItem(const QVariantMap &dict, const QString &context = QString());
    static std::shared_ptr<ZQProfileCategoryItem> categoryWithDictionary(const QVariantMap &dict,
                                                                         const QString &context = QString());

    // Reads every key; absent keys and values of the wrong type (logged) take their defaults.
    bool parseValueFromDictionary(const QVariantMap &dict, const QString &context = QString());

    // The title text, or the dictionary's entry for the preferred language, else its English one.
    QString title() const;
    int memberType() const { return m_contentMemberType; }
    int defualtIndex() const { return m_defaultIndex; }

    QString ID() const { return m_ID; }
    void setID(const QString &v) { m_ID = v; }
    // A text, or a dictionary language code -> text; invalid when absent.
    QVariant ptitles() const { return m_ptitles; }
    void setPtitles(const QVariant &v) { m_ptitles = v; }
    QString iconID() const { return m_iconID; }
    void setIconID(const QString &v) { m_iconID = v; }
    QStringList content() const { return m_content; }
    void setContent(const QStringList &v) { m_content = v; }
    int membership() const { return m_membership; }
    void setMembership(int v) { m_membership = v; }

private:
    QString m_ID;
    QVariant m_ptitles;
    QString m_iconID;
    QStringList m_content;
    int m_membership = kZQMembershipNone;
    int m_contentMemberType = kZQContentMemberCategories;
    int m_defaultIndex = 0;
};
