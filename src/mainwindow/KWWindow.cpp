#include "mainwindow/KWWindow.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <memory>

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
            // The application gives a press's focus before filters see it: a press on a field
            // has already made it the focused widget, and a press inside the focused field goes on
            // with its editing. Only a press elsewhere takes the focus off.
            QWidget *focused = QApplication::focusWidget();
            if (focused && focused->window() == this && focused != target && !focused->isAncestorOf(target))
                focused->clearFocus();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QDialog *KWOpenSheetOfWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    for (QDialog *sheet : window->findChildren<QDialog *>(Qt::FindDirectChildrenOnly)) {
        if (sheet->isVisible() && sheet->windowModality() != Qt::NonModal)
            return sheet;
    }
    return nullptr;
}

void KWShowAfterOpenSheet(QWidget *window, QObject *context, std::function<void()> show)
{
    QDialog *sheet = KWOpenSheetOfWindow(window);
    if (!sheet) {
        show();
        return;
    }
    QPointer<QWidget> target(window);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(sheet, &QDialog::finished, context, [connection, target, context, show](int) {
        QObject::disconnect(*connection);
        // Looked at again once the sheet has gone: another may have opened meanwhile.
        QTimer::singleShot(0, context, [target, context, show] {
            if (target)
                KWShowAfterOpenSheet(target, context, show);
        });
    });
}
