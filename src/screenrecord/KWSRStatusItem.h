#pragma once
// What the screen recorder shows while it records: the elapsed time and Stop. An icon in the
// system tray where there is one (its menu holds the time and Stop); otherwise a small window
// that stays on top at the top right of the main screen.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QAction;
class QLabel;
class QPushButton;
class QSystemTrayIcon;
class QWidget;

class KWSRStatusItem : public QObject {
    Q_OBJECT
public:
    // Shows the item at once.
    explicit KWSRStatusItem(QObject *parent = nullptr);
    ~KWSRStatusItem() override;

    void setDuration(const QString &text);
    QString duration() const { return m_duration; }
    // The no-tray window, or null with a tray.
    QWidget *window() const;
    QPushButton *stopButton() const;

Q_SIGNALS:
    void stopClicked();

private:
    QString m_duration;
    QSystemTrayIcon *m_tray = nullptr;
    QAction *m_durationAction = nullptr;
    QPointer<QWidget> m_window;
    QPointer<QLabel> m_label;
    QPointer<QPushButton> m_stopButton;
};
