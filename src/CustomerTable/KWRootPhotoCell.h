#pragma once
// The task-list row of a photo slideshow, top-level or a group's member: the media-file row with
// a plain thumbnail box (no play button) and, in place of the track pop-ups, the folder names,
// the photo count and the photos' size. Its Edit opens the slideshow editor (the host decides by
// the item); Show in File Manager reveals the last folder.

#include "CustomerTable/KWRootCell.h"

class KWRootPhotoCell : public KWRootCell {
    Q_OBJECT
public:
    explicit KWRootPhotoCell(QWidget *parent = nullptr);

    void updateCellContent() override;
    void showRootCellDataInFinder() override;

    QLabel *folderNameLabel() const { return m_folderNameField; }
    QLabel *photoCountLabel() const { return m_photoCount; }
    QLabel *folderSizeLabel() const { return m_folderSize; }

    // "%.1f Kb" of bytes / 1024 up to 1048576 bytes, else "%.1f Mb" of bytes / 1048576.
    static QString sizeText(qint64 bytes);

protected:
    QImage itemThumbnail() const override;
};
