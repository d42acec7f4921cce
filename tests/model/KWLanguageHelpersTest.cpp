/*
 * Checks the language and text-file helpers against tables of inputs and expected results: names
 * for language codes, the subtitle font for a language, output names with an extension and the
 * charset of a text file. The name lookup is covered twice, by hand-picked codes and by looking up
 * each row of both language tables under its own code. The charset tests put small files into a
 * temporary directory and pass their paths on. A null result means no name or no charset.
 */
#include "model/KWLanguageHelpers.h"
#include "model/KWLanguageTables.h"
#include "platform/KWBundle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

struct LanguageCase {
    const char *code;
    const char *expected; // nullptr: no name
};

// Two-letter codes match in either case. Longer ones are cut to three characters and must match a
// lower-case row exactly, so english finds eng, but fr-FR becomes fr- and finds nothing.
TEST(KWLanguageNameForCode, LooksUpTwoAndThreeLetterCodes)
{
    const LanguageCase cases[] = {
        {"en", "English"},
        {"EN", "English"},
        {"En", "English"},
        {"eng", "English"},
        {"english", "English"}, // cut to "eng"
        {"ENG", nullptr},       // three-letter codes are case-sensitive
        {"Eng", nullptr},
        {"fr-FR", nullptr},     // cut to "fr-"
        {"zh-Hant", nullptr},
        {"", nullptr},
        {"e", nullptr},
        {nullptr, nullptr},
        // First and last rows of both tables.
        {"AA", "Afar"},
        {"zu", "Zulu"},
        {"aar", "Afar"},
        {"zza", "Zaza"},
        // Bibliographic and terminology codes both have rows.
        {"fre", "French"},
        {"fra", "French"},
        {"ger", "German"},
        {"deu", "German"},
        {"chi", "Chinese"},
        {"zho", "Chinese"},
        // Short forms of the ISO names.
        {"gre", "Modern Greek"},
        {"ell", "Modern Greek"},
        {"grc", "Ancient Greek"},
        {"ang", "Old English"},
        {"enm", "Middle English"},
        {"arc", "Official Aramaic"},
        {"afa", "Afro-Asiatic"},
        {"sla", "Slavic"},
        {"alg", "Algonquian languages"},
        {"gla", "Scottish Gaelic"},
        {"nob", "Norwegian Bokmal"},
        {"vol", "Volap\xc3\xbck"},
        {"mis", "Uncoded languages"},
        {"mul", "Multiple languages"},
        {"und", "Undetermined"},
        {"zxx", "No linguistic content"},
        // Withdrawn and 1988 codes.
        {"mol", "Moldavian"},
        {"scc", "Serbian"},
        {"scr", "Croatian"},
        {"iw", "Hebrew"},
        {"IN", "Indonesian"},
        {"ji", "Yiddish"},
        {"JW", "Javanese"},
        {"MO", "Moldavian"},
        {"HE", nullptr}, // today's code for Hebrew is not in the 1988 table
        {"VO", "Volapuk"},
        // Absent codes between rows.
        {"AC", nullptr},
        {"zz", nullptr},
        {"aaa", nullptr},
        {"zzz", nullptr},
        {"cnr", nullptr},
    };
    for (const LanguageCase &c : cases) {
        SCOPED_TRACE(c.code ? c.code : "(null)");
        const char *name = KWLanguageNameForCode(c.code);
        if (!c.expected) {
            // The message is built only when the check fails, and name is not null then.
            EXPECT_EQ(name, nullptr) << name;
        } else {
            EXPECT_STREQ(name, c.expected);
        }
    }
}

// Strict order also rules out a code that occurs twice. The closing check compares pointers, not
// text: the lookup has to return the name held by this very row.
void expectSortedTable(std::span<const KWLanguageRow> rows, std::size_t count, std::size_t codeLength,
                       bool upperCase)
{
    // A failed ASSERT leaves only this helper, so the caller still checks the other table.
    ASSERT_EQ(rows.size(), count);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const KWLanguageRow &row = rows[i];
        SCOPED_TRACE(row.code);
        ASSERT_EQ(std::strlen(row.code), codeLength);
        for (const char *p = row.code; *p; ++p) {
            EXPECT_TRUE(upperCase ? (*p >= 'A' && *p <= 'Z') : (*p >= 'a' && *p <= 'z'));
        }
        EXPECT_GT(std::strlen(row.name), 0u);
        if (i > 0) {
            EXPECT_LT(std::strcmp(rows[i - 1].code, row.code), 0) << "after " << rows[i - 1].code;
        }
        // Every row is reachable through the search.
        EXPECT_EQ(KWLanguageNameForCode(row.code), row.name);
    }
}

TEST(KWLanguageTables, AreStrictlySortedAndComplete)
{
    // The counts have to change along with the tables.
    expectSortedTable(KWTwoLetterLanguageRows(), 136, 2, true);
    expectSortedTable(KWThreeLetterLanguageRows(), 507, 3, false);
}

TEST(KWSubtitleFontPathForLanguage, ChoosesSimSunOnlyForTraditionalChinese)
{
    // The two asserts on the endings make sure that the expected paths differ; if both were empty,
    // the comparisons below could pass for the wrong font.
    const QString simSun = KWBundleResourcePath(QStringLiteral("fonts/SimSun.ttf"));
    const QString arial = KWBundleResourcePath(QStringLiteral("fonts/Arial.ttf"));
    ASSERT_TRUE(simSun.endsWith(QStringLiteral("/fonts/SimSun.ttf"))) << simSun.toStdString();
    ASSERT_TRUE(arial.endsWith(QStringLiteral("/fonts/Arial.ttf"))) << arial.toStdString();

    const struct {
        const char *code;
        const QString &expected;
    } cases[] = {
        {"zh-Hant", simSun}, {"zh-hant", simSun}, {"ZH-HANT", simSun}, {"zh-Hans", arial},
        {"zh", arial},       {"ja", arial},       {"en", arial},       {"", arial},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KWSubtitleFontPathForLanguage(QString::fromUtf8(c.code)), c.expected) << c.code;
    // A null QString, unlike the empty but non-null one that fromUtf8 makes of "" in the table.
    EXPECT_EQ(KWSubtitleFontPathForLanguage(QString()), arial);
}

TEST(KWOutputNameWithExtension, AppendsOrReplacesTheExtension)
{
    // Mode 0 appends unless the name already ends in the extension, whatever its case. Mode 1
    // replaces the last extension alone, or appends when there is none; the dot in my.folder
    // belongs to a directory and does not count. Another mode or a null extension leaves the name
    // unchanged.
    const struct {
        QString name;
        QString extension;
        int mode;
        QString expected;
    } cases[] = {
        {"clip.MP4", "mp4", 0, "clip.MP4"},
        {"clip.mov", "mp4", 0, "clip.mov.mp4"},
        {"clip", "mp4", 0, "clip.mp4"},
        {"clip.mov", "mp4", 1, "clip.mp4"},
        {"clip", "mp4", 1, "clip.mp4"},
        {"archive.tar.gz", "zip", 1, "archive.tar.zip"},
        {"/out/my.folder/clip", "mp4", 1, "/out/my.folder/clip.mp4"},
        {"/out/my.folder/clip", "mp4", 0, "/out/my.folder/clip.mp4"},
        {"clip.mov", QString(), 0, "clip.mov"},
        {"clip.mov", QString(), 1, "clip.mov"},
        {"clip.mov", "mp4", 2, "clip.mov"},
        {"clip.mov", "mp4", -1, "clip.mov"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " / " + c.extension.toStdString() + " / " +
                     std::to_string(c.mode));
        EXPECT_EQ(KWOutputNameWithExtension(c.name, c.extension, c.mode), c.expected);
    }
}

TEST(KWDetectFileCharset, GivesNullForFilesWithoutText)
{
    const QString dir = velmora::test::makeTempDir();
    EXPECT_TRUE(KWDetectFileCharset(dir + QStringLiteral("/missing.srt")).isNull());
    EXPECT_TRUE(KWDetectFileCharset(velmora::test::writeFile(dir + "/empty.srt", {})).isNull());
    EXPECT_TRUE(KWDetectFileCharset(dir).isNull());
    EXPECT_TRUE(KWDetectFileCharset(QString()).isNull());
}

TEST(KWDetectFileCharset, ReadsSmallTextFiles)
{
    const QString dir = velmora::test::makeTempDir();
    const QString path = velmora::test::writeFile(
        dir + "/plain.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello there, how are you?\n\n");
    // Plain ASCII is also valid UTF-8 but keeps its own name; it takes a non-ASCII byte to get
    // UTF-8.
    EXPECT_EQ(KWDetectFileCharset(path), QStringLiteral("ASCII"));
}

// Valid UTF-8 with a few accented letters among plain ASCII is UTF-8, whatever a statistical
// guess would say (the first two alone are guessed as IBM852 and ISO-8859-1); anything that is
// not well-formed UTF-8 is left to the detector.
TEST(KWDetectFileCharset, ValidUTF8WithAnyNonASCIIByteIsUTF8)
{
    const QByteArray cue("1\n00:00:01,000 --> 00:00:02,000\n");
    // Literals are split after some escapes because a hex escape takes in every hex digit that
    // follows, so \x9f and e would merge. The last two cases look like UTF-8 but break its rules:
    // C0 AF spells a slash in two bytes, and ED A0 80 is the surrogate D800.
    const struct {
        const char *name;
        QByteArray text;
        bool utf8;
    } cases[] = {
        {"German sharp s", cue + "Stra\xc3\x9f" "e\n\n", true},
        {"one Swedish letter", cue + "Welcome to Malm\xc3\xb6\n\n", true},
        {"byte-order mark on ASCII", "\xef\xbb\xbf" + cue + "Hello\n\n", true},
        {"four-byte letter", cue + "Smile \xf0\x9f\x98\x80\n\n", true},
        {"the same letter in Latin-1", cue + "Welcome to Malm\xf6\n\n", false},
        {"sequence cut at the end", cue + "Stra\xc3", false},
        {"overlong slash", cue + "a\xc0\xaf" "b\n\n", false},
        {"encoded surrogate", cue + "a\xed\xa0\x80" "b\n\n", false},
    };
    const QString dir = velmora::test::makeTempDir();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString charset = KWDetectFileCharset(velmora::test::writeFile(dir + "/cue.srt", c.text));
        // For malformed text the guess is the detector's own, so only UTF-8 is ruled out.
        if (c.utf8)
            EXPECT_EQ(charset, QStringLiteral("UTF-8"));
        else
            EXPECT_NE(charset, QStringLiteral("UTF-8"));
    }
}

TEST(KWDetectFileCharset, NeverOpensAFifoForReading)
{
    const QString fifo = velmora::test::makeTempDir() + QStringLiteral("/pipe.srt");
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);

    // A blocking open or read would wait for a writer forever; run the call aside so that a
    // regression fails the test instead of hanging it.
    auto result = std::make_shared<std::promise<QString>>();
    std::future<QString> done = result->get_future();
    std::thread([fifo, result] { result->set_value(KWDetectFileCharset(fifo)); }).detach();
    // Has to come before get(), which would wait without limit. A future taken from a promise does
    // not block when destroyed, so a timeout ends the test at once.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(done.get().isNull());
}

} // namespace
