#pragma once
// The slideshow editor's live preview: shows one photo at a time, scaled into the view on black,
// and moves to the next photo through a one-second transition drawn with the shared transition
// catalogue's filter of the current type, so the preview shows what the rendered movie shows.
//
// Each new photo takes a new type: a random entry of the allowed list when one was given (an
// empty list means no transition: the photo changes at once), otherwise the next type in turn,
// modulo 18. The transition's duration follows the interface's animation time scale.
//
// GUI thread only.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class QVariantAnimation;
class ZQFilter;

class SlideshowView : public QWidget {
    Q_OBJECT
public:
    // One change of photo lasts this long (before the time scale).
    static constexpr int kTransitionMs = 1000;
    // The type a new view starts with.
    static constexpr int kInitialTransitionStyle = 5;

    explicit SlideshowView(QWidget *parent = nullptr);
    ~SlideshowView() override;

    // Moves to the image (a null image: to nothing) through the current transition.
    void transitionToImage(const QImage &image);
    // Shows the image at once; a null image does nothing.
    void displayDefaultImage(const QImage &image);
    // Forgets the shown photo; the view shows black.
    void clear();

    // The allowed transition types; never set, the view cycles through all types.
    void setAllowTransitionStyles(const QList<int> &styles);
    std::optional<QList<int>> allowTransitionStyles() const { return m_allowTransitionStyles; }
    int transitionStyle() const { return m_transitionStyle; }
    void setTransitionStyle(int style);
    bool autoCyclesTransitionStyle() const { return m_autoCycles; }
    void setAutoCyclesTransitionStyle(bool on) { m_autoCycles = on; }
    bool autoRandomTransitionStyle() const { return m_autoRandom; }
    void setAutoRandomTransitionStyle(bool on) { m_autoRandom = on; }

    // The photo shown (the target of a running transition); null when none.
    QImage currentImage() const { return m_currentImage; }
    bool hasCurrentImage() const { return !m_currentImage.isNull(); }
    // The catalogue filter set up for the current type; null when the type has none (no
    // transition plays then).
    std::shared_ptr<ZQFilter> transitionFilter() const { return m_filter; }
    // The running change of photo, for tests and screenshots (pause it, set its time).
    QVariantAnimation *transitionAnimation() const { return m_animation; }
    bool isTransitioning() const;
    // The picture drawn now: the transition's frame while one runs, else the photo on black.
    QImage currentFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateSubviewsTransition();
    // The image scaled into the view's size on black, in the filters' layout.
    QImage frameOfImage(const QImage &image) const;
    void renderFrame(double progress);
    void finishTransition();

    QImage m_currentImage;
    int m_transitionStyle = kInitialTransitionStyle;
    bool m_autoCycles = true;
    bool m_autoRandom = true;
    std::optional<QList<int>> m_allowTransitionStyles;
    QImage m_shadingImage;
    std::shared_ptr<ZQFilter> m_filter;
    QVariantAnimation *m_animation;
    QImage m_fromFrame;
    QImage m_toFrame;
    QImage m_frame;
};
