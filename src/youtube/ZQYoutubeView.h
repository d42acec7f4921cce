#pragma once
// The scrolling list of download jobs: one 85-point row per job, laid out from the top in a plain
// document view (ZQYTView), with the flat scroller. Row clicks come back here and go on to the
// delegate (the online-video window).

#include "youtube/KWYoutubeNode.h"

#include <QtCore/QList>
#include <QtGui/QImage>
#include <QtWidgets/QScrollArea>

#include <memory>

class KWYoutubeCell;

// The document view: rows are placed from its top down.
class ZQYTView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool isFlipped() const { return true; }
};

// What the list tells its owner; every call is optional.
class ZQYoutubeViewDelegate {
public:
    virtual ~ZQYoutubeViewDelegate() = default;
    virtual void removeYoutubeNode(const std::shared_ptr<KWYoutubeNode> &) {}
    virtual void selectYoutubeNode(const std::shared_ptr<KWYoutubeNode> &) {}
    virtual void playYoutubeNode(const std::shared_ptr<KWYoutubeNode> &) {}
    virtual void skippedYoutubeNode(const std::shared_ptr<KWYoutubeNode> &) {}
};

class ZQYoutubeView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 85;

    explicit ZQYoutubeView(QWidget *parent = nullptr);
    ~ZQYoutubeView() override;

    ZQYTView *documentView() const { return m_documentView; }
    QList<std::shared_ptr<KWYoutubeNode>> dataSource() const { return m_datasource; }

    // Makes a row for the job (at y -85 until the next reloadData), shows the cover and appends
    // the job. The row is the job's cell.
    void addYoutubeVideoWithCover(const std::shared_ptr<KWYoutubeNode> &job, const QImage &cover);
    void addYoutubeVideo(const std::shared_ptr<KWYoutubeNode> &job);
    // Places every row at index x 85 (moving over 0.5 s, on the animation time scale), deselects
    // it, sets the document's height to max(count x 85, the list's height) and scrolls to the
    // last row.
    void reloadData();
    void scroll2Index(int index);
    // The first job whose row is selected; null when none.
    std::shared_ptr<KWYoutubeNode> selelectedNode() const;

    // Removes a row and its job at once.
    void removeVideo(const std::shared_ptr<KWYoutubeNode> &job);
    void removeVideoAtIndex(int index);
    // Removes the jobs at once and fades their rows out together (0.25 s).
    void removeVideos(const QList<std::shared_ptr<KWYoutubeNode>> &jobs);
    void removeFinishedVideo();
    void removeAllVideo();

    ZQYoutubeViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZQYoutubeViewDelegate *delegate) { m_delegate = delegate; }

    // From the rows.
    void youtubeCellSelected(KWYoutubeCell *cell);
    void youtubeCellRemove(KWYoutubeCell *cell);
    void youtubeCellPlay(KWYoutubeCell *cell);
    void youtubeCellSkipped(KWYoutubeCell *cell);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fadeOutAndDelete(const QList<KWYoutubeCell *> &rows, int milliseconds, bool easeInOut);
    void detachRow(const std::shared_ptr<KWYoutubeNode> &job);
    int rowWidth() const;

    ZQYTView *m_documentView = nullptr;
    QList<std::shared_ptr<KWYoutubeNode>> m_datasource;
    ZQYoutubeViewDelegate *m_delegate = nullptr;
};
