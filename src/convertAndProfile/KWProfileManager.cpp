#include "convertAndProfile/KWProfileManager.h"

#include "convertAndProfile/KWCatalogueDigests.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "platform/KWBundle.h"
#include "platform/KWFolderListing.h"
#include "platform/KWPropertyList.h"
#include "platform/KWUserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

namespace {

std::mutex g_sharedLock;
std::unique_ptr<KWProfileManager> g_shared;

std::mutex g_checkLock;
KWProfileManager::DamagedAppHandler g_damagedHandler;
std::optional<QMap<QString, QString>> g_testDigests;

QString listFileName(const QString &listName)
{
    return listName + QLatin1Char('.') + kKWProfileFileExtension;
}

// Key of a video category list in the digest table: "Video/<list>.plist".
QString digestKey(const QString &listName)
{
    return kKWVideoProfilesFolderName + QLatin1Char('/') + listFileName(listName);
}

QMap<QString, QString> expectedDigests()
{
    std::lock_guard guard(g_checkLock);
    return g_testDigests ? *g_testDigests : KWExpectedCatalogueDigests();
}

void defaultDamagedHandler(const QString &applicationName)
{
    KWLog("%@ %@", KWProfileManager::damagedAlertMessage(applicationName),
          KWProfileManager::damagedAlertInformativeText(applicationName));
}

// A profile file name from a category list: a plain name, never a path.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

// A profile file for randomProfileOfType(): its lower-cased name ends in "_profile.plist". The
// category lists end so too and are left out.
bool isRandomCandidate(const KWFolderEntry &entry)
{
    return entry.type == KWFolderEntry::File && entry.name.toLower().endsWith(kKWRandomProfileSuffix)
        && entry.name != listFileName(kKWMajorProfileListName)
        && entry.name != listFileName(kKWSecondaryProfileListName);
}

} // namespace

// ---- Shared manager ----

KWProfileManager *KWProfileManager::profileManager()
{
    std::lock_guard guard(g_sharedLock);
    if (!g_shared)
        g_shared = std::make_unique<KWProfileManager>(KWUserDefaults::standardUserDefaults());
    return g_shared.get();
}

void KWProfileManager::resetSharedManagerForTesting()
{
    std::lock_guard guard(g_sharedLock);
    g_shared.reset();
}

KWProfileManager::KWProfileManager(KWUserDefaults &defaults) : m_defaults(defaults)
{
    loadRecentUseProfiles();
}

// ---- Last-used profiles ----

std::shared_ptr<KWProfile> KWProfileManager::lastProfileOfType(int type) const
{
    std::lock_guard guard(m_lock);
    std::shared_ptr<KWProfile> last;
    if (type == kZQProfileTypeDVD)
        last = m_dvdProfileLastUsed;
    else if (type == kZQProfileTypeVideo)
        last = m_videoProfileLastUsed;
    return last ? last->copy() : nullptr;
}

void KWProfileManager::recordCurrentUsingProfileType(const std::shared_ptr<KWProfile> &profile, int type)
{
    const std::shared_ptr<KWProfile> copy = profile ? profile->copy() : nullptr;
    std::lock_guard guard(m_lock);
    if (type == kZQProfileTypeDVD)
        m_dvdProfileLastUsed = copy;
    else if (type == kZQProfileTypeVideo)
        m_videoProfileLastUsed = copy;
}

// ---- Recent profiles ----

KWProfileManager::ProfileList *KWProfileManager::recentListOfType(int type)
{
    if (type == kZQProfileTypeDVD)
        return &m_dvdRecentUseProfiles;
    if (type == kZQProfileTypeVideo)
        return &m_videoRecentUseProfiles;
    return nullptr;
}

const KWProfileManager::ProfileList *KWProfileManager::recentListOfType(int type) const
{
    return const_cast<KWProfileManager *>(this)->recentListOfType(type);
}

void KWProfileManager::addRecentUseProfileType(const std::shared_ptr<KWProfile> &profile, int type)
{
    if (!profile)
        return;
    const std::shared_ptr<KWProfile> copy = profile->copy();
    std::lock_guard guard(m_lock);
    ProfileList *list = recentListOfType(type);
    if (!list)
        return;
    if (list->size() >= kKWRecentProfilesStored)
        list->removeLast();
    list->removeIf([&](const std::shared_ptr<KWProfile> &entry) { return entry->GlobalID() == copy->GlobalID(); });
    list->prepend(copy);
}

KWProfileManager::ProfileList KWProfileManager::recentDVDProfiles() const
{
    return recentUseProfiles(kZQProfileTypeDVD);
}

KWProfileManager::ProfileList KWProfileManager::recentVideoProfiles() const
{
    return recentUseProfiles(kZQProfileTypeVideo);
}

KWProfileManager::ProfileList KWProfileManager::recentUseProfiles(int type) const
{
    return storedRecentProfiles(type).mid(0, kKWRecentProfilesShown);
}

KWProfileManager::ProfileList KWProfileManager::storedRecentProfiles(int type) const
{
    std::lock_guard guard(m_lock);
    const ProfileList *list = recentListOfType(type);
    return list ? *list : ProfileList();
}

void KWProfileManager::synchronize()
{
    saveRecentUseProfiles();
}

void KWProfileManager::loadRecentUseProfiles()
{
    std::lock_guard guard(m_lock);
    loadRecentList(kZQRecentDvdProfileKey, m_dvdRecentUseProfiles);
    loadRecentList(kZQRecentVideoProfileKey, m_videoRecentUseProfiles);
}

void KWProfileManager::loadRecentList(const QString &key, ProfileList &list)
{
    const QVariant stored = m_defaults.objectForKey(key);
    if (!stored.isValid())
        return;
    if (stored.metaType().id() != QMetaType::QByteArray) {
        KWLog("recent profiles: \"%@\" does not hold data; ignored", key);
        return;
    }
    QString error;
    const QVariant root = KWPropertyList::parse(stored.toByteArray(), &error);
    if (root.metaType().id() != QMetaType::QVariantList) {
        KWLog("recent profiles: \"%@\" is damaged (%@); ignored", key,
              error.isEmpty() ? QStringLiteral("not an array") : error);
        return;
    }
    for (const QVariant &entry : root.toList()) {
        if (list.size() >= kKWRecentProfilesStored) {
            KWLog("recent profiles: \"%@\" holds more than %d profiles; the rest are dropped", key,
                  kKWRecentProfilesStored);
            break;
        }
        if (entry.metaType().id() != QMetaType::QVariantMap) {
            KWLog("recent profiles: an entry of \"%@\" is not a dictionary; dropped", key);
            continue;
        }
        if (std::shared_ptr<KWProfile> profile = KWProfile::profileWithCoder(entry.toMap()))
            list.append(profile);
    }
}

void KWProfileManager::saveRecentUseProfiles()
{
    {
        std::lock_guard guard(m_lock);
        saveRecentList(kZQRecentDvdProfileKey, m_dvdRecentUseProfiles);
        saveRecentList(kZQRecentVideoProfileKey, m_videoRecentUseProfiles);
    }
    m_defaults.synchronize();
}

void KWProfileManager::saveRecentList(const QString &key, const ProfileList &list)
{
    QVariantList archives;
    for (const std::shared_ptr<KWProfile> &profile : list)
        archives.append(profile->encodeWithCoder());
    QString error;
    const QByteArray data = KWPropertyList::serialize(archives, KWPropertyList::Format::Binary, &error);
    if (data.isEmpty()) {
        KWLog("recent profiles: cannot archive \"%@\": %@", key, error);
        return;
    }
    m_defaults.setObject(key, data);
}

// ---- Catalogue queries ----

QString KWProfileManager::profileFolderOfType(int type)
{
    if (type == kZQProfileTypeDVD)
        return KWBundleResourcePath(kKWProfilesFolder + QLatin1Char('/') + kKWDVDProfilesFolderName);
    if (type == kZQProfileTypeVideo)
        return KWBundleResourcePath(kKWProfilesFolder + QLatin1Char('/') + kKWVideoProfilesFolderName);
    return QString();
}

std::shared_ptr<ZQProfileCategory> KWProfileManager::majorListOfType(int type)
{
    std::lock_guard guard(m_lock);
    std::shared_ptr<ZQProfileCategory> *slot = type == kZQProfileTypeDVD ? &m_majorDVDCategory
        : type == kZQProfileTypeVideo                                     ? &m_majorVideoCategory
                                                                          : nullptr;
    if (!slot)
        return nullptr;
    if (!*slot)
        *slot = ZQProfileCategory::categoryWithFilePath(profileFolderOfType(type) + QLatin1Char('/')
                                                        + listFileName(kKWMajorProfileListName));
    return *slot;
}

std::shared_ptr<ZQProfileCategory> KWProfileManager::secondaryListOfType(int type)
{
    std::lock_guard guard(m_lock);
    std::shared_ptr<ZQProfileCategory> *slot = type == kZQProfileTypeDVD ? &m_secondaryDVDCategory
        : type == kZQProfileTypeVideo                                     ? &m_secondaryVideoCategory
                                                                          : nullptr;
    if (!slot)
        return nullptr;
    if (!*slot)
        *slot = ZQProfileCategory::categoryWithFilePath(profileFolderOfType(type) + QLatin1Char('/')
                                                        + listFileName(kKWSecondaryProfileListName));
    return *slot;
}

KWProfileManager::CategoryItemList KWProfileManager::major_ProfileCategoriesOfTypeMembership(int type, int membership)
{
    const std::shared_ptr<ZQProfileCategory> major = majorListOfType(type);
    CategoryItemList items;
    if (!major)
        return items;
    for (const auto &item : major->categoryItems())
        if (item->membership() == membership)
            items.append(item);
    return items;
}

KWProfileManager::CategoryItemList KWProfileManager::secondaryProfileCategoriesOfMajorOfType(
    const ZQProfileCategoryItem &major, int type)
{
    const std::shared_ptr<ZQProfileCategory> secondary = secondaryListOfType(type);
    CategoryItemList items;
    if (!secondary)
        return items;
    const QStringList wanted = major.content();
    for (const auto &item : secondary->categoryItems())
        if (wanted.contains(item->ID()))
            items.append(item);
    return items;
}

KWProfileManager::ProfileList KWProfileManager::profilesOfSecondaryOfType(const ZQProfileCategoryItem &category,
                                                                          int type) const
{
    const QString folder = profileFolderOfType(type);
    ProfileList profiles;
    if (folder.isNull())
        return profiles;
    for (const QString &name : category.content()) {
        QString path;
        if (isPlainFileName(name))
            path = folder + QLatin1Char('/') + listFileName(name);
        else
            KWLog("category \"%@\": \"%@\" is not a profile file name; an empty profile stands for it",
                  category.ID(), name);
        profiles.append(KWProfile::parserFromContentOfFile(path));
    }
    return profiles;
}

std::shared_ptr<KWProfile> KWProfileManager::randomProfileOfType(int type)
{
    if (type != kZQProfileTypeDVD && type != kZQProfileTypeVideo)
        return nullptr;
    std::lock_guard guard(m_lock);
    if (!m_randomCandidates) {
        m_randomCandidates.emplace();
        for (const KWFolderEntry &entry : KWListFolder(profileFolderOfType(kZQProfileTypeVideo)))
            if (isRandomCandidate(entry))
                m_randomCandidates->append(KWProfile::parserFromContentOfFile(entry.path));
    }
    if (m_randomCandidates->isEmpty())
        return nullptr;
    const auto index = QRandomGenerator::global()->bounded(qint64(m_randomCandidates->size()));
    return m_randomCandidates->at(index)->copy();
}

QString KWProfileManager::nameOfMajorProfileList()
{
    return kKWMajorProfileListName + KWFormat("_%@", KWPreferredLanguageCode());
}

QString KWProfileManager::nameOfSecondaryProfileList()
{
    return kKWSecondaryProfileListName + KWFormat("_%@", KWPreferredLanguageCode());
}

// ---- Launch integrity check ----

bool KWProfileManager::checkDVDPlistMD5()
{
    // The DVD lists are not examined.
    return true;
}

bool KWProfileManager::checkVideoPlistMD5()
{
    const QMap<QString, QString> expected = expectedDigests();
    const QString folder = profileFolderOfType(kZQProfileTypeVideo);
    for (const QString &listName : {kKWMajorProfileListName, kKWSecondaryProfileListName}) {
        QFile file(folder + QLatin1Char('/') + listFileName(listName));
        if (!file.open(QIODevice::ReadOnly)) {
            KWLog("integrity check: cannot read \"%@\"", file.fileName());
            return false;
        }
        const QString digest = KWDataMD5(file.readAll());
        const QString wanted = expected.value(digestKey(listName));
        if (wanted.isEmpty() || digest.compare(wanted, Qt::CaseInsensitive) != 0) {
            KWLog("integrity check: \"%@\" has the digest %@, expected %@", file.fileName(), digest,
                  wanted.isEmpty() ? QStringLiteral("(none)") : wanted);
            return false;
        }
    }
    return true;
}

bool KWProfileManager::checkWhetherAppDamaged()
{
    const bool dvdIntact = checkDVDPlistMD5();
    const bool videoIntact = checkVideoPlistMD5();
    if (dvdIntact && videoIntact)
        return true;

    DamagedAppHandler handler;
    {
        std::lock_guard guard(g_checkLock);
        handler = g_damagedHandler;
    }
    const QString name = KWBundleName();
    if (handler)
        handler(name);
    else
        defaultDamagedHandler(name);
    KWLog("%@", kKWDamagedLogLine);
    return false;
}

void KWProfileManager::setDamagedAppHandler(DamagedAppHandler handler)
{
    std::lock_guard guard(g_checkLock);
    g_damagedHandler = std::move(handler);
}

void KWProfileManager::setExpectedDigestsForTesting(std::optional<QMap<QString, QString>> digests)
{
    std::lock_guard guard(g_checkLock);
    g_testDigests = std::move(digests);
}

QString KWProfileManager::damagedAlertMessage(const QString &applicationName)
{
    return KWFormat(kKWDamagedAlertMessageFormat, applicationName);
}

QString KWProfileManager::damagedAlertInformativeText(const QString &applicationName)
{
    return KWFormat(kKWDamagedAlertInformativeFormat, applicationName, applicationName);
}

QString KWProfileManager::downloadPageAddress()
{
    const QStringList languages = KWUserDefaults::standardUserDefaults().appleLanguages();
    return languages.value(0) == kKWJapaneseLanguage ? kKWDownloadPageAddressJapanese : kKWDownloadPageAddress;
}
