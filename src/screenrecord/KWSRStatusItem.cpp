/*
 * Shows the recording time and a way to stop, in one of two forms chosen once at construction: a
 * tray icon with a menu, or a small window. Only the members of the chosen form are set, and the
 * other methods tell the forms apart by null checks. Whichever control the user takes, it ends in
 * stopClicked(); the item itself stops nothing, and its owner feeds the time through
 * setDuration().
 */
#include "screenrecord/KWSRStatusItem.h"

#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSystemTrayIcon>

namespace {

constexpr int kMargin = 8;

QIcon recordingIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(225, 60, 50));
    // A dot of 20 pixels with 6 clear on each side fills the 32. The window form scales the same
    // icon to 16.
    painter.drawEllipse(QRectF(6, 6, 20, 20));
    return QIcon(pixmap);
}

} // namespace

KWSRStatusItem::KWSRStatusItem(QObject *parent) : QObject(parent), m_duration(QStringLiteral("00:00:00"))
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(recordingIcon(), this);
        m_tray->setToolTip(tr("ScreenRecorder"));
        // The menu has no parent, and the tray icon does not take ownership in setContextMenu(),
        // so it is deleted through the destroyed signal below.
        auto *menu = new QMenu;
        m_durationAction = menu->addAction(m_duration);
        // The entry only displays the time and cannot be chosen.
        m_durationAction->setEnabled(false);
        menu->addSeparator();
        connect(menu->addAction(tr("Stop")), &QAction::triggered, this, &KWSRStatusItem::stopClicked);
        connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
        m_tray->setContextMenu(menu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain click stops; a right click, which opens the menu, must not end the
            // recording.
            if (reason == QSystemTrayIcon::Trigger)
                Q_EMIT stopClicked();
        });
        m_tray->show();
        // In the tray form window() and stopButton() stay null.
        return;
    }
    auto *window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                            | Qt::WindowDoesNotAcceptFocus);
    window->setObjectName(QStringLiteral("statusItemView"));
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowTitle(tr("ScreenRecorder"));
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
    window->setPalette(palette);
    auto *row = new QHBoxLayout(window);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(10);
    auto *dot = new QLabel(window);
    dot->setPixmap(recordingIcon().pixmap(16, 16));
    row->addWidget(dot);
    m_label = new QLabel(m_duration, window);
    m_label->setObjectName(QStringLiteral("recordDurationField"));
    QFont font = m_label->font();
    font.setBold(true);
    m_label->setFont(font);
    row->addWidget(m_label);
    m_stopButton = new QPushButton(tr("Stop"), window);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setFocusPolicy(Qt::NoFocus);
    connect(m_stopButton, &QPushButton::clicked, this, &KWSRStatusItem::stopClicked);
    row->addWidget(m_stopButton);
    window->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Needs the final width, hence adjustSize() before. On an available area of 1920 x 1080 at
        // (0, 0) a window 200 wide goes to (1711, 8), as right() is 1919.
        window->move(area.right() - window->width() - kMargin, area.top() + kMargin);
    }
    m_window = window;
    window->show();
    window->raise();
}

KWSRStatusItem::~KWSRStatusItem()
{
    if (m_tray)
        m_tray->hide();
    // Null in the tray form, where this does nothing. Otherwise the label and the button go with
    // the window; the tray icon is a child of this object and goes with it.
    delete m_window;
}

QWidget *KWSRStatusItem::window() const { return m_window; }
QPushButton *KWSRStatusItem::stopButton() const { return m_stopButton; }

// The text is kept and shown as given. It is stored first, so duration() answers alike in both
// forms.
void KWSRStatusItem::setDuration(const QString &text)
{
    m_duration = text;
    if (m_durationAction)
        m_durationAction->setText(text);
    if (m_tray)
        m_tray->setToolTip(tr("ScreenRecorder") + QStringLiteral(" ") + text);
    if (m_label)
        m_label->setText(text);
}
