#pragma once
// The picture of the progress sheet's photo page while a slideshow renders: a stack of photo
// cards with the photo now being rendered on top, and a movie icon on the right. From time to
// time a copy of the top photo flies along an arc into the movie's screen and stays there as its
// picture. The sheet calls imageBeginEncoding() once a second with the engine's current photo.
//
// Geometry is in points with the origin at the bottom left of a 420 x 175 area, drawn scaled to
// the widget's size. A flight lasts 1 s, then 0.5 s pass before the next may start (both on the
// interface's animation time scale).

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

class QTimer;
class QVariantAnimation;

class ImgEncodeProgressView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAreaWidth = 420;
    static constexpr double kAreaHeight = 175;

    explicit ImgEncodeProgressView(QWidget *parent = nullptr);

    // Shows the photo at path and starts a flight when one may start; true only when a flight
    // was started. A null or empty path changes nothing.
    bool imageBeginEncoding(const QString &path);

    // (25, 30, 110, 110): the card stack's frame inset by 25.
    static QRectF iconRect();
    // The card-stack picture (three cards, each turned by a small random angle).
    static QImage createStackImage(const QSize &size);

    // State, for the sheet and tests.
    QString currentImagePath() const { return m_currentPath; }
    QImage currentImage() const { return m_currentImage; }
    bool isFlying() const { return m_flying; }
    bool mayStartFlight() const { return m_aniamtionStoped; }
    QImage thumbnailImage() const { return m_thumbnail; }
    // The landed picture's rectangle inside the movie's screen (points, origin bottom left).
    QRectF thumbnailFrame() const { return m_thumbnailFrame; }
    // The movie's screen: (icon left + 22, icon bottom + 50), 125 x 97.
    QRectF tbRect() const { return m_tbRect; }
    QRectF movieIconFrame() const { return m_movieIconFrame; }
    const QPainterPath &flightPath() const { return m_aniamtePath; }
    QPointF flyingPosition() const { return m_flyingPosition; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void makeReady();
    void loadPhoto(const QString &path);
    void animationDidStop();
    void delay_enable_animation();
    // Points (origin bottom left) to the unscaled area's top-left coordinates.
    QRectF toArea(const QRectF &rect) const;
    QPointF toArea(const QPointF &point) const;
    void drawPhotoCard(QPainter &painter, const QImage &image, const QRectF &frame) const;

    QImage m_stackImage;
    QImage m_movieIcon;
    QImage m_currentImage;
    QString m_currentPath;
    QImage m_flyingImage;
    bool m_flying = false;
    QPointF m_flyingPosition;
    double m_flyingAngle = 0;
    QImage m_thumbnail;
    QRectF m_thumbnailFrame;
    QRectF m_movieIconFrame;
    QRectF m_tbRect;
    QPointF m_start_point;
    QPointF m_end_point;
    QPainterPath m_aniamtePath;
    bool m_aniamtionStoped = false;
    QVariantAnimation *m_flight = nullptr;
    QTimer *m_pause = nullptr;
};
