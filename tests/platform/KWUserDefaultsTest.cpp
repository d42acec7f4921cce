#include "platform/KWUserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QLocale>

#include <cmath>

namespace {

QString settingsPath()
{
    return velmora::test::makeTempDir() + QStringLiteral("/Velmora.conf");
}

TEST(UserDefaults, StoredValueHidesTheRegisteredDefaultUntilRemoved)
{
    KWUserDefaults defaults(settingsPath());
    const QString key = QStringLiteral("keyZelkConvertDidSafeTerminate_0.0");
    EXPECT_FALSE(defaults.objectForKey(key).isValid());

    defaults.registerDefaults({{key, 5}});
    EXPECT_EQ(defaults.integerForKey(key), 5);
    EXPECT_FALSE(defaults.hasStoredValue(key));

    defaults.setObject(key, 7);
    EXPECT_EQ(defaults.integerForKey(key), 7);
    EXPECT_TRUE(defaults.hasStoredValue(key));

    defaults.removeObjectForKey(key);
    EXPECT_EQ(defaults.integerForKey(key), 5);

    defaults.setObject(key, 9);
    defaults.setObject(key, QVariant());
    EXPECT_FALSE(defaults.hasStoredValue(key));
    defaults.setObject(key, 9);
    defaults.setObject(key, QString());   // a null text is "nothing" too
    EXPECT_FALSE(defaults.hasStoredValue(key));
    EXPECT_EQ(defaults.integerForKey(key), 5);
}

TEST(UserDefaults, TypedGettersConvertStoredValues)
{
    struct Case {
        QVariant stored;
        bool asBool;
        qint64 asInteger;
        double asDouble;
    };
    const QList<Case> cases{
        {true, true, 1, 1},
        {false, false, 0, 0},
        {0, false, 0, 0},
        {QVariant::fromValue<qint64>(12), true, 12, 12},
        {QStringLiteral("1"), true, 1, 1},
        {QStringLiteral("12"), true, 12, 12},
        {QStringLiteral(" -7 "), true, -7, -7},
        {QStringLiteral("1.5"), true, 1, 1.5},
        {QStringLiteral("true"), true, 1, 1},
        {QStringLiteral("YES"), true, 1, 1},
        {QStringLiteral("no"), false, 0, 0},
        {QStringLiteral("abc"), false, 0, 0},
        {2.9, true, 2, 2.9},
        {QByteArray("1"), false, 0, 0},
        {QVariantList{1}, false, 0, 0},
    };
    KWUserDefaults defaults(settingsPath());
    const QString key = QStringLiteral("value");
    for (const Case &c : cases) {
        defaults.setObject(key, c.stored);
        const std::string label = c.stored.toString().toStdString() + " / " + c.stored.metaType().name();
        EXPECT_EQ(defaults.boolForKey(key), c.asBool) << label;
        EXPECT_EQ(defaults.integerForKey(key), c.asInteger) << label;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(key), c.asDouble) << label;
    }

    defaults.setObject(key, 3);
    EXPECT_TRUE(defaults.stringForKey(key).isNull());
    EXPECT_TRUE(defaults.dataForKey(key).isEmpty());
    EXPECT_TRUE(defaults.arrayForKey(key).isEmpty());
    EXPECT_TRUE(defaults.dictionaryForKey(key).isEmpty());
    defaults.setObject(key, QStringLiteral("text"));
    EXPECT_EQ(defaults.stringForKey(key), QStringLiteral("text"));

    const QString absent = QStringLiteral("absent");
    EXPECT_FALSE(defaults.boolForKey(absent));
    EXPECT_EQ(defaults.integerForKey(absent), 0);
    EXPECT_EQ(defaults.doubleForKey(absent), 0);
    EXPECT_TRUE(defaults.stringForKey(absent).isNull());
}

TEST(UserDefaults, HandWrittenSettingsAreReadAsText)
{
    const QString path = settingsPath();
    velmora::test::writeFile(path, "[General]\ncount=12\nflag=true\nname=Velmora\n");
    KWUserDefaults defaults(path);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("count")), 12);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("name")), QStringLiteral("Velmora"));
}

// Values and odd keys come back with their own type from the file itself: once through a second
// instance on the same file, once through a copy that nothing in this process has read yet.
TEST(UserDefaults, KeysAndTypedValuesPersist)
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    const QVariantMap values{
        {QStringLiteral("ZQMediaFileLoadFinished o.o"), true},
        {QStringLiteral("keyZelkConvertDidSafeTerminate_0.0"), QVariant::fromValue<qint64>(-3)},
        {QStringLiteral("with.dots and spaces"), 2.5},
        {QStringLiteral("percent%2Fescape"), QStringLiteral("@looks like a type")},
        {QStringLiteral("back\\slash"), QStringLiteral("é ✓")},
        {QStringLiteral("slash/inside"), QStringLiteral("not a group")},
        {QStringLiteral("data"), bytes},
        {QStringLiteral("oneItemList"), QStringList{QStringLiteral("only")}},
        {QStringLiteral("emptyList"), QVariantList{}},
        {QStringLiteral("mixedList"), QVariantList{1, QStringLiteral("two"), false, QByteArray("\0\1", 2)}},
        {QStringLiteral("dictionary"),
         QVariantMap{{QStringLiteral("n"), 1}, {QStringLiteral("list"), QVariantList{2.5, QStringLiteral("x")}}}},
        {QStringLiteral("date"), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC)},
    };
    const QString path = settingsPath();
    {
        KWUserDefaults writer(path);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            writer.setObject(it.key(), it.value());
        ASSERT_TRUE(writer.synchronize());
    }
    const QString copy = path + QStringLiteral(".copy");
    ASSERT_TRUE(QFile::copy(path, copy));

    for (const QString &file : {path, copy}) {
        KWUserDefaults reader(file);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const QVariant back = reader.objectForKey(it.key());
            EXPECT_STREQ(back.metaType().name(), it.value().metaType().name()) << it.key().toStdString();
            EXPECT_EQ(back, it.value()) << it.key().toStdString();
        }
    }
    KWUserDefaults reader(copy);
    EXPECT_EQ(reader.dataForKey(QStringLiteral("data")), bytes);
    EXPECT_EQ(reader.arrayForKey(QStringLiteral("oneItemList")), QVariantList{QStringLiteral("only")});
    EXPECT_EQ(reader.dictionaryForKey(QStringLiteral("dictionary")).value(QStringLiteral("n")).toInt(), 1);
}

TEST(UserDefaults, AppleLanguagesFallBackToTheSystem)
{
    const QString path = settingsPath();
    KWUserDefaults defaults(path);
    EXPECT_EQ(defaults.appleLanguages(), QLocale::system().uiLanguages());

    defaults.registerDefaults({{kKWAppleLanguagesKey, QStringList{QStringLiteral("fr"), QStringLiteral("en")}}});
    EXPECT_EQ(defaults.appleLanguages(), (QStringList{QStringLiteral("fr"), QStringLiteral("en")}));

    defaults.setObject(kKWAppleLanguagesKey, QVariantList{QStringLiteral("de")});
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(KWUserDefaults(path).appleLanguages(), QStringList{QStringLiteral("de")});

    defaults.setObject(kKWAppleLanguagesKey, QStringList{});
    EXPECT_EQ(defaults.appleLanguages(), QLocale::system().uiLanguages());
}

} // namespace
