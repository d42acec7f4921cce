#include "VideoEditor/KWTabViewItem.h"

#include "VideoEditor/KWEditorImages.h"
#include "platform/KWImageStore.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QTabWidget>

KWTabViewItem::KWTabViewItem(QWidget *parent)
    : QWidget(parent)
{
    KWRegisterEditorImages();
}

QTabWidget *KWTabViewItem::tabWidget() const
{
    // A page's parent is the tab widget's stack, whose parent is the tab widget.
    QWidget *stack = parentWidget();
    return stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
}

void KWTabViewItem::setImageState(bool on)
{
    if (m_imageState == on)
        return;
    m_imageState = on;
    refreshTabIcon();
}

void KWTabViewItem::refreshTabIcon()
{
    QTabWidget *tabs = tabWidget();
    if (!tabs)
        return;
    const int index = tabs->indexOf(this);
    if (index < 0)
        return;
    const QImage light = KWImageStore::shared().imageNamed(
        QLatin1String(m_imageState ? kTabViewItemImageon : kTabViewItemImageoff));
    tabs->setIconSize(light.size());
    tabs->setTabIcon(index, QIcon(QPixmap::fromImage(light)));
}

bool KWTabViewItem::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The tab exists only after addTab returns, so the light is put on a turn later.
    if (event->type() == QEvent::ParentChange)
        QTimer::singleShot(0, this, &KWTabViewItem::refreshTabIcon);
    return handled;
}
