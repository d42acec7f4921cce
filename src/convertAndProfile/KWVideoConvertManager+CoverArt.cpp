// Cover art for DVD outputs: the disc's cover written into an MP4-family file as PNG artwork by
// the tag program (it refuses TIFF).

#include "convertAndProfile/KWVideoConvertManager.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "platform/KWProcessRunner.h"
#include "platform/KWTemporaryFolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

constexpr char kAtomicParsleyProgram[] = "AtomicParsley";
constexpr int kTaggerTimeoutMs = 120000;
const QStringList kTaggedExtensions = {QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("3gp")};

QString taggerPath()
{
    const QString chosen = qEnvironmentVariable(kKWAtomicParsleyEnvironmentVariable);
    return KWProcessRunner::findProgram(chosen.isEmpty() ? QString::fromLatin1(kAtomicParsleyProgram) : chosen);
}

// Removes the cover picture when the artwork step ends.
class CoverFile {
public:
    explicit CoverFile(QString path) : m_path(std::move(path)) {}
    ~CoverFile()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    CoverFile(const CoverFile &) = delete;
    CoverFile &operator=(const CoverFile &) = delete;
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

} // namespace

bool KWVideoConverterAddCoverArt(const QString &outputPath, const QImage &cover)
{
    const QFileInfo output(outputPath);
    if (!kTaggedExtensions.contains(output.suffix().toLower()) || cover.isNull() || !output.isFile())
        return false;
    const QString tagger = taggerPath();
    if (tagger.isEmpty()) {
        KWLog("Cover art: the tag program %s was not found; %@ keeps no artwork", kAtomicParsleyProgram, outputPath);
        return false;
    }

    // The manager's temporary files live in the run folder that the run opened, else in the
    // process folder; the picture's name is unguessable either way.
    const CoverFile picture(KWTemporaryFolder::createTemporaryFile(kKWCoverFilePrefix, QStringLiteral(".png"),
                                                                   KWVideoConverterTemporaryFolder()));
    if (picture.path().isEmpty() || !cover.save(picture.path(), "PNG")) {
        KWLog("Cover art: the cover picture could not be written; %@ keeps no artwork", outputPath);
        return false;
    }

    const QString folder = output.absolutePath();
    const QString original = output.absoluteFilePath();
    // The hidden name is a byte longer than the file's: at the file system's limit it gives up
    // the end of its base.
    const QString hidden = KWUniquePath(
        folder, KWFittedFileName(QLatin1Char('.') + output.completeBaseName(), QLatin1Char('.') + output.suffix(),
                                 KWFileNameByteLimit(folder)),
        0);
    if (!QFile::rename(original, hidden)) {
        KWLog("Cover art: %@ could not be moved aside; it keeps no artwork", original);
        return false;
    }

    KWProcessRunner runner;
    KWProcessRunner::Options options;
    options.expectedOutputFile = original;
    options.timeoutMs = kTaggerTimeoutMs;
    const KWProcessResult result = runner.run(
        tagger, {hidden, QStringLiteral("--artwork"), picture.path(), QStringLiteral("-o"), original}, options);
    if (result.succeeded()) {
        QFile::remove(hidden);
        return true;
    }
    // Whatever the program left at the output goes; the untouched file comes back.
    QFile::remove(original);
    if (!QFile::rename(hidden, original))
        KWLog("Cover art: %@ could not be moved back from %@", original, hidden);
    KWLog("Cover art: the tag program %@ for %@; the file is left as it was", result.description(), original);
    return false;
}
