#pragma once
// The update sheet: a progress bar while a worker fetches the update information, then the
// result (whether a newer version exists, the publisher's notice) with buttons that open the
// download page or the notice's page; a failure text when nothing could be fetched. Cancel, and
// destroying the controller, set an atomic flag that makes the worker's fetch give up; a result
// that arrives after the sheet closed is dropped. Nothing waits for the worker while the program
// runs; at the application's end the workers left are cancelled and finished before it goes.
//
// The check at launch runs without the sheet: when the preferences say a check is due, the time
// is stored and a worker fetches the information; only a newer version opens the sheet, straight
// on its result.
//
// GUI thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <atomic>
#include <memory>

class KWMainThreadGate;
class QDateTime;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// Opens an address in the browser: nothing for an empty one, "http://" in front of one that
// begins with "www"; anything but an http or https address is logged and not opened.
void KWOpenWebSite(const QString &address);

class KWUpdateViewController : public QObject {
    Q_OBJECT
public:
    explicit KWUpdateViewController(QObject *parent = nullptr);
    ~KWUpdateViewController() override;

    // Whether the configured update information names a newer version than the running one
    // (KWUpgradeController::checkAnyUpdate). Blocks during the transfer: worker threads only.
    static bool hasNewVersion();

    // Where the information is read (tests use a local server); defaults to the configured
    // address, the user's language and the running version.
    void setSource(const QString &address, const QString &languageCode, const QString &runningVersion,
                   int timeoutMs);
    // Opens the sheet on the window and starts a check; nothing when the sheet is already open.
    void showUpgradePanel(QWidget *window);
    // The launch check: when a check is due at now (ZQMainSettingController::needToCheckUpdate),
    // stores now as the time of the last check and fetches on a worker; a newer version than the
    // running one opens the sheet on the window with the result, after a sheet open on the
    // window then has ended; nothing when the window has gone. True when a check started.
    bool checkForUpdateAtLaunch(QWidget *window, const QDateTime &now);
    // Opens the sheet on the window showing the result for information already fetched; when
    // the window already has a sheet, once that sheet has ended.
    void showUpgradePanelWithInformation(QWidget *window, const QVariantMap &information);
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
    // The panel back on the checking view at 0 %, as a sheet of the window.
    void resetOnWindow(QWidget *window);
    void endSheet();
    void showResult(bool newer, const QString &title, const QString &notes);
    // The checking view as a check runs, or as it failed (the failure text and Close only).
    void showFailure(bool failed);

    std::shared_ptr<KWMainThreadGate> m_gate;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::shared_ptr<std::atomic<bool>> m_launchCancel;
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
    QPointer<QLabel> m_checking;
    QPointer<QPushButton> m_cancelChecking;
    QPointer<QLabel> m_heading;
    QPointer<QLabel> m_result;
    QPointer<QLabel> m_promotionTitle;
    QPointer<QLabel> m_promotionContent;
    QPointer<QProgressBar> m_progress;
};
