#include "Utilities/KWLog.h"

#include "platform/KWBundle.h"
#include "platform/KWNotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <thread>

using velmora::test::readFile;

namespace {

class KWLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        QDir(KWApplicationSupportPath()).removeRecursively();
    }
    void TearDown() override { KWLogger::discardSharedLoggerForTesting(); }

    static QString logPath() { return KWApplicationSupportPath() + QStringLiteral("/Velmora.log"); }
};

const QRegularExpression kEntry(QStringLiteral(
    R"(^\d{4}:\d{2}:\d{2} \d{1,2}:\d{2} (AM|PM) \[Velmora\]: )"));

TEST_F(KWLogTest, FirstRunWritesHeaderAndEntriesInTheirFormat)
{
    KWLog("hello %@ %d", QStringLiteral("world"), 7);
    KWLog("two\nlines");
    KWLogRaw("raw %s", "text");
    KWLog(nullptr);

    EXPECT_TRUE(KWLastSavedLogFilePath().isNull());
    const QString text = QString::fromUtf8(readFile(logPath()));
    const QStringList parts = text.split(QLatin1Char('\n'));
    ASSERT_EQ(parts.size(), 6);
    EXPECT_TRUE(parts[0].startsWith(QLatin1String("Log Created on "))) << parts[0].toStdString();
    EXPECT_EQ(parts[1], QString());
    EXPECT_TRUE(kEntry.match(parts[2]).hasMatch()) << parts[2].toStdString();
    EXPECT_TRUE(parts[2].endsWith(QLatin1String("]: hello world 7")));
    // A message with a line feed is written unchanged and the entry still ends with one.
    EXPECT_TRUE(parts[3].endsWith(QLatin1String("]: two")));
    EXPECT_EQ(parts[4], QStringLiteral("lines"));
    // The raw text stands alone: no date, no name, no line end added.
    EXPECT_EQ(parts[5], QStringLiteral("raw text"));
}

TEST_F(KWLogTest, SecondRunKeepsThePreviousLogBesideTheNewOne)
{
    KWLog("first run");
    KWLogger::discardSharedLoggerForTesting();
    KWLog("second run");

    const QString kept = KWApplicationSupportPath() + QStringLiteral("/Velmora-previous.log");
    EXPECT_EQ(KWLastSavedLogFilePath(), kept);
    EXPECT_TRUE(readFile(kept).contains("first run"));
    const QByteArray current = readFile(logPath());
    EXPECT_TRUE(current.contains("second run"));
    EXPECT_FALSE(current.contains("first run"));
    EXPECT_TRUE(current.startsWith("Log Created on "));
}

TEST_F(KWLogTest, NothingIsWrittenAfterTheApplicationQuits)
{
    KWLog("before");
    KWNotificationCenter::defaultCenter().post(kKWApplicationWillTerminateNotification);
    KWLog("after");
    const QByteArray text = readFile(logPath());
    EXPECT_TRUE(text.contains("before"));
    EXPECT_FALSE(text.contains("after"));
}

TEST_F(KWLogTest, EntriesFromManyThreadsStayWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                KWLog("thread %d entry %d %@", t, i, QString(200, QLatin1Char('x')));
        });
    for (auto &thread : threads)
        thread.join();
    const QStringList lines = QString::fromUtf8(readFile(logPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int entries = 0;
    for (const QString &line : lines.mid(1)) {
        ASSERT_TRUE(kEntry.match(line).hasMatch()) << line.toStdString();
        ASSERT_TRUE(line.endsWith(QString(200, QLatin1Char('x'))));
        ++entries;
    }
    EXPECT_EQ(entries, 800);
}

} // namespace
