#pragma once
// Real conversions of the builder tests: the shipped profiles of a builder, a record run through
// the av-encoder driver into ffmpeg (with ffmpeg's last lines kept for a refusal), and what
// ffprobe and ffmpeg's filters read back from an output.

#include "ArgvTestSupport.h"
#include "support/MediaProbe.h"
#include "support/ShippedProfiles.h"

#include "convertAndProfile/encoder/KWAVEncoder.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

#include <cmath>
#include <cstring>
#include <string>
#include <mutex>

namespace velmora::test {

inline constexpr int kEngineProbeTimeoutMs = 60000;

// A string or number field as text.
inline std::string text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : std::to_string(value.toInt());
}

// The value after the last occurrence of the option in the vector; null when absent.
inline QString optionValue(const QStringList &vector, const char *option)
{
    const qsizetype at = vector.lastIndexOf(QLatin1String(option));
    return at >= 0 && at + 1 < vector.size() ? vector.at(at + 1) : QString();
}

// A builder's name as a test name: "Video_To_MPEG4_With_AVEncoder" gives "MPEG4".
inline std::string builderTestName(const char *builder)
{
    std::string name = builder;
    if (name.rfind("Video_To_", 0) == 0)
        name = name.substr(std::strlen("Video_To_"));
    return name.substr(0, name.find("_With"));
}

// ffmpeg's last output lines of the running encode, for the message of a refused vector.
class EncodeLog {
public:
    static void clear()
    {
        std::lock_guard guard(lock());
        lines().clear();
    }
    static void collect(const char *line)
    {
        std::lock_guard guard(lock());
        lines().append(QString::fromUtf8(line).trimmed());
        if (lines().size() > 40)
            lines().removeFirst();
    }
    static std::string text()
    {
        std::lock_guard guard(lock());
        return lines().join(QLatin1Char('\n')).toStdString();
    }

private:
    static std::mutex &lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }
};

// Runs the record through the driver; a refusal fails the test with the vector and ffmpeg's
// message.
inline bool encode(KWArgument &argument)
{
    EncodeLog::clear();
    if (AVEncoderInit(nullptr, nullptr) != 0) {
        ADD_FAILURE() << "the driver did not start";
        return false;
    }
    AVEncoderSetLogCallback(&EncodeLog::collect);
    const int result = AVEncoderEncode(argument.argc, argument.argv, argument.duration);
    AVEncoderRelease();
    if (result == kAVEncoderSucceeded)
        return true;
    ADD_FAILURE() << words(&argument).join(QLatin1Char(' ')).toStdString() << "\nffmpeg: " << EncodeLog::text();
    return false;
}

// Builds the item's record and runs it; false when there is no record or ffmpeg refuses it.
inline bool convertItem(KWArgvAssembler builder, ZQBasicMediaNode *item, const QString &outputDir,
                        int *duration = nullptr)
{
    Argument argument(builder(item, 0, makeOptions(outputDir)));
    if (!argument) {
        ADD_FAILURE() << "no record";
        return false;
    }
    if (duration)
        *duration = argument->duration;
    return encode(*argument);
}

// Pixels of the lower third that differ clearly between the two pictures; -1 when they cannot
// be compared.
inline int differingPixelsBelow(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = a.height() * 2 / 3; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64;
    }
    return count;
}

// An MP4 copy of the 5 s fixture with the cues as a timed-text (tx3g) track, in the folder.
inline QString timedTextCopy(const QString &folder, const QString &cues)
{
    const QString timedText = folder + QStringLiteral("/timed-text.mp4");
    QProcess mux;
    mux.start(QStringLiteral("ffmpeg"),
              {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
               QStringLiteral("-i"), fixturePath(QStringLiteral("media/small.mp4")), QStringLiteral("-i"), cues,
               QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c"),
               QStringLiteral("copy"), QStringLiteral("-c:s"), QStringLiteral("mov_text"), timedText});
    if (!mux.waitForFinished(kEngineProbeTimeoutMs) || mux.exitCode() != 0) {
        ADD_FAILURE() << mux.readAllStandardError().toStdString();
        return {};
    }
    return timedText;
}

} // namespace velmora::test
