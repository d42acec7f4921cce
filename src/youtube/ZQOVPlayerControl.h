#pragma once
// The preview area of the online-video window. For now it only shows: it holds the window's
// buttons (given their highlight images at set-up), the logo view and a hidden video view; no
// player runs, so its status is always 0 (idle).

#include <QtCore/QObject>
#include <QtCore/QPointer>

class KWButton;
class KWYoutubeImageView;
class QWidget;
class ZQButton;

class ZQOVPlayerControl : public QObject {
    Q_OBJECT
public:
    // The video view and the logo view are made as children of the preview area.
    explicit ZQOVPlayerControl(QWidget *previewArea, QObject *parent = nullptr);
    ~ZQOVPlayerControl() override;

    // 2 waiting for the cache, 1 playing, 3 paused, 0 no player: always 0 here.
    int status() const { return 0; }
    QWidget *openglView() const { return m_openGLView; }
    KWYoutubeImageView *logo() const { return m_companyLogo; }

    // The window's buttons.
    QPointer<KWButton> addNewPageLink, clearAllFinishNode, clearAllNode, downloaderSetting, updateDownloader,
        openTargetFolder, getSnapshot;
    QPointer<ZQButton> startDownloadButton;
    // Gives the buttons their highlight images (once).
    void makeInit();

private:
    QWidget *m_openGLView = nullptr;
    KWYoutubeImageView *m_companyLogo = nullptr;
    bool m_isMakeInit = false;
};
