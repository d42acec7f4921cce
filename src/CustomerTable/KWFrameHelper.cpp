/*
 * Places widgets by lower-left frames and derives their geometry again when the parent is resized.
 * KWSetFrame stores the frame, the parent's size at that moment and the mask as dynamic properties
 * on the widget, then installs one shared event filter on the parent. A later resize runs
 * applyGeometry on the placed children, which takes the stored values through KWResizedFrame and
 * KWFlippedFrame. A parent must therefore have its design size before its children are placed.
 */
#include "CustomerTable/KWFrameHelper.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <cmath>

namespace {

const char kFrameProperty[] = "kwFrame";
const char kDesignParentProperty[] = "kwDesignParent";
const char kMaskProperty[] = "kwResizeMask";

// One axis: the three parts (leading margin, size, trailing margin) and which are flexible.
void shareDelta(double delta, double lead, double size, double trail, bool leadFlex, bool sizeFlex,
                bool trailFlex, double *newLead, double *newSize)
{
    *newLead = lead;
    *newSize = size;
    if (delta == 0 || !(leadFlex || sizeFlex || trailFlex))
        return;
    // Negative parts weigh nothing. With a delta of 40, a flexible margin of 100 and a flexible
    // size of 300, the shares are 10 and 30, giving a margin of 110 and a size of 330.
    const double weights[3] = {leadFlex ? std::max(lead, 0.0) : 0, sizeFlex ? std::max(size, 0.0) : 0,
                               trailFlex ? std::max(trail, 0.0) : 0};
    double total = weights[0] + weights[1] + weights[2];
    double share[3];
    if (total > 0) {
        for (int i = 0; i < 3; ++i)
            share[i] = delta * weights[i] / total;
    } else {
        // No flexible part has a positive size here, so they share equally; the early return above
        // guarantees a count of at least one.
        const int count = int(leadFlex) + int(sizeFlex) + int(trailFlex);
        share[0] = leadFlex ? delta / count : 0;
        share[1] = sizeFlex ? delta / count : 0;
        share[2] = trailFlex ? delta / count : 0;
    }
    *newLead = lead + share[0];
    *newSize = std::max(0.0, size + share[1]);
}

void applyGeometry(QWidget *view)
{
    QWidget *parent = view->parentWidget();
    if (!parent)
        return;
    const QVariant frameValue = view->property(kFrameProperty);
    if (!frameValue.isValid())
        return;
    const QRectF frame = KWResizedFrame(frameValue.toRectF(), view->property(kDesignParentProperty).toSizeF(),
                                        QSizeF(parent->size()), view->property(kMaskProperty).toInt());
    view->setGeometry(KWFlippedFrame(frame, parent->height()).toRect());
}

// Re-applies the masks of a parent's placed children when the parent is resized.
class ResizeFollower : public QObject {
public:
    static ResizeFollower *shared()
    {
        static ResizeFollower *follower = new ResizeFollower;
        return follower;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched->isWidgetType()) {
            // Qt sends Resize once the widget has its new size, so applyGeometry reads the new
            // one. Only direct children are visited; a child that is resized in turn reaches its
            // own placed children the same way.
            const QObjectList children = watched->children();
            for (QObject *child : children) {
                if (child->isWidgetType() && child->property(kFrameProperty).isValid())
                    applyGeometry(static_cast<QWidget *>(child));
            }
        }
        // The parent must still receive its own resize event.
        return false;
    }
};

} // namespace

QRectF KWResizedFrame(const QRectF &frame, const QSizeF &designParent, const QSizeF &parent, int mask)
{
    double x = 0, width = 0, y = 0, height = 0;
    shareDelta(parent.width() - designParent.width(), frame.x(), frame.width(),
               designParent.width() - frame.x() - frame.width(), mask & kKWViewMinXMargin,
               mask & kKWViewWidthSizable, mask & kKWViewMaxXMargin, &x, &width);
    shareDelta(parent.height() - designParent.height(), frame.y(), frame.height(),
               designParent.height() - frame.y() - frame.height(), mask & kKWViewMinYMargin,
               mask & kKWViewHeightSizable, mask & kKWViewMaxYMargin, &y, &height);
    return QRectF(x, y, width, height);
}

QRectF KWFlippedFrame(const QRectF &frame, double parentHeight)
{
    // In a parent 115 high, y 39 and height 60 give a top of 115 - 39 - 60 = 16.
    return QRectF(frame.x(), parentHeight - frame.y() - frame.height(), frame.width(), frame.height());
}

void KWSetFrame(QWidget *view, const QRectF &frame, int mask)
{
    if (!view)
        return;
    QWidget *parent = view->parentWidget();
    view->setProperty(kFrameProperty, frame);
    view->setProperty(kDesignParentProperty, parent ? QSizeF(parent->size()) : QSizeF());
    view->setProperty(kMaskProperty, mask);
    if (parent) {
        // Installing the same filter object again does not make it run twice, so this can be
        // repeated for every child placed.
        parent->installEventFilter(ResizeFollower::shared());
        applyGeometry(view);
    } else {
        view->setGeometry(frame.toRect());
    }
}

void KWSetFrameOrigin(QWidget *view, const QPointF &origin)
{
    if (!view)
        return;
    // Starts from the present geometry, so the size the view has now, not the one first given,
    // becomes its design size together with the parent's present size.
    const QRectF current = KWFrameOf(view);
    KWSetFrame(view, QRectF(origin, current.size()), view->property(kMaskProperty).toInt());
}

QRectF KWFrameOf(const QWidget *view)
{
    if (!view)
        return {};
    const QWidget *parent = view->parentWidget();
    const QRectF geometry(view->geometry());
    if (!parent)
        return geometry;
    return QRectF(geometry.x(), parent->height() - geometry.y() - geometry.height(), geometry.width(),
                  geometry.height());
}
