#include "mainwindow/ZelkVideoConverterAppDelegate.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/KWProfileManager.h"
#include "platform/KWBundle.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWTemporaryFolder.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWSetting.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

// The damaged-installation alert; "Download Now" opens the maker's download page.
void showDamagedAlert(const QString &applicationName)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    box.setText(KWProfileManager::damagedAlertMessage(applicationName));
    box.setInformativeText(KWProfileManager::damagedAlertInformativeText(applicationName));
    QPushButton *download = box.addButton(QObject::tr("Download Now"), QMessageBox::AcceptRole);
    box.addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(download);
    box.exec();
    if (box.clickedButton() == download)
        KWOpenURLInBrowser(KWProfileManager::downloadPageAddress());
}

} // namespace

QString ZelkVideoConverterAppDelegate::homePageAddress()
{
    const QString stored = KWUserDefaults::standardUserDefaults().stringForKey(kKWHomePageURLKey);
    return stored.isEmpty() ? kKWHomePageDefaultURL : stored;
}

bool ZelkVideoConverterAppDelegate::applicationDidFinishLaunching()
{
    KWProfileManager::setDamagedAppHandler(showDamagedAlert);
    if (!KWProfileManager::checkWhetherAppDamaged())
        return false;

    if (KWSetting::shareSetting()->firstRun())
        KWOpenURLInBrowser(homePageAddress());
    KWCreateDirectory(KWApplicationSupportPath());
    KWLog("BUILD DATE:%@", QStringLiteral(__DATE__ " " __TIME__));
    return true;
}

void ZelkVideoConverterAppDelegate::applicationWillTerminate()
{
    KWSetting::shareSetting()->save();
    KWProfileManager::profileManager()->synchronize();
    KWNotificationCenter::defaultCenter().post(kKWApplicationWillTerminateNotification);
    KWTemporaryFolder::cleanup();
}
