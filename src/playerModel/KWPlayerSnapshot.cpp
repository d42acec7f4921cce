#include "playerModel/KWPlayerSnapshot.h"

#include "Utilities/KWLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QThreadPool>

namespace {

// One snapshot at a time: the next free name is only taken once the previous file stands. The
// queue is emptied when the program ends: a snapshot taken just before Quit is still written.
QThreadPool &snapshotQueue()
{
    static QThreadPool queue;
    static const bool once = [] {
        queue.setMaxThreadCount(1);
        return true;
    }();
    (void)once;
    return queue;
}

QString firstFreeName(const QDir &folder)
{
    for (int number = 1;; ++number) {
        const QString name = QStringLiteral("shot%1.png").arg(number, 4, 10, QLatin1Char('0'));
        if (!folder.exists(name))
            return folder.filePath(name);
    }
}

void writeSnapshot(const QImage &frame, const QSize &shownSize, const QString &folderPath)
{
    if (frame.isNull() || folderPath.isEmpty())
        return;
    if (!QDir().mkpath(folderPath)) {
        KWLog("snapshot: the folder %@ cannot be made", folderPath);
        return;
    }
    const QSize size = shownSize.isEmpty() ? frame.size() : shownSize;
    const QImage picture =
        size == frame.size() ? frame : frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString path = firstFreeName(QDir(folderPath));
    // Written aside and renamed when complete: nobody ever sees half a picture under the name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
        KWLog("snapshot: %@ cannot be written: %@", path, file.errorString());
}

} // namespace

void KWSavePlayerSnapshot(const QImage &frame, const QSize &shownSize, const QString &folder)
{
    if (frame.isNull())
        return;
    snapshotQueue().start([frame, shownSize, folder] { writeSnapshot(frame, shownSize, folder); });
}
