#pragma once
// The names of the notifications the windows post to each other, each written once. The loader's
// end (KWFileLoader.h), the run's end (ZQAppController.h), the player's seven
// (playerModel/ZQMPlayerControl.h), the tool windows' closes (ZQAppPluginProtocol.h), the task
// list's amount and clear notifications (tableView/ZQMediaTableView.h) and the window flip's two
// (ZQWindowTransition.h) are declared beside their posters; this header gathers them with the
// rest.

#include "mainwindow/KWFileLoader.h"
#include "mainwindow/ZQAppController.h"
#include "mainwindow/ZQAppPluginProtocol.h"
#include "mainwindow/ZQWindowTransition.h"
#include "playerModel/ZQMPlayerControl.h"
#include "tableView/ZQMediaTableView.h"

#include <QtCore/QString>

// A profile, edit or tag change was confirmed: every row redraws its content. No object.
inline const QString kZQMediaTableViewRefreshAllCells = QStringLiteral("ZQMediaTableViewRefreshAllCells 0.0");
// The task list's selection changed. Object: bool, false when a row's play button selected it.
inline const QString kZQMediaTableViewSelectionDidChangedNotification =
    QStringLiteral("ZQMediaTableViewSelectionDidChangedNotification @_@");
// Rows are about to be removed. Object: the rows.
inline const QString kZQMediaTableViewWillRemoveCellsNotification =
    QStringLiteral("ZQMediaTableViewWillRemoveCellsNotification #_#");
// The task list scrolled or its rows moved: every row places its embedded controls again.
inline const QString kKWNotificationScrollWheel = QStringLiteral("KWNotificationScrollWheel");
inline const QString kKWScrollWheelEventKey = QStringLiteral("KWScrollWheelEventKey");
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
