/*
 * Collects the slideshow settings in a map that is also the content of the job file, then drives
 * the engine program through that file and its output lines. The setters go through setValue(),
 * which has storage() fill in the defaults first. beginEncoding() works on a copy of the map, so
 * the settings must be complete before it is called. While it blocks, its line callback turns
 * output into messages and stores them in the members that the polling thread reads. The mutex is
 * not recursive: a method that holds it must not call one that locks it.
 */
#include "imageToVideo/ZQImageEngine.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "imageToVideo/ZQEffectManager.h"
#include "platform/KWEngineWatchdog.h"
#include "platform/KWBundle.h"
#include "platform/KWPropertyList.h"
#include "platform/KWTemporaryFolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

#include <csignal>

namespace {

const QByteArray kProgressPrefix = "progress:";
const QByteArray kResultPrefix = "result:";

// Splits at the first (parts - 1) colons: the last part keeps any further colons.
QList<QByteArray> splitFields(const QByteArray &text, int parts)
{
    // With parts = 4, "progress:10:3:/a:b.jpg" gives "progress", "10", "3" and "/a:b.jpg". Text
    // with too few colons gives fewer fields, so callers check the count before they index.
    QList<QByteArray> fields;
    qsizetype start = 0;
    while (fields.size() < parts - 1) {
        const qsizetype colon = text.indexOf(':', start);
        if (colon < 0)
            break;
        fields.append(text.mid(start, colon - start));
        start = colon + 1;
    }
    fields.append(text.mid(start));
    return fields;
}

} // namespace

// ---- The job ----

QVariantMap ZQImageEngine::storage()
{
    std::lock_guard lock(m_mutex);
    // An empty map means that the job has not been made yet. The target path is chosen once here
    // and stays the same for later calls, until setJobFolder() replaces it.
    if (m_storage.isEmpty()) {
        m_storage.insert(kZQJobShadingImageKey, ZQEffectManager::shadingImagePath());
        m_storage.insert(kZQJobBlankImageKey, ZQEffectManager::blankImagePath());
        m_storage.insert(kZQJobTargetPathKey, targetPathFor(privateFolder(), QDateTime::currentDateTime()));
    }
    return m_storage;
}

QString ZQImageEngine::privateFolder() const
{
    return m_jobFolder.isEmpty() ? KWTemporaryFolder::processFolder() : m_jobFolder;
}

// May be called before or after the other setters: an empty map gets its path later from
// storage(), a filled one gets a new path here, stamped with the time of this call.
void ZQImageEngine::setJobFolder(const QString &folder)
{
    std::lock_guard lock(m_mutex);
    m_jobFolder = folder;
    // A job made before: its movie moves along.
    if (!m_storage.isEmpty())
        m_storage.insert(kZQJobTargetPathKey, targetPathFor(privateFolder(), QDateTime::currentDateTime()));
}

void ZQImageEngine::setValue(const QString &key, const QVariant &value)
{
    // Must come before the insert: a key put into an empty map would make storage() take the job
    // as made and leave out the images and the target path. It also has to return before the lock
    // below, since it takes the same mutex.
    storage();
    std::lock_guard lock(m_mutex);
    m_storage.insert(key, value);
}

void ZQImageEngine::setShowDuration(float seconds)
{
    // The float is widened, not rounded: 0.1f is stored as about 0.1000000015, so readers of the
    // job should not compare it exactly.
    setValue(kZQJobShowDurationKey, double(seconds));
}

void ZQImageEngine::setEffectList(const QList<int> &transitions)
{
    QVariantList list;
    for (const int type : transitions)
        list.append(qint64(type));
    setValue(kZQJobEffectListKey, list);
}

void ZQImageEngine::setDataSource(const QStringList &photoPaths)
{
    setValue(kZQJobImageSquenesKey, photoPaths);
}

void ZQImageEngine::setAudioList(const QStringList &musicPaths)
{
    setValue(kZQJobAudioListKey, musicPaths);
}

void ZQImageEngine::setVideoFrameResolution(const QSizeF &size)
{
    setValue(kZQJobVideoSizeKey, sizeText(size));
}

void ZQImageEngine::setFrameRate(float framesPerSecond)
{
    setValue(kZQJobVideoFPSKey, double(framesPerSecond));
}

QString ZQImageEngine::sizeText(const QSizeF &size)
{
    // arg() writes a double with up to six significant digits: 1920 by 1080 gives "{1920, 1080}",
    // and 640.5 keeps its fraction.
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

QString ZQImageEngine::targetPathFor(const QString &folder, const QDateTime &moment)
{
    const QString stamp = KWDatedNameStamp(moment);
    // A free name: the user's own file of that name is never overwritten (and later deleted).
    return KWUniquePath(folder, QStringLiteral("Zelk Converter %1.mov").arg(stamp), 0);
}

// ---- Rendering ----

QString ZQImageEngine::execute_bin_path()
{
    KWLog("Convert image to video, use AV engine");
    return KWBundleBinPath(kZQSlideshowEngineProgram);
}

// The kind is set last, after each number has parsed, so a malformed line comes back as Ignored
// with no half-filled fields. "result:0:/j/a:b.mov" gives code 0 and "/j/a:b.mov";
// "result:x:/j/a.mov" is ignored.
ZQEngineMessage ZQImageEngine::parseEngineLine(const QByteArray &line)
{
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    ZQEngineMessage message;
    bool ok = false;
    if (text.startsWith(kProgressPrefix)) {
        const QList<QByteArray> fields = splitFields(text, 4);
        if (fields.size() != 4)
            return message;
        bool totalOk = false, currentOk = false;
        message.total = fields.at(1).toUInt(&totalOk);
        message.current = fields.at(2).toUInt(&currentOk);
        if (!totalOk || !currentOk)
            return ZQEngineMessage();
        message.imagePath = QString::fromUtf8(fields.at(3));
        message.kind = ZQEngineMessage::Progress;
    } else if (text.startsWith(kResultPrefix)) {
        const QList<QByteArray> fields = splitFields(text, 3);
        if (fields.size() != 3)
            return message;
        message.code = fields.at(1).toInt(&ok);
        if (!ok)
            return ZQEngineMessage();
        message.moviePath = QString::fromUtf8(fields.at(2));
        message.kind = ZQEngineMessage::Result;
    }
    return message;
}

void ZQImageEngine::onMPlayerOutputChanged(const QByteArray &line)
{
    const ZQEngineMessage message = parseEngineLine(line);
    if (message.kind == ZQEngineMessage::Progress) {
        // The lock is for the photo path. The two counters are atomics that totalFrames() and
        // currentFrame() read without it, so a poll can pair a new total with the previous frame
        // number.
        std::lock_guard lock(m_mutex);
        m_totalFrames = message.total;
        m_currentFrame = message.current;
        m_currentImagePath = message.imagePath;
    } else if (message.kind == ZQEngineMessage::Result) {
        std::lock_guard lock(m_mutex);
        // Code 0 alone is not enough: without a path there is no movie to hand on, so "result:0:"
        // counts as a failure too.
        if (message.code != 0 || message.moviePath.isEmpty()) {
            KWLog("err for encode image to video");
            m_videoPath.clear();
        } else {
            m_videoPath = message.moviePath;
            KWLog("success for encode image to video:%@", m_videoPath);
        }
    }
}

void ZQImageEngine::beginEncoding()
{
    // A copy, so setters called from here on do not change the job being written, and the mutex is
    // free while the engine runs.
    const QVariantMap job = storage();
    const QString target = job.value(kZQJobTargetPathKey).toString();
    const QString program = execute_bin_path();
    // Tested before the job file is created, so this early return has nothing to clean up.
    if (KWProcessRunner::findProgram(program).isEmpty()) {
        KWLog("Error: the slideshow engine program %@ is missing; the photos cannot be rendered.", program);
        return;
    }
    QString folder;
    {
        // privateFolder() expects the mutex held; the block releases it before the file work and
        // the run, whose output callback locks it.
        std::lock_guard lock(m_mutex);
        folder = privateFolder();
    }
    const QString jobPath = KWTemporaryFolder::createTemporaryFile(QStringLiteral("slideshow-"),
                                                                   QStringLiteral(".plist"), folder);
    QString error;
    if (jobPath.isEmpty() || !KWPropertyList::writeFile(jobPath, job, KWPropertyList::Format::Xml, &error)) {
        KWLog("Error: the slideshow job cannot be written (%@).", error);
        // A failed write can leave a partial file behind, while an empty path means that none was
        // created.
        if (!jobPath.isEmpty())
            QFile::remove(jobPath);
        return;
    }

    KWProcessRunner::Options options;
    // Each line is a progress report of the engine; a silent engine is ended by the watchdog.
    options.noProgressMs = KWEngineNoProgressMs();
    options.onStdoutLine = [this](const QByteArray &line) {
        // Noted before the line is parsed, so output that parses as Ignored also counts as a sign
        // of life.
        m_runner.noteProgress();
        onMPlayerOutputChanged(line);
    };
    options.onStderrLine = [](const QByteArray &line) {
        KWLog("Slideshow engine: %@", QString::fromUtf8(line));
    };
    // A stop that came earlier skips the run but still passes through the cleanup below, which
    // removes the job file already written.
    if (!m_stopped) {
        const KWProcessResult result = m_runner.run(program, {jobPath}, options);
        if (!result.succeeded() && !result.stopped())
            KWLog("The slideshow engine %@.", result.description());
        // The engine ends its drawing and its ffmpeg at once on Stop; killed, it may have left
        // its ffmpeg behind.
        if (result.stopped() && result.signal == SIGKILL)
            KWLog("The slideshow engine did not end when asked to stop; it was killed.");
        // The engine may report a movie and then fail or be stopped; its path is dropped so that
        // the cleanup below treats the movie as unfinished. The lock ends with this block because
        // finiallyVideoPath() takes it again.
        if (!result.succeeded()) {
            std::lock_guard lock(m_mutex);
            m_videoPath.clear();
        }
    }
    QFile::remove(jobPath);

    // No successful result: nothing the engine may have left at the movie's name stays.
    if (finiallyVideoPath().isEmpty() && !target.isEmpty() && QFileInfo::exists(target))
        QFile::remove(target);
}

// The flag serves a stop that comes before the check in beginEncoding(), the runner one that comes
// during the run. Nothing here clears the flag, so a stopped object does not start the engine
// again.
void ZQImageEngine::stopEncoding()
{
    m_stopped = true;
    m_runner.stop();
}

QString ZQImageEngine::finiallyVideoPath() const
{
    std::lock_guard lock(m_mutex);
    return m_videoPath;
}

QString ZQImageEngine::currentImagePath() const
{
    std::lock_guard lock(m_mutex);
    return m_currentImagePath;
}
