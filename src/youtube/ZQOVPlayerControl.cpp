#include "youtube/ZQOVPlayerControl.h"

#include "CustomerTable/KWButton.h"
#include "youtube/KWYoutubeImageView.h"
#include "youtube/ZQButton.h"

#include <QtWidgets/QWidget>

ZQOVPlayerControl::ZQOVPlayerControl(QWidget *previewArea, QObject *parent)
    : QObject(parent),
      m_openGLView(new QWidget(previewArea)),
      m_companyLogo(new KWYoutubeImageView(previewArea))
{
    m_openGLView->setObjectName(QStringLiteral("onlineVideoView"));
    m_openGLView->setAutoFillBackground(true);
    QPalette black = m_openGLView->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_openGLView->setPalette(black);
    m_openGLView->hide();
    m_companyLogo->setObjectName(QStringLiteral("companyLogo"));
}

ZQOVPlayerControl::~ZQOVPlayerControl() = default;

void ZQOVPlayerControl::makeInit()
{
    if (m_isMakeInit)
        return;
    m_isMakeInit = true;
    const std::pair<QPointer<KWButton>, const char *> buttons[] = {
        {addNewPageLink, "yt_add_new_on.png"},       {clearAllFinishNode, "yt_clear_finished_on.png"},
        {clearAllNode, "yt_clear_all_jobs_on.png"},  {downloaderSetting, "yt_option_on.png"},
        {updateDownloader, "yt_update_on.png"},      {openTargetFolder, "yt_open_folder_on.png"},
        {getSnapshot, "yt_snapshot_on.png"},
    };
    for (const auto &[button, image] : buttons) {
        if (button)
            button->setHighlightImageName(QLatin1String(image));
    }
    if (startDownloadButton)
        startDownloadButton->setHighlightImageName(QStringLiteral("yt_download_now_on.png"));
}
