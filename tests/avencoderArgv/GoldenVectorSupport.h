#pragma once
// Golden vectors: the item of ArgvTestSupport (1280x720, 29.97 fps, 100 s, phase 1 VBR 1500k
// max 2500k, 4x3) changed by a case, its vector compared word for word with an expected text
// whose placeholders stand for the options a family repeats.

#include "ArgvTestSupport.h"

#include <QtCore/QRegularExpression>

#include <functional>
#include <utility>

namespace velmora::test {

struct VectorFixture {
    std::shared_ptr<KWFileNode> item;
    KWConvertOptions options;
};
using VectorChange = std::function<void(VectorFixture &)>;

// Placeholder and the text it stands for; a text may hold further placeholders.
using VectorParts = QList<std::pair<QString, QString>>;

inline KWProfile &profileOf(VectorFixture &f)
{
    return *f.item->profile();
}

inline void trim(VectorFixture &f, float start, float end)
{
    f.item->setting()->setTrimEnable(true);
    f.item->setting()->setTrimStartPercent(start);
    f.item->setting()->setTrimEndPercent(end);
}

// An inner subtitle track of the codec, chosen.
inline std::shared_ptr<KWTSubtitle> innerSubtitle(VectorFixture &f, const char *codecID, int sid = 3)
{
    auto subtitle = std::make_shared<KWTSubtitle>();
    subtitle->setSid(sid);
    subtitle->setCodecID(QString::fromLatin1(codecID));
    f.item->setSubtitleTracks({subtitle});
    f.item->setting()->setSubtitleIndex(0);
    return subtitle;
}

inline void pictureSubtitle(VectorFixture &f)
{
    innerSubtitle(f, "S_HDMV/PGS");
}

inline void keepOriginRate(VectorFixture &f, float fps)
{
    profileOf(f).videoFrameRate()->setCurrentValue(QStringLiteral("keep origin"));
    f.item->videoTracks()[0]->setFps(fps);
}

inline void setVideoCodec(VectorFixture &f, const char *codec)
{
    profileOf(f).videoCodec()->setCurrentValue(QString::fromLatin1(codec));
}

// A thread count other than the processor count, which some families write.
inline void moreThreads(VectorFixture &f)
{
    f.options.threads = KWProcessorCount() + 1;
}

// Builds the vector of the changed item and compares it with the expected text, in which the
// parts, %THREADS% and %OUT% (the output path) are filled in and a temporary subtitle copy reads
// %COPY%. A null suffix keeps the profile's own.
inline void expectVector(KWArgvAssembler builder, const char *name, const VectorChange &change, const char *expected,
                         int duration, const VectorParts &parts, const QString &suffix = QString())
{
    SCOPED_TRACE(name);
    ScopedArgvTemporaryFolder temporary(makeTempDir());
    const QString out = makeTempDir();
    VectorFixture f{makeItem(), makeOptions(out)};
    if (!suffix.isNull())
        profileOf(f).setFileNameSuffix(suffix);
    if (change)
        change(f);
    Argument argument(builder(f.item.get(), 0, f.options));
    ASSERT_TRUE(argument);
    QString text = QString::fromUtf8(expected);
    for (QString previous; previous != text;) {
        previous = text;
        for (const auto &[key, value] : parts)
            text.replace(key, value);
    }
    text.replace(QStringLiteral("%THREADS%"), QString::number(f.options.threads));
    const QString output = GenOutputPath(out, QStringLiteral("clip"), profileOf(f).fileNameSuffix());
    text.replace(QStringLiteral("%OUT%"), output);
    const QStringList vector = words(argument.get());
    EXPECT_EQ(argument->argc, vector.size());
    QString actual = vector.join(QLatin1Char(' '));
    // Temporary copies have random names.
    static const QRegularExpression copy(QStringLiteral("\\S+/(vrsub)\\w+\\.\\w+"));
    actual.replace(copy, QStringLiteral("%COPY%"));
    EXPECT_EQ(actual.toStdString(), text.toStdString());
    EXPECT_EQ(argument->duration, duration);
    EXPECT_EQ(f.item->outputName(), output);
}

} // namespace velmora::test
