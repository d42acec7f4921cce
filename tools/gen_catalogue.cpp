// Build-time generator of the built-in profile catalogue.
//
//   gen_catalogue <data folder> <Profiles folder> <digests .cpp>
//
// Reads the three checked-in tables of the data folder:
//   templates.tsv   setting lists shared by the profiles of one builder family
//                   (template, key, customizable, default, values; "inherit" names a parent)
//   profiles.tsv    one row per profile: type, global ID, file name, template, builder name,
//                   icon, English title and description, and the values that differ from the
//                   template ("Key=default", "Key=default|v1,v2,...", "Key=-" removes a setting)
//   categories.tsv  the category items of both types in display order: a major category "N",
//                   a secondary category "N.M"; the contents are not listed but follow from the
//                   profiles' global IDs (major x 1000000 + secondary x 1000 + number)
// and writes, into <Profiles folder>/Video and <Profiles folder>/DVD, one XML property list per
// profile ("<file>.plist") and the two category lists "Category_Major_Profile.plist" and
// "Category_Secondary_Profile.plist"; then a C++ source defining KWExpectedCatalogueDigests()
// with the MD5 digests of the two video category lists, for the launch integrity check.
//
// Everything is checked before anything is written, and any fault stops the build with one line
// per fault naming the table and line: unknown keys, a default that is not among its values,
// bitrate phases outside their bounds, a duplicate global ID or file name within a type, a
// profile whose ID names no category, a category that names a missing major or has no content,
// and a first "Frequently Used" item that is not the empty recent-profiles row.
// The output depends only on the data: the same tables give byte-identical files.

#include "platform/KWPropertyList.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>
#include <QtCore/QVariant>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int kMajorFactor = 1000000;
constexpr int kSecondaryFactor = 1000;
constexpr int kMaxNumberInCategory = 999;
constexpr int kPhaseCount = 3;
constexpr int kDefaultQualityPhase = 1;
const QString kRecentRowID = QStringLiteral("0");
const QString kEnglish = QStringLiteral("en");
const QString kVersion = QStringLiteral("1");
const QString kCategoryMajorName = QStringLiteral("Category_Major_Profile");
const QString kCategorySecondaryName = QStringLiteral("Category_Secondary_Profile");
const QString kMemberTypeProfiles = QStringLiteral("Specified Profiles");
const QString kMemberTypeCategories = QStringLiteral("Secondary Categories");

enum class ProfileType { DVD = 1, Video = 2 };

struct TypeInfo {
    ProfileType type;
    QString word;     // as written in the tables
    QString folder;   // output folder under Profiles
};
const TypeInfo kTypes[] = {
    {ProfileType::DVD, QStringLiteral("DVD"), QStringLiteral("DVD")},
    {ProfileType::Video, QStringLiteral("Video"), QStringLiteral("Video")},
};

// The chooser shows these memberships; the texts are read by prefix.
const QStringList kMemberships = {QStringLiteral("Frequently Used"), QStringLiteral("Devices"),
                                  QStringLiteral("Web Video"), QStringLiteral("General Formats")};
const QString kFrequentlyUsed = kMemberships.first();

enum class KeyKind { Text, Boolean, Integer, List, Quality, BitrateModel };

struct KeySpec {
    KeyKind kind;
    QString listKey;   // list settings: the key of the values array
};

const QMap<QString, KeySpec> &keySpecs()
{
    static const QMap<QString, KeySpec> specs = {
        {QStringLiteral("FileFormat"), {KeyKind::Text, {}}},
        {QStringLiteral("FileNameSuffix"), {KeyKind::Text, {}}},
        {QStringLiteral("TwoPassEncode"), {KeyKind::Boolean, {}}},
        {QStringLiteral("Recommend"), {KeyKind::Boolean, {}}},
        {QStringLiteral("KeepChapters"), {KeyKind::Boolean, {}}},
        {QStringLiteral("ToiTunes"), {KeyKind::Boolean, {}}},
        {QStringLiteral("CustomFormat"), {KeyKind::Boolean, {}}},
        {QStringLiteral("UseVBR"), {KeyKind::Boolean, {}}},
        {QStringLiteral("QualityPhase"), {KeyKind::Integer, {}}},
        {QStringLiteral("VideoQuality"), {KeyKind::Quality, {}}},
        {QStringLiteral("BitrateModel"), {KeyKind::BitrateModel, {}}},
        {QStringLiteral("VideoFrameRate"), {KeyKind::List, QStringLiteral("FrameRates")}},
        {QStringLiteral("VideoCodec"), {KeyKind::List, QStringLiteral("VideoCodecs")}},
        {QStringLiteral("VideoResolution"), {KeyKind::List, QStringLiteral("Resolutions")}},
        {QStringLiteral("VideoAspect"), {KeyKind::List, QStringLiteral("AspectRatios")}},
        {QStringLiteral("AudioQuality"), {KeyKind::List, QStringLiteral("AudioBitrates")}},
        {QStringLiteral("AudioSampleRate"), {KeyKind::List, QStringLiteral("SampleRates")}},
        {QStringLiteral("AudioCodec"), {KeyKind::List, QStringLiteral("AudioCodecs")}},
        {QStringLiteral("AudioChannel"), {KeyKind::List, QStringLiteral("AllowChannels")}},
        {QStringLiteral("SubtitleBurnOption"), {KeyKind::List, QStringLiteral("SubtitleBurnOptionsValue")}},
    };
    return specs;
}

// One key's value as the tables give it. "customizable" is empty for plain keys.
struct Entry {
    QString customizable;
    QString value;     // the default, or the plain value
    QString values;    // list settings and the video quality; empty otherwise
};
using Entries = QMap<QString, Entry>;

struct Location {
    QString table;
    int line = 0;
    QString text() const { return QStringLiteral("%1:%2").arg(table).arg(line); }
};

class Errors {
public:
    void add(const Location &at, const QString &message) { m_lines << at.text() + QStringLiteral(": ") + message; }
    void add(const QString &message) { m_lines << message; }
    bool any() const { return !m_lines.isEmpty(); }
    void print() const
    {
        for (const QString &line : m_lines)
            std::fprintf(stderr, "gen_catalogue: %s\n", qPrintable(line));
    }

private:
    QStringList m_lines;
};

struct Row {
    Location at;
    QStringList fields;
};

// Lines of a tab-separated table; blank lines and lines starting with '#' are comments.
std::optional<QList<Row>> readTable(const QString &path, int columns, Errors &errors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errors.add(QStringLiteral("cannot read %1").arg(path));
        return std::nullopt;
    }
    const QString name = QFileInfo(path).fileName();
    QList<Row> rows;
    int number = 0;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        ++number;
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        Row row{{name, number}, line.split(u'\t')};
        if (row.fields.size() != columns) {
            errors.add(row.at, QStringLiteral("%1 columns, expected %2").arg(row.fields.size()).arg(columns));
            continue;
        }
        for (QString &field : row.fields)
            field = field.trimmed();
        rows << row;
    }
    return rows;
}

QStringList splitList(const QString &text)
{
    QStringList items;
    for (const QString &item : text.split(u','))
        items << item.trimmed();
    return items;
}

std::optional<bool> parseYesNo(const QString &text)
{
    if (text == QLatin1String("yes") || text == QLatin1String("YES"))
        return true;
    if (text == QLatin1String("no") || text == QLatin1String("NO"))
        return false;
    return std::nullopt;
}

// ---- Templates ----

struct Template {
    Location at;
    QString parent;
    Entries entries;
};

bool checkKeyRow(const Location &at, const QString &key, const QString &customizable, Errors &errors)
{
    if (!keySpecs().contains(key)) {
        errors.add(at, QStringLiteral("unknown key \"%1\"").arg(key));
        return false;
    }
    const KeyKind kind = keySpecs().value(key).kind;
    const bool takesFlag = kind == KeyKind::List || kind == KeyKind::Quality || kind == KeyKind::BitrateModel;
    if (takesFlag && !parseYesNo(customizable)) {
        errors.add(at, QStringLiteral("%1: customizable must be yes or no").arg(key));
        return false;
    }
    if (!takesFlag && customizable != QLatin1String("-")) {
        errors.add(at, QStringLiteral("%1 is a plain value: customizable must be \"-\"").arg(key));
        return false;
    }
    return true;
}

QMap<QString, Template> readTemplates(const QString &path, Errors &errors)
{
    QMap<QString, Template> templates;
    const auto rows = readTable(path, 5, errors);
    if (!rows)
        return templates;
    for (const Row &row : *rows) {
        const QString &name = row.fields[0];
        const QString &key = row.fields[1];
        Template &t = templates[name];
        if (t.at.line == 0)
            t.at = row.at;
        if (key == QLatin1String("inherit")) {
            t.parent = row.fields[3];
            continue;
        }
        if (!checkKeyRow(row.at, key, row.fields[2], errors))
            continue;
        if (t.entries.contains(key))
            errors.add(row.at, QStringLiteral("template %1 sets %2 twice").arg(name, key));
        const QString values = row.fields[4] == QLatin1String("-") ? QString() : row.fields[4];
        const QString customizable = row.fields[2] == QLatin1String("-") ? QString() : row.fields[2];
        t.entries.insert(key, Entry{customizable, row.fields[3], values});
    }
    return templates;
}

// The entries of a template with its ancestors' filled in below them.
std::optional<Entries> resolveTemplate(const QMap<QString, Template> &templates, const QString &name,
                                       const Location &at, Errors &errors)
{
    Entries merged;
    QStringList chain;
    QString current = name;
    while (!current.isEmpty()) {
        if (chain.contains(current)) {
            errors.add(at, QStringLiteral("template %1 inherits itself").arg(current));
            return std::nullopt;
        }
        if (!templates.contains(current)) {
            errors.add(at, QStringLiteral("unknown template \"%1\"").arg(current));
            return std::nullopt;
        }
        chain << current;
        const Template &t = templates[current];
        for (auto it = t.entries.cbegin(); it != t.entries.cend(); ++it) {
            if (!merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
        current = t.parent;
    }
    return merged;
}

// Applies "Key=default", "Key=default|values" and "Key=default|values|yes" items; "Key=-"
// removes the key.
bool applyOverrides(Entries &entries, const QString &text, const Location &at, Errors &errors)
{
    if (text == QLatin1String("-") || text.isEmpty())
        return true;
    bool ok = true;
    for (const QString &rawItem : text.split(u';')) {
        const QString item = rawItem.trimmed();
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf(u'=');
        if (equals <= 0) {
            errors.add(at, QStringLiteral("override \"%1\" is not Key=value").arg(item));
            ok = false;
            continue;
        }
        const QString key = item.left(equals).trimmed();
        const QString value = item.mid(equals + 1).trimmed();
        if (!keySpecs().contains(key)) {
            errors.add(at, QStringLiteral("unknown key \"%1\"").arg(key));
            ok = false;
            continue;
        }
        if (value == QLatin1String("-")) {
            entries.remove(key);
            continue;
        }
        const KeyKind kind = keySpecs().value(key).kind;
        Entry entry = entries.value(key);
        if (kind == KeyKind::Quality) {
            entry.values = value;
            if (entry.customizable.isEmpty())
                entry.customizable = QStringLiteral("yes");
        } else if (kind == KeyKind::List || kind == KeyKind::BitrateModel) {
            const QStringList parts = value.split(u'|');
            if (parts.size() > 3) {
                errors.add(at, QStringLiteral("override of %1 has more than three parts").arg(key));
                ok = false;
                continue;
            }
            entry.value = parts[0].trimmed();
            if (parts.size() > 1)
                entry.values = parts[1].trimmed();
            if (parts.size() > 2)
                entry.customizable = parts[2].trimmed();
            else if (entry.customizable.isEmpty())
                entry.customizable = QStringLiteral("no");
            if (!parseYesNo(entry.customizable)) {
                errors.add(at, QStringLiteral("%1: customizable must be yes or no").arg(key));
                ok = false;
                continue;
            }
        } else {
            entry = Entry{QString(), value, QString()};
        }
        entries.insert(key, entry);
    }
    return ok;
}

// ---- Building one profile ----

struct Profile {
    Location at;
    ProfileType type;
    int globalID = 0;
    QString file;
    QString title;
    QVariantMap dictionary;

    int major() const { return globalID / kMajorFactor; }
    int secondary() const { return globalID / kSecondaryFactor - major() * kSecondaryFactor; }
    int number() const { return globalID % kSecondaryFactor; }
};

std::optional<QVariant> listSetting(const QString &key, const Entry &entry, const Location &at, Errors &errors)
{
    const QStringList values = splitList(entry.values);
    if (entry.values.isEmpty() || values.contains(QString())) {
        errors.add(at, QStringLiteral("%1 has an empty value in its list \"%2\"").arg(key, entry.values));
        return std::nullopt;
    }
    if (QSet<QString>(values.cbegin(), values.cend()).size() != values.size()) {
        errors.add(at, QStringLiteral("%1 lists a value twice: %2").arg(key, entry.values));
        return std::nullopt;
    }
    if (!values.contains(entry.value)) {
        errors.add(at, QStringLiteral("%1 default \"%2\" is not among its values %3").arg(key, entry.value, entry.values));
        return std::nullopt;
    }
    QVariantMap setting;
    setting.insert(QStringLiteral("Customizable"), *parseYesNo(entry.customizable));
    setting.insert(QStringLiteral("DefaultValue"), entry.value);
    setting.insert(keySpecs().value(key).listKey, values);
    return setting;
}

// "min-max/p0,p1,p2": the bounds and the bitrate of each quality phase, kbit/s.
std::optional<QVariantMap> qualitySetting(const Entry &entry, int phase, const Location &at, Errors &errors)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)-(\\d+)/(\\d+),(\\d+),(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(entry.values);
    if (!match.hasMatch()) {
        errors.add(at, QStringLiteral("VideoQuality \"%1\" is not min-max/p0,p1,p2").arg(entry.values));
        return std::nullopt;
    }
    const int minimum = match.captured(1).toInt();
    const int maximum = match.captured(2).toInt();
    QStringList phases;
    int previous = minimum;
    for (int i = 0; i < kPhaseCount; ++i) {
        const int bitrate = match.captured(3 + i).toInt();
        if (bitrate < previous || bitrate > maximum) {
            errors.add(at, QStringLiteral("VideoQuality \"%1\": phases must rise within min and max").arg(entry.values));
            return std::nullopt;
        }
        previous = bitrate;
        phases << QString::number(bitrate);
    }
    if (minimum <= 0) {
        errors.add(at, QStringLiteral("VideoQuality \"%1\": the minimum must be positive").arg(entry.values));
        return std::nullopt;
    }
    QVariantMap quality;
    quality.insert(QStringLiteral("Customizable"), *parseYesNo(entry.customizable));
    quality.insert(QStringLiteral("DefaultValue"), phases.at(phase));
    quality.insert(QStringLiteral("MinVideoBitrate"), qint64(minimum));
    quality.insert(QStringLiteral("MaxVideoBitrate"), qint64(maximum));
    quality.insert(QStringLiteral("VideoBitratePhases"), phases);
    return quality;
}

std::optional<QVariantMap> bitrateModel(const Entry &entry, const Location &at, Errors &errors)
{
    static const QStringList kModels = {QStringLiteral("VBR"), QStringLiteral("CBR")};
    if (!kModels.contains(entry.value)) {
        errors.add(at, QStringLiteral("BitrateModel default \"%1\" is neither VBR nor CBR").arg(entry.value));
        return std::nullopt;
    }
    QVariantMap model;
    model.insert(QStringLiteral("DefaultValue"), entry.value);
    model.insert(QStringLiteral("Editable"), *parseYesNo(entry.customizable));
    if (!entry.values.isEmpty()) {
        if (splitList(entry.values) != kModels) {
            errors.add(at, QStringLiteral("BitrateModel supports \"VBR,CBR\" or nothing, not \"%1\"").arg(entry.values));
            return std::nullopt;
        }
        model.insert(QStringLiteral("SupportModels"), kModels);
    }
    return model;
}

std::optional<QVariantMap> profileDictionary(const Entries &entries, const Location &at, Errors &errors)
{
    QVariantMap dict;
    bool ok = true;
    int phase = kDefaultQualityPhase;
    if (entries.contains(QStringLiteral("QualityPhase"))) {
        bool isNumber = false;
        phase = entries.value(QStringLiteral("QualityPhase")).value.toInt(&isNumber);
        if (!isNumber || phase < 0 || phase >= kPhaseCount) {
            errors.add(at, QStringLiteral("QualityPhase must be 0, 1 or 2"));
            return std::nullopt;
        }
    }
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString &key = it.key();
        const Entry &entry = it.value();
        switch (keySpecs().value(key).kind) {
        case KeyKind::Text:
            if (entry.value.isEmpty()) {
                errors.add(at, QStringLiteral("%1 is empty").arg(key));
                ok = false;
            }
            dict.insert(key, entry.value);
            break;
        case KeyKind::Boolean: {
            const auto flag = parseYesNo(entry.value);
            if (!flag) {
                errors.add(at, QStringLiteral("%1 must be YES or NO").arg(key));
                ok = false;
            } else {
                dict.insert(key, *flag);
            }
            break;
        }
        case KeyKind::Integer:
            break;   // QualityPhase, written with the video quality
        case KeyKind::List:
            if (const auto setting = listSetting(key, entry, at, errors))
                dict.insert(key, *setting);
            else
                ok = false;
            break;
        case KeyKind::Quality:
            if (auto quality = qualitySetting(entry, phase, at, errors)) {
                if (entries.contains(QStringLiteral("BitrateModel"))) {
                    const auto model = bitrateModel(entries.value(QStringLiteral("BitrateModel")), at, errors);
                    if (!model)
                        ok = false;
                    else
                        quality->insert(QStringLiteral("BitrateModel"), *model);
                }
                dict.insert(key, *quality);
                dict.insert(QStringLiteral("QualityPhase"), qint64(phase));
            } else {
                ok = false;
            }
            break;
        case KeyKind::BitrateModel:
            if (!entries.contains(QStringLiteral("VideoQuality"))) {
                errors.add(at, QStringLiteral("BitrateModel without VideoQuality"));
                ok = false;
            }
            break;
        }
    }
    if (!dict.contains(QStringLiteral("FileNameSuffix"))) {
        errors.add(at, QStringLiteral("no FileNameSuffix"));
        ok = false;
    }
    if (!dict.contains(QStringLiteral("VideoCodec")) && !dict.contains(QStringLiteral("AudioCodec"))) {
        errors.add(at, QStringLiteral("neither VideoCodec nor AudioCodec"));
        ok = false;
    }
    if (!ok)
        return std::nullopt;
    return dict;
}

std::optional<ProfileType> typeFromWord(const QString &word)
{
    for (const TypeInfo &info : kTypes) {
        if (info.word == word)
            return info.type;
    }
    return std::nullopt;
}

QVariantMap englishText(const QString &text)
{
    return QVariantMap{{kEnglish, text}};
}

QList<Profile> readProfiles(const QString &path, const QMap<QString, Template> &templates, Errors &errors)
{
    static const QRegularExpression fileNamePattern(QStringLiteral("^[A-Za-z0-9_+.-]+$"));
    constexpr int kBuilderNameMinimum = 4;   // shorter names count as no builder
    QList<Profile> profiles;
    const auto rows = readTable(path, 9, errors);
    if (!rows)
        return profiles;
    for (const Row &row : *rows) {
        const QStringList &f = row.fields;
        Profile profile;
        profile.at = row.at;
        const auto type = typeFromWord(f[0]);
        bool idOk = false;
        profile.globalID = f[1].toInt(&idOk);
        profile.file = f[2];
        profile.title = f[6];
        if (!type) {
            errors.add(row.at, QStringLiteral("type \"%1\" is neither DVD nor Video").arg(f[0]));
            continue;
        }
        profile.type = *type;
        if (!idOk || profile.globalID < kMajorFactor || profile.number() < 1) {
            errors.add(row.at, QStringLiteral("global ID \"%1\" is not major x 1000000 + secondary x 1000 + number (1..999)").arg(f[1]));
            continue;
        }
        if (!fileNamePattern.match(profile.file).hasMatch() || profile.file.startsWith(QLatin1String("Category"))) {
            errors.add(row.at, QStringLiteral("file name \"%1\" is not usable").arg(profile.file));
            continue;
        }
        if (f[4].size() < kBuilderNameMinimum || f[5].isEmpty() || f[6].isEmpty() || f[7].isEmpty()) {
            errors.add(row.at, QStringLiteral("builder name, icon, title and description are required"));
            continue;
        }
        auto entries = resolveTemplate(templates, f[3], row.at, errors);
        if (!entries || !applyOverrides(*entries, f[8], row.at, errors))
            continue;
        auto dict = profileDictionary(*entries, row.at, errors);
        if (!dict)
            continue;
        dict->insert(QStringLiteral("ID"), qint64(profile.globalID));
        dict->insert(QStringLiteral("ArgvAssembler"), f[4]);
        dict->insert(QStringLiteral("IconID"), f[5]);
        dict->insert(QStringLiteral("Titles"), englishText(f[6]));
        dict->insert(QStringLiteral("Descriptions"), englishText(f[7]));
        dict->insert(QStringLiteral("Version"), kVersion);
        profile.dictionary = *dict;
        profiles << profile;
    }
    return profiles;
}

// ---- Categories ----

struct Category {
    Location at;
    ProfileType type;
    QString id;
    int major = 0;
    int secondary = 0;   // 0 for a major category
    QString membership;
    QString icon;
    QString title;
    int defaultIndex = 0;
    QStringList content;
    bool holdsSecondaries = false;

    bool isMajor() const { return secondary == 0; }
};

QList<Category> readCategories(const QString &path, Errors &errors)
{
    static const QRegularExpression idPattern(QStringLiteral("^(\\d+)(?:\\.(\\d+))?$"));
    QList<Category> categories;
    const auto rows = readTable(path, 6, errors);
    if (!rows)
        return categories;
    for (const Row &row : *rows) {
        const QStringList &f = row.fields;
        Category category;
        category.at = row.at;
        const auto type = typeFromWord(f[0]);
        const QRegularExpressionMatch match = idPattern.match(f[1]);
        bool indexOk = false;
        category.defaultIndex = f[5].toInt(&indexOk);
        if (!type || !match.hasMatch() || !indexOk || category.defaultIndex < 0 || f[3].isEmpty() || f[4].isEmpty()) {
            errors.add(row.at, QStringLiteral("a category row needs a type, an ID \"N\" or \"N.M\", an icon, a title and a default index"));
            continue;
        }
        category.type = *type;
        category.id = f[1];
        category.major = match.captured(1).toInt();
        category.secondary = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
        if (category.secondary > kMaxNumberInCategory || (match.captured(2).size() && category.secondary == 0)) {
            errors.add(row.at, QStringLiteral("secondary number of \"%1\" must be 1..999").arg(f[1]));
            continue;
        }
        category.membership = f[2];
        category.icon = f[3];
        category.title = f[4];
        if (category.isMajor() && !kMemberships.contains(category.membership)) {
            errors.add(row.at, QStringLiteral("membership \"%1\" is not one of: %2").arg(f[2], kMemberships.join(QStringLiteral(", "))));
            continue;
        }
        if (!category.isMajor() && category.membership != QLatin1String("-")) {
            errors.add(row.at, QStringLiteral("a secondary category has no membership (\"-\")"));
            continue;
        }
        categories << category;
    }
    return categories;
}

// Fills the categories' contents from the profiles and checks that both sides agree.
void linkCatalogue(QList<Category> &categories, const QList<Profile> &profiles, Errors &errors)
{
    for (const TypeInfo &info : kTypes) {
        QMap<QString, Category *> byID;
        for (Category &category : categories) {
            if (category.type != info.type)
                continue;
            if (byID.contains(category.id))
                errors.add(category.at, QStringLiteral("%1 category %2 is listed twice").arg(info.word, category.id));
            byID.insert(category.id, &category);
        }
        for (Category &category : categories) {
            if (category.type != info.type || category.isMajor())
                continue;
            Category *major = byID.value(QString::number(category.major));
            if (!major) {
                errors.add(category.at, QStringLiteral("%1 category %2 has no major category %3").arg(info.word, category.id).arg(category.major));
                continue;
            }
            major->holdsSecondaries = true;
            major->content << category.id;
        }

        QList<const Profile *> ofType;
        QSet<int> ids;
        QSet<QString> files;
        for (const Profile &profile : profiles) {
            if (profile.type != info.type)
                continue;
            if (ids.contains(profile.globalID))
                errors.add(profile.at, QStringLiteral("%1 global ID %2 is used twice").arg(info.word).arg(profile.globalID));
            if (files.contains(profile.file))
                errors.add(profile.at, QStringLiteral("%1 file name %2 is used twice").arg(info.word, profile.file));
            ids.insert(profile.globalID);
            files.insert(profile.file);
            ofType << &profile;
        }
        std::sort(ofType.begin(), ofType.end(), [](const Profile *a, const Profile *b) { return a->globalID < b->globalID; });
        for (const Profile *profile : ofType) {
            const QString id = profile->secondary() == 0 ? QString::number(profile->major())
                                                         : QStringLiteral("%1.%2").arg(profile->major()).arg(profile->secondary());
            Category *category = byID.value(id);
            if (!category) {
                errors.add(profile->at, QStringLiteral("%1 profile %2 (%3) belongs to no category: %4 is not listed")
                                            .arg(info.word).arg(profile->globalID).arg(profile->file, id));
                continue;
            }
            if (category->holdsSecondaries) {
                errors.add(profile->at, QStringLiteral("%1 profile %2 sits directly in category %3, which opens secondary categories")
                                            .arg(info.word).arg(profile->globalID).arg(id));
                continue;
            }
            category->content << profile->file;
        }

        bool recentRowSeen = false;
        for (const Category &category : categories) {
            if (category.type != info.type)
                continue;
            const bool isRecentRow = category.isMajor() && category.membership == kFrequentlyUsed && !recentRowSeen;
            if (isRecentRow) {
                recentRowSeen = true;
                if (category.id != kRecentRowID || !category.content.isEmpty())
                    errors.add(category.at, QStringLiteral("the first %1 \"%2\" item is the recent-profiles row: ID %3 with no profiles")
                                                .arg(info.word, kFrequentlyUsed, kRecentRowID));
                continue;
            }
            if (category.content.isEmpty())
                errors.add(category.at, QStringLiteral("%1 category %2 has no content").arg(info.word, category.id));
            else if (category.defaultIndex >= category.content.size())
                errors.add(category.at, QStringLiteral("%1 category %2: default index %3 is past its %4 entries")
                                            .arg(info.word, category.id).arg(category.defaultIndex).arg(category.content.size()));
        }
        if (!recentRowSeen)
            errors.add(QStringLiteral("categories.tsv: no %1 \"%2\" category for the recent-profiles row").arg(info.word, kFrequentlyUsed));
    }
}

QVariantMap categoryDictionary(const Category &category)
{
    QVariantMap item;
    item.insert(QStringLiteral("ID"), category.id);
    item.insert(QStringLiteral("Title"), englishText(category.title));
    item.insert(QStringLiteral("IconID"), category.icon);
    item.insert(QStringLiteral("Content"), category.content);
    item.insert(QStringLiteral("ContentMemberType"), category.holdsSecondaries ? kMemberTypeCategories : kMemberTypeProfiles);
    item.insert(QStringLiteral("ProfileDefaultIDX"), qint64(category.defaultIndex));
    if (category.isMajor())
        item.insert(QStringLiteral("Membership"), category.membership);
    return item;
}

// ---- Output ----

bool writeBytes(const QString &path, const QByteArray &bytes, Errors &errors)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;   // unchanged: keep the file and its time stamp
    existing.close();
    // A plain write: the build reruns the generator after any interruption, and hundreds of
    // synced atomic writes would cost seconds.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        errors.add(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return true;
}

bool writePlist(const QString &path, const QVariant &value, QByteArray *written, Errors &errors)
{
    QString error;
    const QByteArray bytes = KWPropertyList::serialize(value, KWPropertyList::Format::Xml, &error);
    if (bytes.isEmpty()) {
        errors.add(QStringLiteral("cannot serialise %1: %2").arg(path, error));
        return false;
    }
    if (written)
        *written = bytes;
    return writeBytes(path, bytes, errors);
}

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray digestSource(const QMap<QString, QString> &digests)
{
    QByteArray source =
        "// Generated by tools/gen_catalogue from resources/profiles: do not edit.\n"
        "// MD5 digests of the video category lists that ship with this build.\n\n"
        "#include \"convertAndProfile/KWCatalogueDigests.h\"\n\n"
        "QMap<QString, QString> KWExpectedCatalogueDigests()\n{\n    return {\n";
    for (auto it = digests.cbegin(); it != digests.cend(); ++it)
        source += "        {QStringLiteral(\"" + it.key().toUtf8() + "\"), QStringLiteral(\"" + it.value().toUtf8() + "\")},\n";
    source += "    };\n}\n";
    return source;
}

bool writeType(const TypeInfo &info, const QString &outputRoot, const QList<Profile> &profiles,
               const QList<Category> &categories, QMap<QString, QString> &digests, Errors &errors)
{
    const QString folder = outputRoot + u'/' + info.folder;
    if (!QDir().mkpath(folder)) {
        errors.add(QStringLiteral("cannot create %1").arg(folder));
        return false;
    }
    QSet<QString> written;
    for (const Profile &profile : profiles) {
        if (profile.type != info.type)
            continue;
        const QString name = profile.file + QStringLiteral(".plist");
        if (!writePlist(folder + u'/' + name, profile.dictionary, nullptr, errors))
            return false;
        written.insert(name);
    }
    QVariantList majors, secondaries;
    for (const Category &category : categories) {
        if (category.type == info.type)
            (category.isMajor() ? majors : secondaries) << categoryDictionary(category);
    }
    const QList<std::pair<QString, QVariantList>> lists = {{kCategoryMajorName, majors}, {kCategorySecondaryName, secondaries}};
    for (const auto &[listName, items] : lists) {
        const QString name = listName + QStringLiteral(".plist");
        QByteArray bytes;
        if (!writePlist(folder + u'/' + name, items, &bytes, errors))
            return false;
        written.insert(name);
        if (info.type == ProfileType::Video)
            digests.insert(info.folder + u'/' + name, md5Hex(bytes));
    }
    // The folder holds only what this run wrote: a profile taken out of the data goes away.
    const QStringList present = QDir(folder).entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name);
    for (const QString &name : present) {
        if (!written.contains(name))
            QFile::remove(folder + u'/' + name);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: gen_catalogue <data folder> <Profiles folder> <digests .cpp>\n");
        return 2;
    }
    const QString dataFolder = QString::fromLocal8Bit(argv[1]);
    const QString outputRoot = QString::fromLocal8Bit(argv[2]);
    const QString digestsPath = QString::fromLocal8Bit(argv[3]);

    Errors errors;
    const QMap<QString, Template> templates = readTemplates(dataFolder + QStringLiteral("/templates.tsv"), errors);
    const QList<Profile> profiles = readProfiles(dataFolder + QStringLiteral("/profiles.tsv"), templates, errors);
    QList<Category> categories = readCategories(dataFolder + QStringLiteral("/categories.tsv"), errors);
    if (!errors.any())
        linkCatalogue(categories, profiles, errors);
    if (errors.any()) {
        errors.print();
        std::fprintf(stderr, "gen_catalogue: the profile catalogue in %s has errors; nothing was written\n", argv[1]);
        return 1;
    }

    QMap<QString, QString> digests;
    for (const TypeInfo &info : kTypes) {
        if (!writeType(info, outputRoot, profiles, categories, digests, errors)) {
            errors.print();
            return 1;
        }
    }
    if (!writeBytes(digestsPath, digestSource(digests), errors)) {
        errors.print();
        return 1;
    }
    return 0;
}
