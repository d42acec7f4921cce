// The add-URL sheet on a plain window, with the test plug-in and the local test server: the
// address check, paste, two analyses in a row, OK before the cover, the cover itself, the table's
// selection and Cancel; and our own plug-in on a loopback page of no particular site.

#include "CustomerTable/KWProgressIndicator.h"
#include "platform/KWHTTPClient.h"
#include "platform/KWImageStore.h"
#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "support/GuiTestSupport.h"
#include "support/KWTestHTTPServer.h"
#include "support/KWTestOnlineVideo.h"
#include "support/TestSupport.h"
#include "youtube/KWYoutubeParseController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QtCore/QBuffer>
#include <QtNetwork/QTcpServer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

namespace {

using velmora::test::KWTestHTTPServer;
using velmora::test::KWTestPluginControl;
using velmora::test::testPluginPage;

// With VELMORA_SCREENSHOT_DIR set, saves a picture of the sheet there for a person to look at.
using velmora::test::saveScreenshot;

// Drives a real sheet between two things it can hold back: the test plug-in, which answers an
// analysis, and a loopback server, which answers the cover request. A test opens the sheet, calls
// analyse and then waits for the title, because the result arrives later through the event loop.
// The gates let a test stop an analysis or a cover midway and look at the sheet in that state.
class KWYoutubeParseControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A proxy set in the environment could divert the requests meant for the loopback server.
        velmora::test::clearProxyVariables();
        const auto setting = KWSetting::shareSetting()->downloadSetting();
        // mp4 at 480P matches the second stream of page(), which is why the tests expect row 1 to
        // be preselected.
        setting->setFavFormat(QStringLiteral("mp4"));
        setting->setFavResolution(QStringLiteral("480P"));
        setting->setIsProxyEnabled(false);
        KWYoutubeParseController::setDylibPathForTesting(m_plugin.path());
        m_window.resize(700, 400);
        m_window.show();
    }
    void TearDown() override
    {
        // Both gates open before the wait. An analysis still held in the plug-in could not reach
        // its uninstall call, and the wait would run into its 30 seconds.
        m_plugin.releaseGate();
        m_server.releaseGate();
        // No analysis thread may still be inside the plug-in when the test's library goes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_plugin.uninstallCalls() == m_plugin.initializeCalls(); }, 30000));
        // The path is static and outlasts this fixture, so it must not go on naming the library
        // that m_plugin provides.
        KWYoutubeParseController::setDylibPathForTesting(QString());
    }

    // A page of the test plug-in: two mp4 streams (360, 480) and a webm one, its cover served by
    // the test server.
    QString page(const QString &title, bool gated = false, const QByteArray &coverPath = "/youtube/cover.jpg")
    {
        // A leading gate line makes the plug-in hold the analysis until releaseGate. The stream
        // lines are separated by tabs and give size in bytes, codec, container, height and
        // address; the table shows the first four in another order.
        return testPluginPage((gated ? QStringLiteral("gate\n") : QString()) + "title\t" + title + "\ncover1\t"
                              + m_server.url(QString::fromLatin1(coverPath))
                              + "\nduration\t90\n"
                                "stream\t2097152\th264\tmp4\t360\thttp://v/360\n"
                                "stream\t4194304\th264\tmp4\t480\thttp://v/480\n"
                                "stream\t3145728\tvp8\twebm\t720\thttp://v/720\n");
    }

    // Registers the cover that page() names by default. With gated set, the server keeps the
    // request waiting, so a test can act while the cover is still missing. The size of 160 x 120
    // lets a test recognise the picture later.
    void serveCover(bool gated)
    {
        KWTestHTTPServer::Resource cover;
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        // The buffer writes straight into cover.body, so the JPEG must be saved before the
        // resource is registered.
        QBuffer buffer(&cover.body);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        cover.contentType = "image/jpeg";
        cover.gated = gated;
        m_server.setResource("/youtube/cover.jpg", cover);
    }

    // Enters the address and clicks the button; the click returns before the result is there. A
    // failed ASSERT leaves this helper but not the test that called it.
    void analyse(const QString &address)
    {
        m_sheet.youtubeURLAddress()->setText(address);
        ASSERT_TRUE(m_sheet.analyzeButton()->isEnabled());
        QTest::mouseClick(m_sheet.analyzeButton(), Qt::LeftButton);
    }

    // Polls while the event loop runs, so the result can be delivered. There is no link node
    // before the first result or after Cancel, hence the null check. Titles in one test must
    // differ, or an older result would satisfy the wait.
    bool waitForTitle(const QString &title)
    {
        return QTest::qWaitFor([&] { return m_sheet.currentLinkNode() && m_sheet.currentLinkNode()->title() == title; },
                               30000);
    }

    // The sheet is declared last and so destroyed first, while its window, the server and the
    // plug-in control still exist.
    KWTestPluginControl m_plugin;
    KWTestHTTPServer m_server;
    QWidget m_window;
    KWYoutubeParseController m_sheet;
};

TEST_F(KWYoutubeParseControllerTest, AddressCheck)
{
    struct Row {
        QString address;
        bool acceptable;
    };
    // Any web address of any site: the plug-in reads plain video pages.
    const Row rows[] = {
        {"https://www.youtube.com/watch?v=abc", true},
        {"http://youtube.example/page", true},
        {"https://www.YouTube.com/watch?v=abc", true},
        {"https://example.com/video", true},
        {"http://127.0.0.1:8080/watch", true},
        {"https://", false},
        {"ftp://www.youtube.com/watch?v=abc", false},
        {"www.youtube.com/watch?v=abc", false},
        {"", false},
    };
    m_sheet.displayPanelWithWindow(&m_window);
    ASSERT_TRUE(m_sheet.panel()->isVisible());
    // The panel is modal to its own window and a child of it, so other windows of the program stay
    // usable.
    EXPECT_EQ(m_sheet.panel()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(m_sheet.panel()->parentWidget(), &m_window);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.address.toStdString());
        EXPECT_EQ(KWYoutubeParseController::isURLInvalied(row.address), row.acceptable);
        // The address is typed key by key, so the check runs on the way through the unfinished
        // text too. For the empty row nothing is typed, and clearing the field alone must leave
        // the button disabled.
        m_sheet.youtubeURLAddress()->clear();
        QTest::keyClicks(m_sheet.youtubeURLAddress(), row.address);
        EXPECT_EQ(m_sheet.isURLAddressRight(), row.acceptable);
        EXPECT_EQ(m_sheet.analyzeButton()->isEnabled(), row.acceptable);
        // An unacceptable address is never analysed.
        QTest::keyClick(m_sheet.youtubeURLAddress(), Qt::Key_Return);
        // Return starts an analysis at once for an acceptable address, so the flag is already set
        // here without a wait.
        EXPECT_EQ(m_sheet.isInAnalyzingURL(), row.acceptable);
        // Cancel ends the analysis that an acceptable row has just started, so that the next row
        // begins with an idle sheet.
        m_sheet.onCancel();
        m_sheet.displayPanelWithWindow(&m_window);
    }
    EXPECT_FALSE(KWYoutubeParseController::isURLInvalied(QString()));
}

TEST_F(KWYoutubeParseControllerTest, PasteTakesOnlyAnAcceptableAddress)
{
    serveCover(false);
    m_sheet.displayPanelWithWindow(&m_window);
    m_sheet.youtubeURLAddress()->setText(QStringLiteral("typed"));
    // The text contains "youtube" but is no web address, so a check that just looked for that word
    // would wrongly accept it.
    QGuiApplication::clipboard()->setText(QStringLiteral("not an address with youtube"));
    QTest::mouseClick(m_sheet.pasteButton(), Qt::LeftButton);
    EXPECT_EQ(m_sheet.youtubeURLAddress()->text(), QStringLiteral("typed"));
    EXPECT_FALSE(m_sheet.isInAnalyzingURL());
    // The refused paste must not have reached the plug-in at all; the field and the flag alone
    // would not show that.
    EXPECT_EQ(m_plugin.initializeCalls(), 0);

    const QString address = page(QStringLiteral("Pasted"));
    QGuiApplication::clipboard()->setText(address);
    // An accepted paste fills the field and starts the analysis by itself. No click on the analyse
    // button follows, and the title still arrives.
    QTest::mouseClick(m_sheet.pasteButton(), Qt::LeftButton);
    EXPECT_EQ(m_sheet.youtubeURLAddress()->text(), address);
    EXPECT_TRUE(m_sheet.isURLAddressRight());
    ASSERT_TRUE(waitForTitle(QStringLiteral("Pasted")));
}

TEST_F(KWYoutubeParseControllerTest, ResultTableAndCover)
{
    serveCover(false);
    m_sheet.displayPanelWithWindow(&m_window);
    EXPECT_FALSE(m_sheet.okButton()->isEnabled());
    // The spy is set up before the analysis starts, since the cover may arrive while the test is
    // still checking the table.
    QSignalSpy covers(&m_sheet, &KWYoutubeParseController::coverLoaded);
    analyse(page(QStringLiteral("A clip")));
    EXPECT_TRUE(m_sheet.progressIndicator()->isVisible());
    ASSERT_TRUE(waitForTitle(QStringLiteral("A clip")));
    EXPECT_FALSE(m_sheet.isInAnalyzingURL());
    EXPECT_FALSE(m_sheet.progressIndicator()->isVisible());
    EXPECT_TRUE(m_sheet.okButton()->isEnabled());

    // The favourite mp4 480 is preselected; the rows show resolution, size, codec and container.
    QTableWidget *table = m_sheet.videoList();
    ASSERT_EQ(table->rowCount(), 3);
    // Index 1 is the 480P mp4 stream, the one that matches both favourites from SetUp. The first
    // row has the right container but the wrong height.
    EXPECT_EQ(m_sheet.indexOfSelect(), 1);
    // value(0) gives an invalid index, with row -1, when nothing is selected; the check then fails
    // instead of reading past the end of the list.
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 1);
    // Sizes are shown in units of 1048576 bytes: 2097152 reads as 2.00 M.
    const QStringList expected[] = {{"360P", "2.00 M", "h264", "mp4"},
                                    {"480P", "4.00 M", "h264", "mp4"},
                                    {"720P", "3.00 M", "vp8", "webm"}};
    for (int row = 0; row < 3; ++row) {
        // Column 0 holds the check mark and columns 1 to 4 the texts, hence the column - 1 in the
        // lookup below.
        EXPECT_EQ(table->item(row, 0)->checkState(), row == 1 ? Qt::Checked : Qt::Unchecked);
        for (int column = 1; column < 5; ++column)
            EXPECT_EQ(table->item(row, column)->text(), expected[row][column - 1]);
        EXPECT_EQ(table->rowHeight(row), KWYoutubeParseController::kRowHeight);
    }

    // Another row can be chosen; a click on the empty part of the table keeps the choice.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 1)).center());
    EXPECT_EQ(m_sheet.indexOfSelect(), 2);
    // A point 20 pixels under the bottom edge of the last row.
    const QPoint below(10, table->rowViewportPosition(2) + KWYoutubeParseController::kRowHeight + 20);
    // If the table were too short, the point would lie outside the viewport and the click would
    // not test the empty part.
    ASSERT_LT(below.y(), table->viewport()->height());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(m_sheet.indexOfSelect(), 2);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 2);
    const auto segments = m_sheet.currentLinkNode()->videosSegments();
    // The choice is kept in the segments as well as in the table. Choosing row 2 must also clear
    // the mark on row 1, or two streams would count as selected.
    EXPECT_EQ(std::count_if(segments.begin(), segments.end(), [](const auto &s) { return s->isSelected(); }), 1);
    EXPECT_TRUE(segments[2]->isSelected());

    // If the signal has already come, wait() would look for a second one and time out, so the
    // count is checked first.
    ASSERT_TRUE(covers.count() == 1 || covers.wait(30000));
    const QImage cover = m_sheet.needDownloadNodeAndCover().value(kKWYoutubeParseCoverKey).value<QImage>();
    EXPECT_EQ(cover.size(), QSize(160, 120));
    // Until its own cover has loaded, the sheet hands over the default picture, so the result must
    // differ from it.
    EXPECT_NE(cover, KWImageStore::shared().imageNamed(kKWDefaultYoutubeCoverImage));
    saveScreenshot(m_sheet.panel(), QStringLiteral("add-url-sheet-result"));

    // Cancel empties the sheet's result.
    m_sheet.onCancel();
    // Cancel hides the panel and also drops the link node and the rows, so a later opening does
    // not show the old result.
    EXPECT_FALSE(m_sheet.panel()->isVisible());
    EXPECT_FALSE(m_sheet.currentLinkNode());
    EXPECT_EQ(table->rowCount(), 0);
}

TEST_F(KWYoutubeParseControllerTest, OnlyTheSecondOfTwoAnalysesIsShown)
{
    serveCover(false);
    m_sheet.displayPanelWithWindow(&m_window);
    // The first analysis is gated, so it cannot finish before the second.
    analyse(page(QStringLiteral("First"), true));
    // Waits until the first analysis is really inside the plug-in. Without this the second could
    // replace it before it started, and there would be no late answer to drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_plugin.heldCount() == 1; }, 30000));
    analyse(page(QStringLiteral("Second")));
    ASSERT_TRUE(waitForTitle(QStringLiteral("Second")));
    EXPECT_FALSE(m_sheet.isInAnalyzingURL());

    // The first answers now; its result is dropped.
    m_plugin.releaseGate();
    // Two uninstall calls mean that both analyses have left the plug-in, the late one included.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_plugin.uninstallCalls() == 2; }, 30000));
    // A result could still be queued for the sheet after the plug-in has finished. Running the
    // event loop for a moment lets it arrive, so the checks below would notice it.
    QTest::qWait(50);
    EXPECT_EQ(m_sheet.currentLinkNode()->title(), QStringLiteral("Second"));
    EXPECT_EQ(m_sheet.videoList()->rowCount(), 3);

    // Cancel while an analysis runs: nothing arrives afterwards (a cancelled analysis may end
    // before it reaches the plug-in).
    analyse(page(QStringLiteral("Third"), false));
    m_sheet.onCancel();
    // The two counts are compared with each other and not with 3, because the cancelled analysis
    // may not have been counted at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_plugin.uninstallCalls() == m_plugin.initializeCalls(); }, 30000));
    QTest::qWait(50);
    EXPECT_FALSE(m_sheet.currentLinkNode());
    EXPECT_FALSE(m_sheet.isInAnalyzingURL());
}

TEST_F(KWYoutubeParseControllerTest, OkBeforeTheCoverHandsOverTheDefaultCover)
{
    serveCover(true);
    m_sheet.displayPanelWithWindow(&m_window);
    QSignalSpy chosen(&m_sheet, &KWYoutubeParseController::userHaveChoosedWhatHeWant);
    analyse(page(QStringLiteral("Held cover")));
    ASSERT_TRUE(waitForTitle(QStringLiteral("Held cover")));
    // The server is now holding the cover request, so the cover is certain to be missing when OK
    // is clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.heldCount() == 1; }, 30000));

    QTest::mouseClick(m_sheet.okButton(), Qt::LeftButton);
    // The panel closes at once, but the signal comes later. Whoever uses the result must wait for
    // the signal and not for the panel.
    EXPECT_FALSE(m_sheet.panel()->isVisible());
    EXPECT_EQ(chosen.count(), 0);   // only after the delay
    ASSERT_TRUE(chosen.wait(30000));
    // The result is still there after the panel has closed. It carries the link, with the
    // preselected 480P stream marked, and a picture in any case: here the default one, as the
    // cover is still held.
    const QVariantMap result = m_sheet.needDownloadNodeAndCover();
    const auto link = result.value(kKWYoutubeParseLinkNodeKey).value<std::shared_ptr<KWYoutubeLinkNode>>();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->title(), QStringLiteral("Held cover"));
    EXPECT_TRUE(link->videosSegments()[1]->isSelected());
    EXPECT_EQ(result.value(kKWYoutubeParseCoverKey).value<QImage>(),
              KWImageStore::shared().imageNamed(kKWDefaultYoutubeCoverImage));
}

TEST_F(KWYoutubeParseControllerTest, OurPluginAnalysesALoopbackPageAndSaysWhenItFindsNoVideo)
{
    KWYoutubeParseController::setDylibPathForTesting(QString());
    KWTestHTTPServer::Resource media;
    // 5000 bytes of filler; the test reads the page's listing and does not play the file.
    media.body = QByteArray(5000, 'm');
    m_server.setResource("/media/clip.mp4", media);
    KWTestHTTPServer::Resource page;
    page.contentType = "text/html; charset=utf-8";
    // The source is relative to the page, and data-height supplies the 360P shown in the table.
    page.body = "<html><head><title>Loopback clip</title></head><body>"
                "<video src=\"/media/clip.mp4\" data-height=\"360\"></video></body></html>";
    m_server.setResource("/watch", page);
    page.body = "<html><head><title>Words only</title></head><body><p>no video</p></body></html>";
    m_server.setResource("/words", page);

    m_sheet.displayPanelWithWindow(&m_window);
    analyse(m_server.url(QStringLiteral("/watch")));
    ASSERT_TRUE(waitForTitle(QStringLiteral("Loopback clip")));
    EXPECT_EQ(m_sheet.videoList()->rowCount(), 1);
    EXPECT_EQ(m_sheet.videoList()->item(0, 1)->text(), QStringLiteral("360P"));
    EXPECT_TRUE(m_sheet.okButton()->isEnabled());
    EXPECT_FALSE(m_sheet.noticeField()->isVisible());

    analyse(m_server.url(QStringLiteral("/words")));
    // A page without a video still gives a link node with the page's title, so the wait works as
    // for a good page. What differs is the empty table, the disabled OK button and the notice.
    ASSERT_TRUE(waitForTitle(QStringLiteral("Words only")));
    EXPECT_EQ(m_sheet.videoList()->rowCount(), 0);
    EXPECT_FALSE(m_sheet.okButton()->isEnabled());
    EXPECT_TRUE(m_sheet.noticeField()->isVisible());
    EXPECT_EQ(m_sheet.noticeField()->text(), QStringLiteral("No video was found on this page."));
    saveScreenshot(m_sheet.panel(), QStringLiteral("add-url-sheet-no-video"));
}

TEST_F(KWYoutubeParseControllerTest, OurPluginSaysWhyAPageCouldNotBeReadAndListsVideosOfUnknownSize)
{
    KWYoutubeParseController::setDylibPathForTesting(QString());
    // A page whose server never answers: the analysis ends by its deadline. It runs in a sheet of
    // its own meanwhile.
    KWTestHTTPServer::Resource silent;
    silent.body = "<html></html>";
    // The gate is not opened during the test, so this request gets no answer and the analysis has
    // to end by itself.
    silent.gated = true;
    m_server.setResource("/silent", silent);
    QWidget otherWindow;
    otherWindow.resize(700, 400);
    otherWindow.show();
    // A second sheet is needed because a new analysis in m_sheet would replace the waiting one. It
    // starts first, so its waiting time passes while the other checks run. Its window is declared
    // before it and so outlives it.
    KWYoutubeParseController waiting;
    waiting.displayPanelWithWindow(&otherWindow);
    waiting.youtubeURLAddress()->setText(m_server.url(QStringLiteral("/silent")));
    QTest::mouseClick(waiting.analyzeButton(), Qt::LeftButton);

    quint16 closedPort = 0;
    {
        // Listening without a given port lets the system pick a free one. The probe closes at the
        // end of the block, after which nothing listens on that port and a connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Two videos whose servers tell no believable size (a 400-digit total, no total at all).
    const QByteArray totals[] = {QByteArray(400, '9'), "*"};
    // A total of 400 digits is too large even for a double, and "*" is how HTTP writes an unknown
    // length in Content-Range. Both must end as an unknown size, not as a wrong number.
    for (int i = 0; i < 2; ++i) {
        KWTestHTTPServer::Resource media;
        media.body = QByteArray(5000, 'm');
        media.head = false;
        media.rangeTotal = totals[i];
        m_server.setResource("/media/unsized" + QByteArray::number(i) + ".mp4", media);
    }
    KWTestHTTPServer::Resource page;
    page.contentType = "text/html; charset=utf-8";
    page.body = "<html><head><title>Unsized</title></head><body><video src=\"/media/unsized0.mp4\" data-height=\"720\">"
                "</video><video src=\"/media/unsized1.mp4\" data-height=\"360\"></video></body></html>";
    m_server.setResource("/unsized", page);

    m_sheet.displayPanelWithWindow(&m_window);
    // Runs one analysis to its end and returns the visible notice, or a null string if none is
    // shown. It waits for the flag and not for a title, since a failed analysis leaves none to
    // wait for. It returns a value, so it uses EXPECT: a gtest ASSERT needs a void function.
    const auto noticeAfter = [&](KWYoutubeParseController &sheet, const QString &address, int timeoutMs) {
        sheet.youtubeURLAddress()->setText(address);
        QTest::mouseClick(sheet.analyzeButton(), Qt::LeftButton);
        const bool shown = QTest::qWaitFor([&] { return !sheet.isInAnalyzingURL(); }, timeoutMs);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(sheet.okButton()->isEnabled());
        EXPECT_EQ(sheet.videoList()->rowCount(), 0);
        return sheet.noticeField()->isVisible() ? sheet.noticeField()->text() : QString();
    };
    // No resource is registered under this path, so the server answers with 404, and the notice
    // names that reason.
    EXPECT_EQ(noticeAfter(m_sheet, m_server.url(QStringLiteral("/no/such/page")), 20000),
              QStringLiteral("The page could not be read: it was not found (HTTP 404)."));
    saveScreenshot(m_sheet.panel(), QStringLiteral("add-url-sheet-not-found"));
    // Here the connection itself is refused. The notice differs from the one for 404, where a
    // server did answer.
    EXPECT_EQ(noticeAfter(m_sheet, QStringLiteral("http://127.0.0.1:%1/watch").arg(closedPort), 20000),
              QStringLiteral("The page could not be read: the server did not answer."));

    analyse(m_server.url(QStringLiteral("/unsized")));
    ASSERT_TRUE(waitForTitle(QStringLiteral("Unsized")));
    ASSERT_EQ(m_sheet.videoList()->rowCount(), 2);
    // The rows keep the order of the videos on the page.
    EXPECT_EQ(m_sheet.videoList()->item(0, 1)->text(), QStringLiteral("720P"));
    EXPECT_EQ(m_sheet.videoList()->item(1, 1)->text(), QStringLiteral("360P"));
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(m_sheet.videoList()->item(row, 2)->text(), QStringLiteral("N/A"));
    // An unknown size is shown as N/A but does not stop the user from choosing the video, and it
    // is not reported as a failure.
    EXPECT_TRUE(m_sheet.okButton()->isEnabled());
    EXPECT_FALSE(m_sheet.noticeField()->isVisible());
    saveScreenshot(m_sheet.panel(), QStringLiteral("add-url-sheet-unsized"));

    // The silent server is still holding its answer when the analysis gives up on it.
    EXPECT_EQ(m_server.heldCount(), 1);
    // The sheet's own deadline must end this analysis, so the limit of 90 seconds is far longer
    // than the waits elsewhere in these tests.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !waiting.isInAnalyzingURL(); }, 90000));
    EXPECT_TRUE(waiting.noticeField()->isVisible());
    // A server that stays silent gives the same text as a refused connection: in both cases no
    // answer came.
    EXPECT_EQ(waiting.noticeField()->text(), QStringLiteral("The page could not be read: the server did not answer."));
    saveScreenshot(waiting.panel(), QStringLiteral("add-url-sheet-no-answer"));
}

} // namespace
