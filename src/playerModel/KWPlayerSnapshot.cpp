#include "playerModel/KWPlayerSnapshot.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSaveFile>
#include <QtCore/QThreadPool>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <optional>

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

struct SnapshotFailure {
    QString path;
    QString reason;
};

std::optional<SnapshotFailure> writeSnapshot(const QImage &frame, const QSize &shownSize, const QString &folderPath)
{
    if (!QDir().mkpath(folderPath)) {
        KWLog("snapshot: the folder %@ cannot be made", folderPath);
        return SnapshotFailure{folderPath, QCoreApplication::translate("KWPlayerSnapshot", "The folder cannot be made.")};
    }
    const QSize size = shownSize.isEmpty() ? frame.size() : shownSize;
    const QImage picture =
        size == frame.size() ? frame : frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString path = firstFreeName(QDir(folderPath));
    // Written aside and renamed when complete: nobody ever sees half a picture under the name.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit())
        return std::nullopt;
    // The file's own error where it has one (a full disk, no permission); the encoder gives none.
    const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QString();
    KWLog("snapshot: %@ cannot be written: %@", path, reason);
    return SnapshotFailure{path, reason.isEmpty()
                                     ? QCoreApplication::translate("KWPlayerSnapshot", "The picture could not be written.")
                                     : reason};
}

} // namespace

void KWSavePlayerSnapshot(const QImage &frame, const QSize &shownSize, const QString &folder, QWidget *shownIn)
{
    if (frame.isNull())
        return;
    QPointer<QWidget> view(shownIn);
    snapshotQueue().start([frame, shownSize, folder, view] {
        const std::optional<SnapshotFailure> failure =
            folder.isEmpty() ? SnapshotFailure{folder, QCoreApplication::translate("KWPlayerSnapshot", "No folder is set for snapshots.")}
                             : writeSnapshot(frame, shownSize, folder);
        QCoreApplication *application = QCoreApplication::instance();
        if (!failure || !application)
            return;
        QMetaObject::invokeMethod(
            application,
            [view, failure] {
                if (view)
                    KWShowSnapshotFailure(view->window(), failure->path, failure->reason);
            },
            Qt::QueuedConnection);
    });
}

QMessageBox *KWShowSnapshotFailure(QWidget *window, const QString &path, const QString &reason)
{
    auto *alert = window ? window->findChild<QMessageBox *>(kKWSnapshotFailureAlertName, Qt::FindDirectChildrenOnly)
                         : nullptr;
    if (!alert) {
        // Non-modal: the preview plays on and the window takes clicks while it is up.
        alert = new QMessageBox(window);
        alert->setObjectName(kKWSnapshotFailureAlertName);
        alert->setWindowTitle(KWBundleName());
        alert->setIcon(QMessageBox::Warning);
        alert->addButton(QCoreApplication::translate("KWPlayerSnapshot", "OK"), QMessageBox::AcceptRole);
        alert->setTextFormat(Qt::PlainText);
        alert->setWindowModality(Qt::NonModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setText(QCoreApplication::translate("KWPlayerSnapshot", "The snapshot could not be saved."));
    }
    // A path has no spaces to wrap at: it may break after each separator instead.
    QString breakable = path;
    breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    alert->setInformativeText(breakable + QLatin1Char('\n') + reason);
    alert->show();
    alert->raise();
    return alert;
}
