#pragma once
// The observable keys of a media item, as Qt signals. Each item owns one notifier; the item is a
// plain C++ object, the notifier lives on the GUI thread wherever the item was made.

#include <QtCore/QObject>

class ZQMediaNodeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void isPlayingChanged(bool isPlaying);
    void thumbnailChanged();
    void titleSelectedChanged();
    void mergeIntoOneChanged();
    void isSelectedChanged();
};
