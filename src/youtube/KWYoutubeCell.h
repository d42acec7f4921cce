#pragma once
// One row of the download list, 85 points high: the job's cover with a play icon, its page
// address, a pop-up of the analysed streams, a progress bar with the byte counter or the state
// text, and skip and remove buttons. The row follows its job's state and byte count and passes
// clicks to its list. The job is not owned: the list owns both and removes the row first.

#include "youtube/KWYoutubeNode.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class KWButton;
class KWYoutubeImageView;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class ZQProgressBar;
class ZQYoutubeView;

class KWYoutubeCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 85;
    static constexpr int kSkipTag = 888;
    static constexpr int kRemoveTag = 889;
    // Tags of the context menu's items.
    static constexpr int kOpenSourceURLTag = 888;
    static constexpr int kShowInFinderTag = 889;
    static constexpr int kOpenTag = 890;

    explicit KWYoutubeCell(QWidget *parent = nullptr);
    ~KWYoutubeCell() override;
    // A new row of 560 x 85.
    static KWYoutubeCell *youtubeCell(QWidget *parent = nullptr);

    std::shared_ptr<KWYoutubeNode> data() const { return m_data.lock(); }
    // Follows the job's state, byte count and playing flag; the row's texts follow 0.1 s later.
    // The stream pop-up is rebuilt every time.
    void setData(const std::shared_ptr<KWYoutubeNode> &job);
    ZQYoutubeView *hostTable() const { return m_hostTable; }
    void setHostTable(ZQYoutubeView *list) { m_hostTable = list; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected);

    KWYoutubeImageView *thumbnailView() const { return m_thumbnail; }
    // The address field, the stream pop-up, the bar, the state text and the buttons.
    QLabel *URLField() const { return m_URLField; }
    QComboBox *videoInfo() const { return m_videoInfo; }
    ZQProgressBar *progressbar() const { return m_progressbar; }
    QLabel *stateField() const { return m_stateField; }
    KWButton *skipButton() const { return m_skipButton; }
    KWButton *removeButton() const { return m_removeButton; }
    KWButton *playIcon() const { return m_playIcon; }
    // The name of the background image shown now.
    QString backgroundImageName() const;

    // The context menu "Option"; menuWillOpen() makes "Show in File Manager" and "Open" work only for
    // a finished job.
    QMenu *optionMenu() const { return m_menu; }
    void menuWillOpen();
    QAction *menuAction(int tag) const;

    // The address, and the byte counter unless the row shows a state text.
    void updateCell();

    void setSkipButtonEnable(bool enable);
    void setRemoveButtonEnable(bool enable);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // The play icon shows while the pointer is over the row, unless the job plays.
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void createCell();
    void layoutCell();
    void uploadCell_videoSegPopupButton();
    void onVideoInfoSelectedItemChanged(int index);
    void onStateChanged(int state);
    void onDownloadSizeChanged(qint64 bytes);
    void onIsPlayingChanged(bool playing);
    void onOpenYoutubeURL();
    void onShowInFinder();
    void onOpenFile();
    void onRemoveORSkiped(int tag);
    void onPlay();
    void setStateText(const QString &text, const QColor &color);

    std::weak_ptr<KWYoutubeNode> m_data;
    QList<QMetaObject::Connection> m_observations;
    QPointer<ZQYoutubeView> m_hostTable;
    KWYoutubeImageView *m_thumbnail = nullptr;
    QWidget *m_thumbnailBack = nullptr;
    KWButton *m_playIcon = nullptr;
    QLabel *m_URLField = nullptr;
    QLabel *m_infoIcon = nullptr;
    QWidget *m_infoBox = nullptr;
    QComboBox *m_videoInfo = nullptr;
    KWButton *m_convert = nullptr;
    QLabel *m_downloadIcon = nullptr;
    ZQProgressBar *m_progressbar = nullptr;
    QLabel *m_stateField = nullptr;
    QWidget *m_buttonStrip = nullptr;
    KWButton *m_skipButton = nullptr;
    KWButton *m_removeButton = nullptr;
    QMenu *m_menu = nullptr;
    bool m_isSelected = false;
    bool m_isPointerInside = false;
};
