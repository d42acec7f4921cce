/*
 * Fetches the update property list in a blocking call and compares the version it names with the
 * running one. The address and language code come from the user defaults; checkServerUpdateInfo
 * collects the answer in a nested event loop, parses it and keeps the chosen dictionary in
 * m_serverUpgradeInfo, which the header's accessors read. A failed fetch leaves that map empty.
 * checkAnyUpdate does all this on a short-lived object of its own, without a cancel flag.
 */
#include "mainwindow/KWUpgradeController.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "platform/KWPropertyList.h"
#include "platform/KWUserDefaults.h"

#include <QtCore/QEventLoop>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <memory>

namespace {
// How often a running fetch looks at the cancel flag.
constexpr int kCancelPollMs = 50;
}

QString KWUpgradeController::updateInformationURL()
{
    const QString stored = KWUserDefaults::standardUserDefaults().objectForKey(kKWUpdateInformationURLKey).toString();
    return stored.isEmpty() ? kKWUpdateInformationDefaultURL : stored;
}

QString KWUpgradeController::preferredLanguageCode()
{
    const QStringList languages = KWUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("AppleLanguages")).toStringList();
    // Falls back to the system list when the key is unset or empty; value(0) gives an empty string
    // instead of failing when that list is empty too.
    QString first = languages.isEmpty() ? QLocale::system().uiLanguages().value(0) : languages.first();
    // "en-US" and "en_US" both give "en".
    return first.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
}

bool KWUpgradeController::checkServerUpdateInfo(const QString &address, const QString &languageCode, int timeoutMs,
                                                const std::atomic<bool> *cancel)
{
    // Cleared before any early return, so a failure never leaves the information of an earlier
    // fetch behind.
    m_serverUpgradeInfo.clear();
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid())
        return false;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Declared after the manager so that it is destroyed first: the manager is the reply's parent
    // and would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QByteArray data;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        data += reply->readAll();
        // Checked on each chunk, so an oversized answer is cut off while it arrives: 1048576 bytes
        // pass, 1048577 abort. The abort emits finished, which ends the loop.
        if (data.size() > kKWUpdateMaxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    if (cancel) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cancel->load())
                reply->abort();
        });
        poll.start(kCancelPollMs);
    }
    // A reply that has already finished emits no further signal, and the loop would then never
    // quit.
    if (!reply->isFinished())
        loop.exec();
    data += reply->readAll();
    if (tooLarge || data.size() > kKWUpdateMaxBytes) {
        KWLog("The update information is larger than %d bytes.", static_cast<int>(kKWUpdateMaxBytes));
        return false;
    }
    // The flag is read again because it may be set after the last poll, when the transfer itself
    // ended without error.
    if (reply->error() != QNetworkReply::NoError || (cancel && cancel->load())) {
        KWLog("The update information could not be fetched: %@", reply->errorString());
        return false;
    }
    const QVariant root = KWPropertyList::parse(data);
    if (root.typeId() != QMetaType::QVariantMap) {
        KWLog("The update information is not a dictionary.");
        return false;
    }
    const QVariantMap map = root.toMap();
    const QVariant localized = map.value(languageCode);
    // With a root holding a dictionary under "de", the code "de" selects that entry, while "fr"
    // selects the whole root.
    m_serverUpgradeInfo = localized.typeId() == QMetaType::QVariantMap ? localized.toMap() : map;
    return true;
}

bool KWUpgradeController::checkAnyUpdate(const QString &address, const QString &languageCode,
                                         const QString &runningVersion, int timeoutMs)
{
    KWUpgradeController upgrade;
    if (!upgrade.checkServerUpdateInfo(address, languageCode, timeoutMs))
        return false;
    return KWCompareVersions(upgrade.versionFromServer(), runningVersion) > 0;
}

bool KWUpgradeController::checkAnyUpdate()
{
    return checkAnyUpdate(updateInformationURL(), preferredLanguageCode(), KWBundleShortVersion());
}
