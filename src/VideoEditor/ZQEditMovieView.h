#pragma once
// The editor's preview view: the newest frame letterboxed on black, with the edits applied live
// (crop, colour controls, gamma, hue, quarter turns, horizontal mirror) by applyEdits().

#include <QtCore/QMutex>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

// The edits, as the view keeps them.
struct KWEditParams {
    bool cropEnabled = false;
    bool colorEnabled = false;
    bool geometryEnabled = true;     // the turn and the mirror are shown
    int needCrop = 0;                // 100 once a crop rectangle was set
    QRectF cropRect {};              // frame pixels, origin at the bottom left
    float brightness = 0;            // added, -1..1
    float contrast = 1;              // around mid grey
    float saturation = 0;            // 0 grey .. 1 unchanged
    float gamma = 0.75f;             // the power each channel is raised to
    float hue = 0;                   // radians, a rotation around the grey axis
    int rotateDegree = 0;            // counter-clockwise, 0..359 (quarter turns)
    int flip = 0;                    // horizontal mirror, applied after the rotation
};

// The frame with the edits in this order: crop, colour (controls, gamma, hue), then the quarter
// turn and the mirror (when geometryEnabled). The result owns its pixels.
QImage applyEdits(const QImage &frame, const KWEditParams &params);
// The colour chain alone.
QImage applyColorEdits(const QImage &frame, const KWEditParams &params);
// Where an image of (w, h) goes in bounds (bw, bh): letterboxed, centred.
QRectF KWEditFitRect(double w, double h, double bw, double bh);

class ZQEditMovieView : public QWidget {
    Q_OBJECT
public:
    explicit ZQEditMovieView(QWidget *parent = nullptr);

    const KWEditParams &params() const { return m_params; }

    void setBrightness(float v) { m_params.brightness = v; update(); }
    float brightness() const { return m_params.brightness; }
    void setContrast(float v) { m_params.contrast = v; update(); }
    float contrast() const { return m_params.contrast; }
    void setSaturation(float v) { m_params.saturation = v; update(); }
    float saturation() const { return m_params.saturation; }
    void setGamma(float v) { m_params.gamma = v; update(); }
    float gamma() const { return m_params.gamma; }
    void setHue(float v) { m_params.hue = v; update(); }
    float hue() const { return m_params.hue; }
    void resetColorAdjust();

    void setCropRect(const QRectF &rect);
    void setCropRectPercent(const QRectF &fractions);
    QRectF cropRect() const { return m_params.cropRect; }
    void rotateLeft90();
    int rotationDegress() const { return 360 - m_params.rotateDegree; }
    void flipHorizontal();
    bool isFlippedHorizontal() const { return m_params.flip != 0; }
    void setRotateDegressFlip(int degrees, bool flip);
    void resetGeometry();
    int rotateDegree() const { return m_params.rotateDegree; }

    void setEnableColorEffect(bool on);
    bool isEnableColorEffect() const { return m_params.colorEnabled; }
    void setEnableCropEffect(bool on) { m_params.cropEnabled = on; update(); }
    bool isEnableCropEffect() const { return m_params.cropEnabled; }
    void setEnableEditEffect(bool on);
    // Whether the turn and the mirror are shown; they are kept (and answered) either way.
    void setEnableGeometryEffect(bool on) { m_params.geometryEnabled = on; update(); }
    bool isEnableGeometryEffect() const { return m_params.geometryEnabled; }
    bool isEnableEditEffect() const { return m_params.colorEnabled && m_params.cropEnabled; }

    // Built-in effects: 0 black and white, 1 a tint, others reset the colour values.
    void setInternalEffectIndex(int index);
    int internalEffectIndex() const { return m_internalEffectIndex; }

    // Display transforms for labels.
    int transformedHue() const { return int(m_params.hue / 3.14f * 100); }
    int transformedGamma() const { return int(((m_params.gamma - 0.1f) / 2.9f - 0.5f) * 200); }
    int transformedBrightness() const { return int(m_params.brightness * 100); }
    int transformedContrast() const { return int(((m_params.contrast - 0.25f) / 3.75f - 0.5f) * 200); }
    int transformedSaturation() const { return int((m_params.saturation - 1) * 100); }

    // Frames: any frame handed in owns its pixels (a copy is kept).
    void setCurrentVideoFrame(const QImage &frame);
    QImage currentVideoFrame() const;
    void displayImage() { update(); }
    void setMovieStop(bool stop) { m_movieStop = stop; update(); }
    bool movieStop() const { return m_movieStop; }
    // Whether this view shows the edits (the effect view) or the frame unchanged (the original).
    void setShowsEdits(bool edits) { m_showsEdits = edits; update(); }

    // The black-border rectangle of the current frame (origin bottom left); empty without one.
    QRect cropedImageBlackRegionRect() const;
    QImage resultOfImageFilterFromImage(const QImage &image) const { return applyEdits(image, m_params); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KWEditParams m_params;
    mutable QMutex m_frameMutex;
    QImage m_frame;
    bool m_movieStop = false;
    bool m_showsEdits = true;
    int m_internalEffectIndex = 0;
};
