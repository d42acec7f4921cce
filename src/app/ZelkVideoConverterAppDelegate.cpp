#include "app/ZelkVideoConverterAppDelegate.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "platform/KWBundle.h"
#include "platform/KWNotificationCenter.h"
#include "platform/KWTemporaryFolder.h"

void ZelkVideoConverterAppDelegate::applicationDidFinishLaunching()
{
    KWCreateDirectory(KWApplicationSupportPath());
    KWLog("BUILD DATE:%@", QStringLiteral(__DATE__ " " __TIME__));
}

void ZelkVideoConverterAppDelegate::applicationWillTerminate()
{
    KWNotificationCenter::defaultCenter().post(kKWApplicationWillTerminateNotification);
    KWTemporaryFolder::cleanup();
}
