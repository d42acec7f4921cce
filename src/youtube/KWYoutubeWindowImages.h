#pragma once
// The images of the online-video window and its rows, drawn in code and registered by name in
// the image store: the rows' skip, remove and convert buttons and small icons, the progress
// bar's parts, the window's buttons and the alerts' icon.

#include <QtCore/QSize>
#include <QtCore/QString>

#include <vector>

// Registers every image below (and the main window's shared images); safe to call any number of
// times from any thread.
void KWRegisterYoutubeWindowImages();

struct KWYoutubeWindowImageInfo {
    QString name;
    QSize size;
};
// Every registered name with the size of its image, in a stable order.
const std::vector<KWYoutubeWindowImageInfo> &KWYoutubeWindowImageList();
