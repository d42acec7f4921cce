#include "camerarecord/ZQTimerRemaidView.h"

#include "platform/KWImageStore.h"

#include <QtGui/QPainter>

namespace {

QString twoDigits(unsigned value)
{
    return value > 9 ? QStringLiteral("%1").arg(value) : QStringLiteral("0%1").arg(value);
}

} // namespace

ZQTimerRemaidView::ZQTimerRemaidView(QWidget *parent) : QWidget(parent) {}

void ZQTimerRemaidView::setBackgroundImageName(const QString &name)
{
    m_backgroundImageName = name;
    m_backgroundImage = KWImageStore::shared().imageNamed(name);
    if (!m_backgroundImage.isNull())
        setFixedSize(m_backgroundImage.size() / m_backgroundImage.devicePixelRatio());
    update();
}

void ZQTimerRemaidView::setTimeSeconds(unsigned seconds)
{
    m_HH = seconds / 3600;
    m_MM = (seconds % 3600) / 60;
    m_SS = seconds % 60;
    update();
}

QStringList ZQTimerRemaidView::texts() const
{
    return {twoDigits(m_HH), twoDigits(m_MM), twoDigits(m_SS)};
}

QSize ZQTimerRemaidView::sizeHint() const
{
    return m_backgroundImage.isNull() ? QSize(140, 50) : m_backgroundImage.size() / m_backgroundImage.devicePixelRatio();
}

void ZQTimerRemaidView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_backgroundImage.isNull())
        painter.drawImage(QPoint(0, 0), m_backgroundImage);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(20);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The points are the texts' lower left corners, measured from the view's bottom.
    const QList<int> xs = {14, 57, 99};
    const QStringList values = texts();
    const int baseline = height() - 22 - painter.fontMetrics().descent();
    for (int i = 0; i < 3; ++i)
        painter.drawText(QPoint(xs[i], baseline), values[i]);
}
