#include "mainwindow/KWWindow.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

KWWindow::KWWindow(QWidget *parent)
    : QMainWindow(parent)
{
    // Presses reach the child under the pointer, not the window: watch them application-wide
    // and act on those aimed at this window.
    qApp->installEventFilter(this);
}

KWWindow::~KWWindow()
{
    qApp->removeEventFilter(this);
}

bool KWWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        const auto *press = static_cast<QMouseEvent *>(event);
        const auto *target = static_cast<QWidget *>(watched);
        if ((press->button() == Qt::LeftButton || press->button() == Qt::RightButton) && target->window() == this) {
            QWidget *focused = QApplication::focusWidget();
            if (focused && focused->window() == this)
                focused->clearFocus();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
