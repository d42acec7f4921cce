#pragma once
// The slideshow engine's plan and frame drawing, apart from its program shell so that the frame
// schedule is one function: which photo, which transition, which progress, for each frame.

#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

// The job file, read and checked.
struct KWSlideshowJob {
    QString shadingImage;
    QString blankImage;
    QString targetPath;
    double showDuration = 0;
    QList<int> effectList;
    QStringList photos;
    QStringList audio;
    double fps = 0;
    QSize size;
};

// False and *error when the file cannot be read or a key is missing or has a bad value.
bool KWReadSlideshowJob(const QString &path, KWSlideshowJob *job, QString *error);
// "{640, 480}" -> 640 x 480; an invalid size for anything else.
QSize KWParseSizeText(const QString &text);

// What one frame of the movie shows.
struct KWSlideshowFrame {
    int photo = 0;          // the photo shown, or going out during a transition
    bool transition = false;
    int type = 0;           // the transition's type (transition frames)
    float progress = 0;     // (k + 0.5) / frames of the transition
};

// Each photo shows for showDuration x fps frames, then a one-second transition of round(fps)
// frames leads to the next photo (the last photo to the blank image). Photo i starts at frame
// round(i x (showDuration x fps + transition frames)), so that a duration that is no whole number
// of frames does not add up over many photos: the movie lasts photos x (showDuration + 1) s to
// within one frame. Boundary i uses effectList entry i mod n; 19 draws a type at random for the
// whole boundary; an empty list (and 18) is a cut, whose frames show the next picture.
class KWSlideshowPlan {
public:
    explicit KWSlideshowPlan(const KWSlideshowJob &job);
    int frameCount() const { return startOf(m_photos); }
    int transitionFrames() const { return m_transitionFrames; }
    int boundaryType(int boundary) const { return m_types.value(boundary, 18); }
    KWSlideshowFrame frame(int index) const;
    // The first frame of photo i (frameCount() for i = the number of photos).
    int startOf(int photo) const;

private:
    int m_photos = 0;
    double m_perPhoto = 0;   // frames, not rounded
    int m_transitionFrames = 0;
    QList<int> m_types;
};
