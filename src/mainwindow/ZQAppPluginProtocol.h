#pragma once
// What a tool window (online video, camera recorder, screen recorder) offers the main window when
// it closes: the files it made, to be added to the task list, and its window, which the main
// window flips back from.

#include <QtCore/QStringList>

class QWidget;

class ZQAppPluginProtocol {
public:
    virtual ~ZQAppPluginProtocol() = default;
    // Absolute paths of the files to convert; empty when there are none.
    virtual QStringList fileListNeedToConvert() = 0;
    virtual QWidget *toolWindow() const = 0;
};

// Posted by each tool window as it closes, with its ZQAppPluginProtocol * as the object.
inline const QString kZQYoutubeWindowWillCloseNotification = QStringLiteral("ZQYoutubeWindowWillCloseNotification");
inline const QString kZQCameraRecorderWindowWillCloseNotification =
    QStringLiteral("ZQCameraRecorderWindowWillCloseNotification");
inline const QString kKWScreenRecorderWillDisappearNotification = QStringLiteral("KWScreenRecorderWillDisappear_");
