#pragma once
// The observable keys of a download job, as Qt signals. Each job owns one; it lives on the
// thread that made the job (the GUI thread).

#include <QtCore/QObject>

class ZQYoutubeNodeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void stateChanged(int state);
    void downloadSizeChanged(qint64 downloadSize);
    void isPlayingChanged(bool isPlaying);
};
