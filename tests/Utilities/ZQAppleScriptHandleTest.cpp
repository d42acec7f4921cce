// The hand-offs: music-library lists checked for equal length, mail handed to the platform, and
// scripts refused with a log line.

#include "Utilities/ZQAppleScriptHandle.h"

#include "Utilities/KWLog.h"
#include "platform/KWPlatformActions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

using velmora::test::readFile;

namespace {

// The marker is written before the size is read, so the returned offset lies behind it and text
// read from there on holds only later lines.
qint64 logSize()
{
    KWLog("mark");
    return QFileInfo(KWCurrentLogFilePath()).size();
}

// The offset counts bytes, so the cut is made on the raw file contents and only the rest is
// decoded as UTF-8.
QString logSince(qint64 offset)
{
    return QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(offset));
}

TEST(ZQAppleScriptHandleTest, HandOffsGoToThePlatformOrAnswerNo)
{
    // The fake stays the shared platform object until the last line of the test, and its list of
    // calls grows until clear() is called.
    auto fake = std::make_shared<KWFakePlatformActions>();
    KWPlatformActions::setShared(fake);
    const QStringList files = {QStringLiteral("/out/a.mp4"), QStringLiteral("/out/b \"x\".m4v")};

    // Both calls answer false and still reach the fake. It joins the paths with "|", so the empty
    // list is recorded as the bare word with a trailing space.
    EXPECT_FALSE(ZQAppleScriptHandle::copyMediaFile2iTunes(files));
    EXPECT_FALSE(ZQAppleScriptHandle::copyMediaFile2iTunes({}));
    EXPECT_EQ(fake->calls(), QStringList({QStringLiteral("musicLibrary /out/a.mp4|/out/b \"x\".m4v"),
                                          QStringLiteral("musicLibrary ")}));

    // Unequal lists: no exception, no hand-off, a log line.
    fake->clear();
    // A fresh offset is taken before each refused call, so a line logged by an earlier step cannot
    // satisfy the check that follows.
    qint64 start = logSize();
    EXPECT_FALSE(ZQAppleScriptHandle::copyMediaFile2iTunes(files, {QStringLiteral("a.mp4")}));
    EXPECT_TRUE(fake->calls().isEmpty());
    EXPECT_TRUE(logSince(start).contains(QLatin1String("Count did not match: 2 files, 1 titles")));

    start = logSize();
    EXPECT_FALSE(ZQAppleScriptHandle::executeScriptWithPath(QStringLiteral("/s.scpt"), QStringLiteral("SendMail"), {}));
    EXPECT_TRUE(logSince(start).contains(QLatin1String("AppleScript is not available")));

    EXPECT_TRUE(ZQAppleScriptHandle::sendEmailWithMail(QStringLiteral("support@example.invalid"), QStringLiteral("S \"q\""),
                                                       {QStringLiteral("/h/x.log")}, QStringLiteral("b")));
    EXPECT_EQ(fake->calls(), QStringList{QStringLiteral("composeMail support@example.invalid|S \"q\"|b|/h/x.log")});
    // The shared object outlives this test, so the fake is taken out again before other tests in
    // the process run.
    KWPlatformActions::setShared(nullptr);
}

} // namespace
