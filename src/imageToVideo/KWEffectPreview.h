#pragma once
// The slideshow editor's transition strip: one cell per transition, five to a page, each a small
// looping animation of its transition between two of the user's photos with a tick box below it.
// The ticked cells' positions are the slideshow's transitions; the delegate hears them after
// every tick. Pages turn with the arrow buttons or a sideways drag; only the cells of the visible
// page animate, at most 30 frames a second.
//
// Geometry follows the strip background ("P2VThumbnail.png"): the strip is that image's size,
// cells are 98 x 95 at x = 6 + 104 i along the bottom edge. Page slides and the page check after
// them run on the interface's animation time scale.
//
// GUI thread only.

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>

class QCheckBox;
class QPropertyAnimation;
class QTimer;
class QToolButton;
class ZQFilter;
class KWEffectPreview;

class KWEffectPreviewDelegate {
public:
    virtual ~KWEffectPreviewDelegate() = default;
    // The ticked positions, from 0, in order.
    virtual void onEffectsSelectionChanged(const QList<int> &positions) = 0;
};

// The animated picture of a cell: the filter goes from the source to the target photo in 2.5 s,
// then plays backwards, and so on.
class _EffectPreview : public QWidget {
    Q_OBJECT
public:
    // A frame every 1/30 s; the animation's time runs at 0.4 per second.
    static constexpr int kFrameIntervalMs = 33;
    static constexpr double kTimeRate = 0.4;

    explicit _EffectPreview(QWidget *parent = nullptr);

    std::shared_ptr<ZQFilter> transition() const { return m_transition; }
    void setTransition(const std::shared_ptr<ZQFilter> &filter) { m_transition = filter; }
    QImage sourceImage() const { return m_sourceImage; }
    void setSourceImage(const QImage &image);
    QImage targetImage() const { return m_targetImage; }
    void setTargetImage(const QImage &image);

    // Starts only with a filter and both images; a running cell restarts its clock.
    void startPreview();
    void stopPreview();
    bool isRunning() const;
    // The picture at animation time t; null without both images or a filter.
    QImage imageAtTime(double t) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<ZQFilter> m_transition;
    QImage m_sourceImage;
    QImage m_targetImage;
    QElapsedTimer m_base;
    QTimer *m_timer;
};

// One cell: the picture (98 x 75) above a centred 20 x 20 tick box.
class _EffectPreviewWrapper : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 98;
    static constexpr int kHeight = 95;
    static constexpr int kPictureHeight = 75;

    explicit _EffectPreviewWrapper(QWidget *parent = nullptr);

    void setPreviewFilter(const std::shared_ptr<ZQFilter> &filter);
    void setDemoSourceImageTargetImage(const QImage &source, const QImage &target);
    void startPreview() { m_effectView->startPreview(); }
    void stopPreview() { m_effectView->stopPreview(); }
    bool state() const;
    void setState(bool on);
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    KWEffectPreview *host() const { return m_host; }
    void setHost(KWEffectPreview *host) { m_host = host; }
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index) { m_filterIndex = index; }

    _EffectPreview *effectView() const { return m_effectView; }
    QCheckBox *checkButton() const { return m_checkButton; }

private:
    void onCheckButtonStateChanged();

    QString m_name;
    KWEffectPreview *m_host = nullptr;
    int m_filterIndex = 0;
    _EffectPreview *m_effectView;
    QCheckBox *m_checkButton;
};

class KWEffectPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellPitch = 104;
    static constexpr int kCellsPerPage = 5;
    static constexpr int kLeftTag = 888;
    static constexpr int kRightTag = 889;
    static constexpr int kArrowWidth = 20;
    // The page check waits for the page slide.
    static constexpr int kCheckDelayMs = 400;
    static constexpr int kSlideMs = 250;

    // A strip at the origin (top-left, in the parent's coordinates).
    explicit KWEffectPreview(const QPoint &origin, QWidget *parent = nullptr);

    KWEffectPreviewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KWEffectPreviewDelegate *delegate) { m_delegate = delegate; }

    // One cell per filter; a cell is ticked when its position is among the ticked numbers.
    void setPrevieFiltersWithSelectedFilterIndex(const QList<std::shared_ptr<ZQFilter>> &filters,
                                                 const QList<int> &ticked);
    // Two or more images: the first and the last become every cell's photos; fewer: none.
    void setDemoImages(const QList<QImage> &images);
    void startPreview();
    // Stops every cell and removes the cells.
    void stopPreview();

    // A tick box changed.
    void onEffectsSelectChanged(_EffectPreviewWrapper *cell);
    // Whether a page lies in the arrow's direction (888 left, 889 right).
    bool hasPageAtDirection(int tag) const;
    // Starts the cells whose centre is on the visible page, stops the others, hides the arrows
    // that lead nowhere.
    void checkAnimatedByPosition();
    // Turns one page to the right or to the left.
    void switchEffectPreviewPage(bool right);

    QWidget *contentView() const { return m_contentView; }
    QList<_EffectPreviewWrapper *> cells() const;
    QToolButton *leftButton() const { return m_leftButton; }
    QToolButton *rightButton() const { return m_rightButton; }
    // Where the content goes: the end of a running slide, else where it is.
    int contentTargetX() const;
    bool isSliding() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void configureFilter(const std::shared_ptr<ZQFilter> &filter, int index, const QImage &shading);
    void createLeftAndRightControl();
    void moveContentAnimated(int x);
    void scheduleCheck();

    KWEffectPreviewDelegate *m_delegate = nullptr;
    QWidget *m_backgroundView;
    QWidget *m_contentView = nullptr;
    QPropertyAnimation *m_slide = nullptr;
    QToolButton *m_leftButton = nullptr;
    QToolButton *m_rightButton = nullptr;
    QList<QImage> m_demoImages;
    QPoint m_dragStart;
    double m_dragRemainder = 0;
    int m_direction = 0;
};
