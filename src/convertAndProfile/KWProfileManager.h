#pragma once
// The profile catalogue: the category lists of the two profile types, the profiles of a
// category, the recent-profile lists kept in the user defaults, the last profile confirmed in the
// settings sheet per type, and the launch integrity check of the video category lists.
//
// Profile types: 1 DVD profiles (Resources/configFiles/Profiles/DVD), 2 video profiles, also
// used by photo slideshows (Resources/configFiles/Profiles/Video). Other types answer empty
// results and change nothing.
//
// Thread use: addRecentUseProfileType() runs on the conversion thread while the rest runs on the
// main thread; the recent lists and last-used profiles are guarded by one lock.

#include "convertAndProfile/ZQProfileCategory.h"
#include "convertAndProfile/ZQProfileParser.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class KWUserDefaults;

// User-defaults keys of the recent lists (binary property-list data).
inline const QString kZQRecentDvdProfileKey = QStringLiteral("ZQRecentDvdProfile_");
inline const QString kZQRecentVideoProfileKey = QStringLiteral("ZQRecentVideoProfile_");

// Catalogue locations inside the application folder's resources.
inline const QString kKWProfilesFolder = QStringLiteral("configFiles/Profiles");
inline const QString kKWDVDProfilesFolderName = QStringLiteral("DVD");
inline const QString kKWVideoProfilesFolderName = QStringLiteral("Video");
inline const QString kKWMajorProfileListName = QStringLiteral("Category_Major_Profile");
inline const QString kKWSecondaryProfileListName = QStringLiteral("Category_Secondary_Profile");
inline const QString kKWProfileFileExtension = QStringLiteral("plist");
// Video-folder files that randomProfileOfType() chooses among (lower-cased name ends so).
inline const QString kKWRandomProfileSuffix = QStringLiteral("_profile.plist");

// The recent lists keep six profiles and show five.
inline constexpr int kKWRecentProfilesStored = 6;
inline constexpr int kKWRecentProfilesShown = 5;

// The integrity check's alert and log texts.
inline const QString kKWDamagedAlertMessageFormat = QStringLiteral("%@ is damaged!");
inline const QString kKWDamagedAlertInformativeFormat = QStringLiteral(
    "\"%@\" is damaged and can\u2019t be opened. Please delete \"%@\" and download it again from the official website!");
inline const QString kKWDamagedAlertDownloadButton = QStringLiteral("Download Now");
inline const QString kKWDamagedAlertCancelButton = QStringLiteral("Cancel");
inline const QString kKWDamagedLogLine = QStringLiteral("WARNING:[[APPLICATION WAS DAMAGED]]");
// The maker's download page, for Japanese and for every other first language.
inline const QString kKWDownloadPageAddress = QStringLiteral("https://www.quorvane.com/velmora/download.html");
inline const QString kKWDownloadPageAddressJapanese = QStringLiteral("https://www.quorvane.com/ja/velmora/download.html");
inline const QString kKWJapaneseLanguage = QStringLiteral("ja");

class KWProfileManager {
public:
    using ProfileList = QList<std::shared_ptr<KWProfile>>;
    using CategoryItemList = QList<std::shared_ptr<ZQProfileCategoryItem>>;
    // Told that the category lists are damaged, with the application's name. The application's
    // handler shows the alert (and opens the download page on "Download Now"); the launch
    // sequence then quits because checkWhetherAppDamaged() answered false.
    using DamagedAppHandler = std::function<void(const QString &applicationName)>;

    // The shared manager, created on first use (thread-safe) over the standard user defaults;
    // creation loads the recent lists.
    static KWProfileManager *profileManager();
    // Forgets the shared manager, so the next profileManager() creates a new one. For tests.
    static void resetSharedManagerForTesting();

    // A manager over the given defaults store, loading the recent lists from it.
    explicit KWProfileManager(KWUserDefaults &defaults);
    KWProfileManager(const KWProfileManager &) = delete;
    KWProfileManager &operator=(const KWProfileManager &) = delete;

    // ---- Last-used profiles (memory only) ----
    // A copy of the last profile recorded for type 1 or 2; null otherwise.
    std::shared_ptr<KWProfile> lastProfileOfType(int type) const;
    // Stores a copy as the type's last profile; other types are ignored.
    void recordCurrentUsingProfileType(const std::shared_ptr<KWProfile> &profile, int type);

    // ---- Recent profiles ----
    // Stores a copy at the front: with six or more stored the last one goes, and every entry of
    // the same global ID is replaced. A null profile or another type does nothing.
    void addRecentUseProfileType(const std::shared_ptr<KWProfile> &profile, int type);
    // The first five stored profiles, newest first.
    ProfileList recentDVDProfiles() const;
    ProfileList recentVideoProfiles() const;
    // recentVideoProfiles() for 2, recentDVDProfiles() for 1, empty otherwise.
    ProfileList recentUseProfiles(int type) const;
    // The stored lists whole (up to six). For tests and diagnostics.
    ProfileList storedRecentProfiles(int type) const;

    // Writes the recent lists to the user defaults (at quit).
    void synchronize();
    // Appends the stored profiles of both defaults keys; damaged data is logged and dropped.
    void loadRecentUseProfiles();
    void saveRecentUseProfiles();

    // ---- Catalogue queries ----
    // Items of the type's major list with that membership, in list order.
    CategoryItemList major_ProfileCategoriesOfTypeMembership(int type, int membership);
    // Items of the type's secondary list whose ID the major item's "Content" names, in the
    // secondary list's order.
    CategoryItemList secondaryProfileCategoriesOfMajorOfType(const ZQProfileCategoryItem &major, int type);
    // One freshly read profile per "Content" name, in "Content" order; a missing file gives an
    // empty profile in its place.
    ProfileList profilesOfSecondaryOfType(const ZQProfileCategoryItem &category, int type) const;
    // A copy of a random profile of the video folder (files ending in "_profile.plist"), read
    // once and kept; null for another type or when there is none.
    std::shared_ptr<KWProfile> randomProfileOfType(int type);

    // "Category_Major_Profile_<preferred language code>" and its secondary twin.
    static QString nameOfMajorProfileList();
    static QString nameOfSecondaryProfileList();
    // The folder of a type's profiles and category lists; null for another type.
    static QString profileFolderOfType(int type);

    // ---- Launch integrity check ----
    // True when both video category lists exist and match their expected digests; otherwise the
    // damaged-application handler is told, the warning is logged and the answer is false.
    static bool checkWhetherAppDamaged();
    static bool checkDVDPlistMD5();
    static bool checkVideoPlistMD5();
    // Null restores the default handler, which logs the alert's texts.
    static void setDamagedAppHandler(DamagedAppHandler handler);
    // Digests that stand in for KWExpectedCatalogueDigests(); nullopt restores them. For tests.
    static void setExpectedDigestsForTesting(std::optional<QMap<QString, QString>> digests);
    static QString damagedAlertMessage(const QString &applicationName);
    static QString damagedAlertInformativeText(const QString &applicationName);
    // The download page for the user's first preferred language.
    static QString downloadPageAddress();

private:
    ProfileList *recentListOfType(int type);
    const ProfileList *recentListOfType(int type) const;
    std::shared_ptr<ZQProfileCategory> majorListOfType(int type);
    std::shared_ptr<ZQProfileCategory> secondaryListOfType(int type);
    void loadRecentList(const QString &key, ProfileList &list);
    void saveRecentList(const QString &key, const ProfileList &list);

    KWUserDefaults &m_defaults;
    mutable std::mutex m_lock;   // guards everything below
    ProfileList m_dvdRecentUseProfiles;
    ProfileList m_videoRecentUseProfiles;
    std::shared_ptr<KWProfile> m_dvdProfileLastUsed;
    std::shared_ptr<KWProfile> m_videoProfileLastUsed;
    std::shared_ptr<ZQProfileCategory> m_majorDVDCategory;
    std::shared_ptr<ZQProfileCategory> m_majorVideoCategory;
    std::shared_ptr<ZQProfileCategory> m_secondaryDVDCategory;
    std::shared_ptr<ZQProfileCategory> m_secondaryVideoCategory;
    std::optional<ProfileList> m_randomCandidates;
};
