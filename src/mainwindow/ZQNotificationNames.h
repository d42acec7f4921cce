#pragma once
// The names of the notifications the windows post to each other, each written once. The loader's
// end (KWFileLoader.h), the run's end (ZQAppController.h), the player's seven
// (playerModel/ZQMPlayerControl.h), the tool windows' closes (ZQAppPluginProtocol.h), the task
// list's amount, clear, selection, refresh and scroll notifications (tableView/ZQMediaTableView.h) and the window flip's two
// (ZQWindowTransition.h) are declared beside their posters; this header gathers them with the
// rest.

#include "mainwindow/KWFileLoader.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQAppPluginProtocol.h"
#include "mainwindow/ZQWindowTransition.h"
#include "playerModel/ZQMPlayerControl.h"
#include "tableView/ZQMediaTableView.h"

#include <QtCore/QString>

// Rows are about to be removed. Object: the rows.
inline const QString kZQMediaTableViewWillRemoveCellsNotification =
    QStringLiteral("ZQMediaTableViewWillRemoveCellsNotification #_#");
// Apply to all: object the profile, the edit setting or the tags to give every item.
inline const QString kKWNotificationApplytoAllProfileSetting = QStringLiteral("KWNotificationApplytoAllProfileSetting");
inline const QString kKWNotificationApplytoAllEditSetting = QStringLiteral("KWNotificationApplytoAllEditSetting");
inline const QString kKWNotificationApplytoAllNodeInfo = QStringLiteral("KWNotificationApplytoAllNodeInfo");
// Online-video downloads: a stream merge ended (user info "dest": the merged file), one download
// finished (object: the file's path), the download queue is done.
inline const QString kYoutubeStreamMergeDoneNotification = QStringLiteral("Youtube_StreamMergeDoneNotification");
inline const QString kYoutubeStreamMergeDestKey = QStringLiteral("dest");
inline const QString kKWNotificationAYoutubeDownloadFinished = QStringLiteral("KWNotificationAYoutubeDownloadFinished");
inline const QString kKWNotificationFinishedDownloadProcess = QStringLiteral("KWNotificationFinishedDownloadProcess");
