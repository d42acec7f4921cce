#pragma once
// The update sheet: a progress bar while a worker fetches the update information, then the
// result (whether a newer version exists, the publisher's notice) with buttons that open the
// download page or the notice's page; a failure text when nothing could be fetched. Cancel, and
// destroying the controller, set an atomic flag that makes the worker's fetch give up; a result
// that arrives after the sheet closed is dropped. Nothing waits for the worker.
//
// GUI thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <atomic>
#include <memory>

class KWMainThreadGate;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// Opens an address in the browser: nothing for an empty one, "http://" in front of one that
// begins with "www".
void KWOpenWebSite(const QString &address);

class KWUpdateViewController : public QObject {
    Q_OBJECT
public:
    explicit KWUpdateViewController(QObject *parent = nullptr);
    ~KWUpdateViewController() override;

    // Where the information is read (tests use a local server); defaults to the configured
    // address, the user's language and the running version.
    void setSource(const QString &address, const QString &languageCode, const QString &runningVersion,
                   int timeoutMs);
    // Opens the sheet on the window and starts a check; nothing when the sheet is already open.
    void showUpgradePanel(QWidget *window);
    void onCancelCheckingUpdate();
    void onQuitUpdateView();
    void onVisitWebSite();
    void onLearnMore();

    QDialog *panel() const;
    QWidget *updateCheckView() const;
    QWidget *updatePromotionView() const;
    QLabel *internetFailed() const;
    QLabel *checkUpdateResultField() const;
    QLabel *promotionTitleField() const;
    QLabel *promotionContentField() const;
    QProgressBar *progressIndicator() const;
    QString upgradeURL() const { return m_upgradeURL; }
    QString promotionURL() const { return m_promotionURL; }

private:
    void ensurePanel();
    void endSheet();
    void showResult(bool newer, const QString &title, const QString &notes);

    std::shared_ptr<KWMainThreadGate> m_gate;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QString m_address;
    QString m_language;
    QString m_running;
    int m_timeoutMs;
    QString m_upgradeURL;
    QString m_promotionURL;
    QPointer<QDialog> m_panel;
    QPointer<QWidget> m_checkView;
    QPointer<QWidget> m_resultView;
    QPointer<QLabel> m_failed;
    QPointer<QLabel> m_heading;
    QPointer<QLabel> m_result;
    QPointer<QLabel> m_promotionTitle;
    QPointer<QLabel> m_promotionContent;
    QPointer<QProgressBar> m_progress;
};
