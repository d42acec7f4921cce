/*
 * Keeps the latest frame, the message and the mirror flag, and paints from them: each setter
 * stores its value and asks for a repaint, and paintEvent does the drawing. The stored frame is
 * left unmirrored, so switching the mirror needs no new frame; displayedImage flips a copy for
 * callers.
 */
#include "camerarecord/KWCapturePreviewView.h"

#include "Utilities/Utilities.h"

#include <QtGui/QPainter>

KWCapturePreviewView::KWCapturePreviewView(QWidget *parent) : QWidget(parent)
{
    // Qt does not erase the background of an opaque widget, so paintEvent has to cover the whole
    // area itself; its black fill does that before anything else is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
}

void KWCapturePreviewView::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

void KWCapturePreviewView::setFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void KWCapturePreviewView::setMessage(const QString &message)
{
    m_message = message;
    update();
}

QImage KWCapturePreviewView::displayedImage() const
{
    return m_mirrored ? m_frame.mirrored(true, false) : m_frame;
}

void KWCapturePreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull()) {
        if (!m_message.isEmpty()) {
            painter.setPen(QColor(230, 230, 230));
            QFont large = font();
            large.setPointSizeF(large.pointSizeF() * 1.4);
            painter.setFont(large);
            painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        }
        return;
    }
    const QSize fitted = KWAspectFitSize(m_frame.width(), m_frame.height(), width(), height());
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_mirrored) {
        // A horizontal mirror about the target's centre: x scaled by -1, y by 1.
        painter.translate(target.center().x() * 2 + 1, 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(target, m_frame);
}
