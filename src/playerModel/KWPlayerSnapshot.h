#pragma once
// Snapshots of the previews, taken from the frame the window shows instead of asking the player
// program: Debian's mplayer never answers "screenshot 0" for some widths (854 and 856 among them,
// the common 480p web sizes) and stops playing when asked.
//
// - The picture is the frame as the preview shows it: upright (the player turned it), scaled to
//   the size the clip is shown at (a 720 x 576 frame at 16:9 becomes 1024 x 576).
// - It is written as the first free "shotNNNN.png" (four digits or more, from 0001) in the folder,
//   the names the player program used, on a worker thread of its own: snapshots are written one
//   after the other, so two quick ones get two names, and the window never waits for the encoder.
// - The file appears whole: it is written under another name and renamed when complete.
// - A snapshot that cannot be written (a folder that cannot be made, a full disk) is logged and
//   told in a non-modal alert over the window the preview is shown in; the preview plays on.

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

class QMessageBox;
class QWidget;

// Writes the picture on the snapshot thread and returns at once. A frame without pixels writes
// nothing. A failure is told over shownIn's window as it is then (full screen or not), while
// shownIn exists.
void KWSavePlayerSnapshot(const QImage &frame, const QSize &shownSize, const QString &folder, QWidget *shownIn);

// The alert of a snapshot that could not be written, over the window: one per window, whose text
// a later failure replaces while it is up. The alert shown.
QMessageBox *KWShowSnapshotFailure(QWidget *window, const QString &path, const QString &reason);

// The object name of that alert.
inline const QString kKWSnapshotFailureAlertName = QStringLiteral("KWSnapshotFailureAlert");
