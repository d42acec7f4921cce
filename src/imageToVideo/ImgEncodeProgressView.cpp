#include "imageToVideo/ImgEncodeProgressView.h"

#include "Utilities/Utilities.h"

#include <QtGui/QPixmap>

namespace {

constexpr int kViewWidth = 160;
constexpr int kViewHeight = 120;

} // namespace

ImgEncodeProgressView::ImgEncodeProgressView(QWidget *parent)
    : QLabel(parent)
{
    setFixedSize(kViewWidth, kViewHeight);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
}

bool ImgEncodeProgressView::imageBeginEncoding(const QString &path)
{
    if (path.isEmpty() || path == m_path)
        return !path.isEmpty();
    const QImage thumbnail = ThumbnailOfImage(path, width() - 4, height() - 4);
    if (thumbnail.isNull())
        return false;
    m_path = path;
    setPixmap(QPixmap::fromImage(thumbnail));
    return true;
}
