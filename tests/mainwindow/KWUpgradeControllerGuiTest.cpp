// The update information against a local server: newer, equal and older versions, the
// language entry, and every failure (refused, time-out, too large, not a dictionary).

#include "mainwindow/KWUpgradeController.h"

#include "platform/KWPropertyList.h"
#include "platform/KWUserDefaults.h"
#include "support/KWTestHTTPServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using velmora::test::KWTestHTTPServer;

namespace {

// A root that is no dictionary is written too: FailuresGiveNoInformation passes an array to get a
// well-formed list of the wrong type.
QByteArray plist(const QVariant &value)
{
    return KWPropertyList::serialize(value, KWPropertyList::Format::Xml);
}

// The version is found under the key exactly as spelled here, LastestVersion. The title repeats
// the version, so a test with one such dictionary inside another can tell which of them was read.
QVariantMap info(const QString &version)
{
    return {{QStringLiteral("LastestVersion"), version},
            {QStringLiteral("DownloadURLReg"), QStringLiteral("https://example.invalid/get")},
            {QStringLiteral("NotificationTitle"), QStringLiteral("Notice ") + version}};
}

// A gated resource is held back until the server's releaseGate(), which lets a test play a server
// that accepts the request but does not answer.
void serve(KWTestHTTPServer &server, const QByteArray &path, const QByteArray &body, bool gated = false)
{
    KWTestHTTPServer::Resource resource;
    resource.body = body;
    resource.contentType = "application/xml";
    resource.gated = gated;
    server.setResource(path, resource);
}

TEST(KWUpgradeControllerTest, PublishedVersionAgainstTheRunningOne)
{
    KWTestHTTPServer server;
    serve(server, "/update.plist", plist(info(QStringLiteral("2.1.10"))));
    struct Case {
        const char *running;
        bool newer;
    };
    // Components compare as numbers from the left, and the first difference decides. As text
    // "2.1.10" would sort before "2.1.9" and "10.0" before "2.1.10"; as numbers 10 > 9 makes the
    // first an update, and 2 < 10 means the second is none.
    for (const Case &c : {Case{"2.1.9", true}, Case{"2.1.10", false}, Case{"2.1.10.0", false}, Case{"2.2", false},
                          Case{"10.0", false}, Case{"2.1", true}}) {
        EXPECT_EQ(KWUpgradeController::checkAnyUpdate(server.url(QStringLiteral("/update.plist")), QStringLiteral("en"),
                                                      QString::fromLatin1(c.running)),
                  c.newer)
            << c.running;
    }
    // A missing component counts as 0.
    serve(server, "/three.plist", plist(info(QStringLiteral("3.0"))));
    // The first component settles it, 3 > 2, although the published version has fewer components.
    EXPECT_TRUE(KWUpgradeController::checkAnyUpdate(server.url(QStringLiteral("/three.plist")), QStringLiteral("en"),
                                                    QStringLiteral("2.9.9")));
    serve(server, "/short.plist", plist(info(QStringLiteral("2.1"))));
    // 2.1 is read as 2.1.0, equal to the running version, and equal is not newer.
    EXPECT_FALSE(KWUpgradeController::checkAnyUpdate(server.url(QStringLiteral("/short.plist")), QStringLiteral("en"),
                                                     QStringLiteral("2.1.0")));
}

TEST(KWUpgradeControllerTest, TheLanguageEntryIsUsedForThatLanguageOnly)
{
    KWTestHTTPServer server;
    // The root carries 1.0 and its "en" entry 9.0, so the version read back shows which dictionary
    // was used.
    QVariantMap root = info(QStringLiteral("1.0"));
    root.insert(QStringLiteral("en"), info(QStringLiteral("9.0")));
    serve(server, "/update.plist", plist(root));
    KWUpgradeController upgrade;
    ASSERT_TRUE(upgrade.checkServerUpdateInfo(server.url(QStringLiteral("/update.plist")), QStringLiteral("en")));
    EXPECT_EQ(upgrade.versionFromServer(), QStringLiteral("9.0"));
    EXPECT_EQ(upgrade.promotionTitle(), QStringLiteral("Notice 9.0"));
    // The same controller asks again: with no "de" entry the root's own values apply, and they
    // replace the 9.0 kept from the first check.
    ASSERT_TRUE(upgrade.checkServerUpdateInfo(server.url(QStringLiteral("/update.plist")), QStringLiteral("de")));
    EXPECT_EQ(upgrade.versionFromServer(), QStringLiteral("1.0"));
    EXPECT_EQ(upgrade.productDownloadURLReg(), QStringLiteral("https://example.invalid/get"));

    // The first language in the list wins, cut down to its code: "de-DE" gives "de".
    KWUserDefaults::standardUserDefaults().setObject(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("de-DE"), QStringLiteral("en")});
    EXPECT_EQ(KWUpgradeController::preferredLanguageCode(), QStringLiteral("de"));
    // These defaults are shared by the whole process. A stored address comes before a registered
    // one.
    KWUserDefaults::standardUserDefaults().setObject(kKWUpdateInformationURLKey, server.url(QStringLiteral("/update.plist")));
    EXPECT_EQ(KWUpgradeController::updateInformationURL(), server.url(QStringLiteral("/update.plist")));
    // Storing an invalid QVariant takes the stored address away, so the registered one shows
    // through again.
    KWUserDefaults::standardUserDefaults().setObject(kKWUpdateInformationURLKey, QVariant());
    // Without a stored address the registered one answers (the test main's, on 127.0.0.1), and
    // without either the maker's address.
    EXPECT_EQ(KWUpgradeController::updateInformationURL(), velmora::test::kTestUpdateInformationURL);
    KWUserDefaults::standardUserDefaults().registerDefaults({{kKWUpdateInformationURLKey, QVariant()}});
    EXPECT_EQ(KWUpgradeController::updateInformationURL(), kKWUpdateInformationDefaultURL);
    // Puts the registered address back; otherwise later code in this process would get
    // kKWUpdateInformationDefaultURL from updateInformationURL().
    KWUserDefaults::standardUserDefaults().registerDefaults(
        {{kKWUpdateInformationURLKey, velmora::test::kTestUpdateInformationURL}});
}

TEST(KWUpgradeControllerTest, FailuresGiveNoInformation)
{
    KWTestHTTPServer server;
    serve(server, "/array.plist", plist(QVariantList{QStringLiteral("9.0")}));
    serve(server, "/text", "LastestVersion = 9.0");
    // The text alone is 1100 * 1024 = 1,126,400 bytes, above the 1,048,576 of 1 MiB. The list is
    // otherwise a valid dictionary with a version, so only its size can make it fail.
    serve(server, "/large.plist", plist(QVariantMap{{QStringLiteral("LastestVersion"), QStringLiteral("9.0")},
                                                   {QStringLiteral("UpdateLog"), QString(1100 * 1024, QLatin1Char('x'))}}));
    // The content is valid and newer; only the held answer makes this case fail.
    serve(server, "/slow.plist", plist(info(QStringLiteral("9.0"))), true);
    KWTestHTTPServer::Resource missing;
    missing.status = 404;
    server.setResource("/missing.plist", missing);
    quint16 closedPort = 0;
    {
        // The server lives just long enough to give its port number; after the block nothing
        // listens there, so a connection is refused.
        KWTestHTTPServer closed;
        closedPort = closed.port();
    }
    const QString refused = QStringLiteral("http://127.0.0.1:%1/update.plist").arg(closedPort);
    struct Case {
        const char *name;
        QString address;
    };
    for (const Case &c : {Case{"not a dictionary", server.url(QStringLiteral("/array.plist"))},
                          Case{"not a property list", server.url(QStringLiteral("/text"))},
                          Case{"over 1 MiB", server.url(QStringLiteral("/large.plist"))},
                          Case{"time-out", server.url(QStringLiteral("/slow.plist"))},
                          Case{"404", server.url(QStringLiteral("/missing.plist"))},
                          Case{"refused", refused},
                          Case{"no address", QString()}}) {
        // A new controller for each case, so that no result of an earlier one can be mistaken for
        // this one's.
        KWUpgradeController upgrade;
        // The 400 ms limit keeps the time-out case short, as the gated answer does not come while
        // the loop runs.
        EXPECT_FALSE(upgrade.checkServerUpdateInfo(c.address, QStringLiteral("en"), 400)) << c.name;
        EXPECT_TRUE(upgrade.serverUpgradeInfo().isEmpty()) << c.name;
        // Against a running 0.1 the served 9.0 would count as newer, so false here means that the
        // list was not used.
        EXPECT_FALSE(KWUpgradeController::checkAnyUpdate(c.address, QStringLiteral("en"), QStringLiteral("0.1"), 400)) << c.name;
    }
    // Opened only after the loop: earlier, /slow.plist would answer with 9.0 and its case would no
    // longer time out.
    server.releaseGate();
}

} // namespace
