// File names that are not valid UTF-8: which byte strings are, how a log line shows them, and
// how a path that lost such bytes is told from one that names a file.

#include "platform/KWFileNameEncoding.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

TEST(KWFileNameEncoding, InvalidBytesAreShownAsHexInLogLines)
{
    const struct {
        QByteArray bytes;
        bool valid;
        QString shown;
    } cases[] = {
        {"movie.mp4", true, QStringLiteral("movie.mp4")},
        {"caf\xc3\xa9.mp4", true, QString::fromUtf8("caf\xc3\xa9.mp4")},
        {"\xf0\x9f\x8e\xac", true, QString::fromUtf8("\xf0\x9f\x8e\xac")},
        {"caf\xe9.mp4", false, QStringLiteral("caf\\xE9.mp4")},              // Latin-1
        {"\xc3", false, QStringLiteral("\\xC3")},                            // cut sequence
        {"\xc0\xaf", false, QStringLiteral("\\xC0\\xAF")},                   // overlong "/"
        {"\xed\xa0\x80", false, QStringLiteral("\\xED\\xA0\\x80")},          // surrogate
        {"\xf4\x90\x80\x80", false, QStringLiteral("\\xF4\\x90\\x80\\x80")}, // past U+10FFFF
        {"a\nb", true, QStringLiteral("a\\x0Ab")},                           // no line break in the log
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(KWIsValidUTF8FileName(c.bytes), c.valid);
        EXPECT_EQ(KWFileNameBytesForLog(c.bytes), c.shown);
    }
}

TEST(KWFileNameEncoding, ADecodedPathThatNamesNothingLostItsBytes)
{
    const QString folder = velmora::test::makeTempDir();
    const QByteArray latin1 = QFile::encodeName(folder) + "/caf\xe9.mp4";
    const QString decoded = QFile::decodeName(latin1);
    ASSERT_TRUE(decoded.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(KWPathLostInvalidUTF8(decoded));

    // A name that really holds U+FFFD names its file.
    const QString replacement = velmora::test::writeFile(folder + QString::fromUtf8("/a\xef\xbf\xbd.mp4"), "x");
    EXPECT_FALSE(KWPathLostInvalidUTF8(replacement));
    EXPECT_FALSE(KWPathLostInvalidUTF8(folder + QStringLiteral("/missing.mp4")));
}
