#pragma once
// What a tool window (online video, camera recorder, screen recorder) offers the main window when
// it closes: the files it made, to be added to the task list, and its window, which the main
// window flips back from; and how its work ends when the program quits.

#include <QtCore/QStringList>

#include <functional>

class QWidget;

class ZQAppPluginProtocol {
public:
    virtual ~ZQAppPluginProtocol() = default;
    // Absolute paths of the files to convert; empty when there are none.
    virtual QStringList fileListNeedToConvert() = 0;
    virtual QWidget *toolWindow() const = 0;
    // The program quits: a recording or a download the window runs ends as its Stop ends it, and
    // `ended` is called on this thread once the file it writes is finished (at once when nothing
    // runs, or when nothing needs finishing). Nothing is waited for on the calling thread.
    virtual void endForQuit(const std::function<void()> &ended) { ended(); }
};

// Posted by each tool window as it closes, with its ZQAppPluginProtocol * as the object.
inline const QString kZQYoutubeWindowWillCloseNotification = QStringLiteral("ZQYoutubeWindowWillCloseNotification");
inline const QString kZQCameraRecorderWindowWillCloseNotification =
    QStringLiteral("ZQCameraRecorderWindowWillCloseNotification");
inline const QString kKWScreenRecorderWillDisappearNotification = QStringLiteral("KWScreenRecorderWillDisappear_");
