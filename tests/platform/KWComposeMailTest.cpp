// The mail hand-off through a stand-in xdg-email on PATH: every value arrives unchanged as one
// argument, a missing program and a failing one are logged, and a program that stays does not
// hold up the caller.

#include "platform/KWPlatformActions.h"

#include "Utilities/KWLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using velmora::test::EnvironmentOverride;
using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::waitFor;
using velmora::test::writeFile;

namespace {

// A stand-in that writes its arguments, each ended by a zero byte, to $XDG_EMAIL_RECORD, then
// runs the extra shell line.
QString standIn(const QByteArray &extra = {})
{
    const QString bin = makeTempDir();
    // The arguments go to a ".part" file that is then renamed, so a test waiting for the record to
    // exist never reads a half-written one. The extra line runs after the rename, so the record is
    // there even when that line fails or waits.
    const QString script = writeFile(bin + QStringLiteral("/xdg-email"),
                                     "#!/bin/sh\n"
                                     "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$XDG_EMAIL_RECORD.part\"\n"
                                     "mv \"$XDG_EMAIL_RECORD.part\" \"$XDG_EMAIL_RECORD\"\n" + extra + "\n");
    // Without the execute bit the script could not be started as a program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bin;
}

// The offset counts bytes, so the log is cut before it is decoded; cutting the decoded text would
// miss the place once a line holds a non-ASCII character.
QString logSince(qint64 offset)
{
    return QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(offset));
}

qint64 logSize()
{
    // Logged before the size is read, so the log has been written to by then and the offset lies
    // behind this line.
    KWLog("mark");
    return QFileInfo(KWCurrentLogFilePath()).size();
}

TEST(KWComposeMailTest, EveryValueArrivesAsOneUnchangedArgument)
{
    const QString record = makeTempDir() + QStringLiteral("/args");
    EnvironmentOverride path("PATH", QFile::encodeName(standIn()) + ":/usr/bin:/bin");
    EnvironmentOverride out("XDG_EMAIL_RECORD", QFile::encodeName(record));
    // Quotes, brackets, line breaks, a tab, $HOME, backquotes and a backslash would all be changed
    // or split if a shell read the values on the way.
    const QString subject = QStringLiteral("Velmora [1060] (\"1.0\") it's");
    const QString body = QStringLiteral("line one\nline two\r\n\tthree $HOME `id`");
    const QString home = makeTempDir() + QStringLiteral("/Jo \"Q\" Smith");
    const QStringList attachments = {home + QStringLiteral("/Velmora.log"), QStringLiteral("/tmp/a b\\c.txt")};
    ASSERT_TRUE(KWComposeMailWithXdgEmail(QStringLiteral("support@example.invalid"), subject, body, attachments));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(record); }));
    QList<QByteArray> got = readFile(record).split('\0');
    // A zero byte ends each argument, so the split leaves one empty piece after the last: "a\0b\0"
    // gives "a", "b" and "". Taking it off leaves just the arguments.
    ASSERT_EQ(got.takeLast(), QByteArray());
    // Options come first, with one --attach for each file, and the address comes last.
    const QList<QByteArray> expected = {"--utf8", "--subject", subject.toUtf8(), "--body", body.toUtf8(),
                                        "--attach", attachments[0].toUtf8(), "--attach", attachments[1].toUtf8(),
                                        "support@example.invalid"};
    EXPECT_EQ(got, expected);
}

TEST(KWComposeMailTest, MissingAndFailingProgramsAreLogged)
{
    {
        EnvironmentOverride path("PATH", QFile::encodeName(makeTempDir()));
        const qint64 start = logSize();
        EXPECT_FALSE(KWComposeMailWithXdgEmail(QStringLiteral("a@b.invalid"), QString(), QString(), {}));
        EXPECT_TRUE(logSince(start).contains(QLatin1String("xdg-email is not on PATH")));
    }
    const QString record = makeTempDir() + QStringLiteral("/args");
    EnvironmentOverride path("PATH", QFile::encodeName(standIn("exit 3")) + ":/usr/bin:/bin");
    EnvironmentOverride out("XDG_EMAIL_RECORD", QFile::encodeName(record));
    const qint64 start = logSize();
    // True means only that the program was started. Its exit status 3 comes later and shows up in
    // the log alone, hence the wait.
    EXPECT_TRUE(KWComposeMailWithXdgEmail(QStringLiteral("a@b.invalid"), QString(), QString(), {}));
    EXPECT_TRUE(waitFor([&] { return logSince(start).contains(QLatin1String("xdg-email ended with status 3")); }));
}

TEST(KWComposeMailTest, AProgramThatStaysDoesNotHoldUpTheCaller)
{
    // The stand-in stays until the test opens its gate (30 s at most), then marks its end.
    const QString record = makeTempDir() + QStringLiteral("/args");
    // Both names must match the ones the script builds from XDG_EMAIL_RECORD.
    const QString gate = record + QStringLiteral(".gate");
    const QString ended = record + QStringLiteral(".ended");
    // 600 rounds of 0.05 s make the 30 s, so the script ends by itself even if the gate is never
    // opened.
    EnvironmentOverride path("PATH", QFile::encodeName(standIn(
        "i=0; while [ ! -e \"$XDG_EMAIL_RECORD.gate\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
        "touch \"$XDG_EMAIL_RECORD.ended\"")) + ":/usr/bin:/bin");
    EnvironmentOverride out("XDG_EMAIL_RECORD", QFile::encodeName(record));
    EXPECT_TRUE(KWComposeMailWithXdgEmail(QStringLiteral("a@b.invalid"), QStringLiteral("s"), QString(), {}));
    // The promise, by order: composeMail has returned while the program still runs.
    EXPECT_FALSE(QFileInfo::exists(ended));
    // The record is written before the script's loop and the end mark after it, so the two
    // together show a complete run.
    writeFile(gate, "");
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(record) && QFileInfo::exists(ended); }, 30000));
}

TEST(KWComposeMailTest, TheFakeRecordsTheCall)
{
    KWFakePlatformActions fake;
    EXPECT_TRUE(fake.composeMail(QStringLiteral("a@b.invalid"), QStringLiteral("Subj"), QStringLiteral("Body"),
                                 {QStringLiteral("/x.log")}, {}));
    // The fake notes the call as one line, its values joined by "|"; the empty last argument
    // leaves no trace in it.
    EXPECT_EQ(fake.calls(), QStringList{QStringLiteral("composeMail a@b.invalid|Subj|Body|/x.log")});
}

} // namespace
