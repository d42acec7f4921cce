/*
 * Fills a task-list row from the slideshow node behind its data. A refresh needs a record, applies
 * the row type, then copies thumbnail, folder names, count, size and duration into inherited
 * widgets, with the profile column last. Data of another node type ends the refresh after the type
 * is applied.
 */
#include "CustomerTable/KWRootPhotoCell.h"

#include "CustomerTable/KWCellSubviews.h"
#include "Utilities/Utilities.h"
#include "model/KWBaseEditSetting.h"
#include "model/KWGraphicsNode.h"
#include "platform/KWPlatformActions.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>

#include <cmath>
#include <cstdio>

KWRootPhotoCell::KWRootPhotoCell(QWidget *parent) : KWRootCell(Kind::Photo, parent) {}

QString KWRootPhotoCell::sizeText(qint64 bytes)
{
    char text[64];
    // The limit itself still counts as Kb: 1048576 bytes gives "1024.0 Kb", while 1572864 gives
    // "1.5 Mb".
    if (bytes <= 1048576)
        std::snprintf(text, sizeof text, "%.1f Kb", double(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f Mb", double(bytes) / 1048576.0);
    return QString::fromLatin1(text);
}

QImage KWRootPhotoCell::itemThumbnail() const
{
    if (const auto *slideshow = ZQNodeAs<KWGraphicsNode>(data()))
        return slideshow->thumbnail();
    return QImage();
}

void KWRootPhotoCell::updateCellContent()
{
    if (!record())
        return;
    applyType(type());
    const auto *slideshow = ZQNodeAs<KWGraphicsNode>(data());
    if (!slideshow)
        return;
    const QImage thumbnail = itemThumbnail();
    if (thumbnail.isNull())
        m_thumbnailView->resetImage();
    else
        m_thumbnailView->setImage(thumbnail);

    QStringList folders;
    for (const auto &folder : slideshow->imageNodes()) {
        if (folder)
            folders << QFileInfo(folder->path()).fileName();
    }
    KWSetElidedText(m_folderNameField, folders.join(QStringLiteral(", ")), true);
    m_photoCount->setText(tr("%1 photos").arg(slideshow->countOfPhotos()));
    m_folderSize->setText(sizeText(slideshow->sizeOfPhotos()));
    // A negative duration counts as zero and fractions are dropped, so 75.9 seconds is formatted
    // as 75.
    m_duration->setText(QStringLiteral("00:00:00 - ")
                        + KWFormatDuration((long long)std::trunc(qMax(0.0f, slideshow->videoDuration()))));
    const std::shared_ptr<KWNodeInfo> info = slideshow->nodeInfo();
    // A refresh during typing must not overwrite the name, so the field is skipped while it is
    // edited with focus. Otherwise the cursor goes to 0, which keeps the start of a long name
    // visible.
    if (!(record()->editing && m_outputName->hasFocus())) {
        m_outputName->setText(info ? info->outputName() : QString());
        m_outputName->setCursorPosition(0);
    }
    fillProfileParts();
}

void KWRootPhotoCell::showRootCellDataInFinder()
{
    const auto *slideshow = ZQNodeAs<KWGraphicsNode>(data());
    if (slideshow && !slideshow->imageNodes().isEmpty() && slideshow->imageNodes().last())
        KWPlatformActions::shared().revealInFileManager(slideshow->imageNodes().last()->path());
}
