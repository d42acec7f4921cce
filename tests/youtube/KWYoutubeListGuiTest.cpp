// The download list and its rows (state table, layout, byte counter, progress bar, context menu,
// stream pop-up) and the download options sheet (proxy check, heights, check boxes).

#include "mainwindow/KWAnimation.h"
#include "platform/KWImageStore.h"
#include "platform/KWPlatformActions.h"
#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "CustomerTable/KWButton.h"
#include "youtube/KWYoutubeCell.h"
#include "youtube/ZQProgressBar.h"
#include "youtube/ZQVideoDownloadOption.h"
#include "youtube/ZQYoutubeView.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

namespace {

// A binary megabyte, kept as a double so that sizes such as 2.5 * kMiB stay exact. The rows divide
// by the same unit, so a stream of 10 * kMiB reads as 10.00 in their counter.
constexpr double kMiB = 1048576.0;

// Satisfied when setIntValue(1) compiles on a T. If the member is missing, the concept is simply
// false, whereas the same requires-expression written outside a template would be a compile error.
template <typename T>
concept HasIntSetter = requires(T &bar) { bar.setIntValue(1); };
static_assert(!HasIntSetter<ZQProgressBar>, "the bar takes fractions only");

// Builds one stream of a job. The size is in bytes, so callers multiply by kMiB, and a resolution
// of 0 stands for an unknown one, which the pop-up shows as N/A.
std::shared_ptr<KWYoutubeVideoSegment> segment(const QString &container, int resolution, double bytes, bool selected)
{
    auto s = std::make_shared<KWYoutubeVideoSegment>();
    s->setContainerFormat(container);
    s->setVideoFormat(QStringLiteral("h264"));
    s->setResolution(resolution);
    s->setVideoSize(bytes);
    s->setIsSelected(selected);
    s->setVideoURLs({QStringLiteral("http://127.0.0.1:9/v")});
    return s;
}

// Wraps the streams in a link and the link in a job. The segments are shared, not copied, so a
// test that keeps its pointer sees a selection made through the row. An empty list gives a job
// without streams.
std::shared_ptr<KWYoutubeNode> job(const QList<std::shared_ptr<KWYoutubeVideoSegment>> &segments,
                                   const QString &address = QStringLiteral("https://video.example/watch?v=1"))
{
    auto link = KWYoutubeLinkNode::linkNode();
    link->setTitle(QStringLiteral("Clip"));
    link->setSourceURL(address);
    link->setVideosSegments(segments);
    auto node = KWYoutubeNode::youtubeNode();
    node->setYoutubeLink(link);
    return node;
}

// Gives each test a new list on a fake platform layer. The fake is installed before the list is
// built and removed after the list is gone, so no row of the list lives while the fake is not in
// place.
class KWYoutubeListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the scale at zero the tests read geometry and state straight after a call instead
        // of waiting for an animation.
        KWSetAnimationTimeScale(0);
        m_fake = std::make_shared<KWFakePlatformActions>();
        KWPlatformActions::setShared(m_fake);
        m_list = std::make_unique<ZQYoutubeView>();
        m_list->resize(570, 400);
        m_list->show();
    }
    void TearDown() override
    {
        m_list.reset();
        KWPlatformActions::setShared(nullptr);
    }

    // Adds the job, reloads the list and returns the row that the job now refers to. The caller
    // does not own the row and must not use it after removeAllVideo.
    KWYoutubeCell *addRow(const std::shared_ptr<KWYoutubeNode> &node)
    {
        m_list->addYoutubeVideo(node);
        m_list->reloadData();
        return node->cell();
    }

    std::shared_ptr<KWFakePlatformActions> m_fake;
    std::unique_ptr<ZQYoutubeView> m_list;
};

// Fetches the picture by name from the shared store. QImage compares by content, so the tests can
// tell which picture a button carries without knowing how the row loaded it.
QImage storeImage(const char *name)
{
    return KWImageStore::shared().imageNamed(QLatin1String(name));
}

// Each state from a downloading row (pop-up and remove button disabled): text, colour, and which
// controls are enabled; "unchanged" shows as the downloading row's values.
TEST_F(KWYoutubeListTest, RowFollowsTheStateTable)
{
    // The three flags say whether the stream pop-up, the skip button and the remove button are
    // enabled. skipImage is listed apart because the skip picture does not follow its flag.
    struct Case {
        int state;
        QString text;
        QColor color;
        bool popUp, skip, remove;
        const char *skipImage;
    };
    const QColor black(0, 0, 0), green(0, 140, 0), red(204, 0, 0);
    // State 9 is a number the row has no entry for: its text is empty and its controls are enabled
    // as for state 0. States 3 and 4 disable the skip button but keep its normal picture; state 5
    // is the one that swaps it.
    const Case cases[] = {
        {0, QStringLiteral("2.00/10.00 M"), black, true, true, true, "yt_skip_nor.png"},
        {1, QStringLiteral("Wait for download"), black, false, true, false, "yt_skip_nor.png"},
        {2, QStringLiteral("Wait for download"), black, false, true, false, "yt_skip_nor.png"},
        {3, QStringLiteral("Finished"), green, false, false, true, "yt_skip_nor.png"},
        {4, QStringLiteral("Failed"), red, false, false, true, "yt_skip_nor.png"},
        {5, QStringLiteral("Skipped"), red, true, false, true, "yt_skip_dis.png"},
        {9, QString(), black, true, true, true, "yt_skip_nor.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        auto node = job({segment(QStringLiteral("mp4"), 720, 10 * kMiB, true)});
        KWYoutubeCell *row = addRow(node);
        node->setState(KWYoutubeNodeStateDownloading);
        // 2 MiB of the selected 10 MiB stream; this is where the 2.00/10.00 expected for state 0
        // comes from.
        node->setDownloadSize(qint64(2 * kMiB));
        // The row is already downloading here, so case 2 steps back to waiting first. Otherwise it
        // would set the same state twice and not test the change into it. The byte count gives way
        // to the waiting text on that change.
        node->setState(c.state == 2 ? KWYoutubeNodeStateWaiting : c.state);
        if (c.state == 2)
            node->setState(KWYoutubeNodeStateDownloading);
        EXPECT_EQ(row->stateField()->text(), c.text);
        // The colour is read from a dynamic property. If the row did not set it, value() would
        // give an invalid colour, which differs from black, so the black cases cannot pass by
        // accident.
        EXPECT_EQ(row->stateField()->property("stateColor").value<QColor>(), c.color);
        EXPECT_EQ(row->videoInfo()->isEnabled(), c.popUp);
        EXPECT_EQ(row->skipButton()->isEnabled(), c.skip);
        EXPECT_EQ(row->removeButton()->isEnabled(), c.remove);
        EXPECT_EQ(row->skipButton()->normalImage(), storeImage(c.skipImage));
        // Unlike the skip button, the remove button changes its picture together with its enabled
        // flag in the whole table.
        EXPECT_EQ(row->removeButton()->normalImage(),
                  storeImage(c.remove ? "yt_remove_nor.png" : "yt_remove_dis.png"));
        EXPECT_TRUE(row->playIcon()->isHidden());
        m_list->removeAllVideo();
    }
}

TEST_F(KWYoutubeListTest, RowsStackFromTheTopAndTheDocumentCoversTheList)
{
    // Three rows need 3 * 85 = 255 pixels. A list of 200 is shorter than that and must scroll,
    // while one of 400 is taller and leaves space below the rows.
    for (int listHeight : {200, 400}) {
        SCOPED_TRACE(listHeight);
        m_list->resize(570, listHeight);
        QList<KWYoutubeCell *> rows;
        for (int i = 0; i < 3; ++i)
            rows << addRow(job({segment(QStringLiteral("mp4"), 360, kMiB, true)}));
        for (int i = 0; i < 3; ++i) {
            // Rows start at y = 0, 85 and 170, and stay 10 pixels narrower than the viewport.
            EXPECT_EQ(rows[i]->geometry(), QRect(0, i * 85, m_list->viewport()->width() - 10, 85));
            EXPECT_EQ(rows[i]->parentWidget(), m_list->documentView());
        }
        // At 200 the rows decide and the document is 255 high; at 400 the viewport decides, so the
        // document fills it.
        EXPECT_EQ(m_list->documentView()->height(), std::max(255, m_list->viewport()->height()));
        // Scrolled to the last row: the end of the document is in view.
        EXPECT_EQ(m_list->verticalScrollBar()->value(), m_list->verticalScrollBar()->maximum());
        // The second round starts from an empty list; leftover rows would push its first row below
        // y = 0.
        m_list->removeAllVideo();
        m_list->reloadData();
        EXPECT_TRUE(m_list->dataSource().isEmpty());
    }
}

TEST_F(KWYoutubeListTest, ByteCounterAndBar)
{
    auto node = job({segment(QStringLiteral("mp4"), 720, 10 * kMiB, true)});
    KWYoutubeCell *row = addRow(node);
    node->setState(KWYoutubeNodeStateDownloading);
    node->setDownloadSize(qint64(5 * kMiB));
    EXPECT_EQ(row->stateField()->text(), QStringLiteral("5.00/10.00 Mb"));
    // 5 MiB of 10 MiB is a fraction of 0.5. The bar has a border of one pixel on either side, so
    // half of width - 2 is filled.
    EXPECT_DOUBLE_EQ(row->progressbar()->doubleValue(), 0.5);
    EXPECT_DOUBLE_EQ(row->progressbar()->filledRect().width(), 0.5 * (row->progressbar()->width() - 2));

    // Without streams: an empty pop-up; the counter reads 0.00/0.00 once the row has its texts.
    auto bare = job({});
    // With no selected stream the total is zero, and the counter must still show a number, not the
    // result of a division by zero.
    KWYoutubeCell *bareRow = addRow(bare);
    EXPECT_EQ(bareRow->videoInfo()->count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bareRow->stateField()->text() == QStringLiteral("0.00/0.00 Mb"); }, 30000))
        << bareRow->stateField()->text().toStdString();
    EXPECT_EQ(bareRow->URLField()->text(), QStringLiteral("https://video.example/watch?v=1"));
}

TEST_F(KWYoutubeListTest, ProgressBarNotice)
{
    // The bar is tested on its own, without a row. At 270 wide its inner width is 268, which the
    // notice rectangle below relies on.
    ZQProgressBar bar;
    bar.resize(270, 14);
    // Small fractions carry no text: 0.05 and 0.08 stay blank. Values outside the range are
    // clamped, so 1.5 reads as 100% and -2 behaves like 0.
    const std::pair<double, QString> cases[] = {{0.05, QString()}, {0.08, QString()}, {0.5, QStringLiteral("50%")},
                                                {1.5, QStringLiteral("100%")}, {-2, QString()}};
    for (const auto &[value, notice] : cases) {
        SCOPED_TRACE(value);
        bar.setDoubleValue(value);
        EXPECT_EQ(bar.progressNotice(), notice);
        EXPECT_GE(bar.doubleValue(), 0.0);
        EXPECT_LE(bar.doubleValue(), 1.0);
    }
    bar.setFloatValue(0.5f);
    // Half of the inner 268 pixels is 134, so the filled part ends at 1 + 134 = 135. The notice is
    // 30 wide and ends there too, which puts its left edge at 105.
    EXPECT_EQ(bar.percentNoticeRect(), QRectF(1 + 134 - 30, 3, 30, 10));
}

TEST_F(KWYoutubeListTest, FinderItemsWorkOnlyForAFinishedJob)
{
    auto node = job({segment(QStringLiteral("mp4"), 720, kMiB, true)});
    node->setOutputFile(QStringLiteral("/movies/Clip.mp4"));
    KWYoutubeCell *row = addRow(node);
    for (int state = 0; state <= 5; ++state) {
        SCOPED_TRACE(state);
        node->setState(state);
        // The enabled flags are brought up to date when the menu is about to open, so this must
        // follow the change of state and come before the actions are read.
        row->menuWillOpen();
        const bool finished = state == KWYoutubeNodeStateFinished;
        EXPECT_EQ(row->menuAction(KWYoutubeCell::kShowInFinderTag)->isEnabled(), finished);
        EXPECT_EQ(row->menuAction(KWYoutubeCell::kOpenTag)->isEnabled(), finished);
        EXPECT_TRUE(row->menuAction(KWYoutubeCell::kOpenSourceURLTag)->isEnabled());
    }
    // The loop ended in state 5, where both items are disabled, and QAction::trigger does nothing
    // on a disabled action. The job therefore has to be finished, and the menu refreshed, before
    // the items are triggered.
    node->setState(KWYoutubeNodeStateFinished);
    row->menuWillOpen();
    row->menuAction(KWYoutubeCell::kShowInFinderTag)->trigger();
    row->menuAction(KWYoutubeCell::kOpenTag)->trigger();
    // The whole record is compared, so it also shows that opening the menu in the six states
    // before made no platform call.
    EXPECT_EQ(m_fake->calls(),
              (QStringList{QStringLiteral("reveal /movies/Clip.mp4"), QStringLiteral("openPath /movies/Clip.mp4")}));
    const QStringList titles = [&] {
        QStringList all;
        for (QAction *action : row->optionMenu()->actions())
            all << action->text();
        return all;
    }();
    EXPECT_EQ(titles, (QStringList{"Open Source URL", "Show in File Manager", "Open"}));
}

TEST_F(KWYoutubeListTest, StreamPopUpListsTheStreamsAndChoosesOne)
{
    // The second stream is the selected one, so the pop-up must start at index 1 and not at its
    // default. It also has the unknown resolution and a fractional size.
    auto first = segment(QStringLiteral("mp4"), 720, 10 * kMiB, false);
    auto second = segment(QStringLiteral("webm"), 0, 2.5 * kMiB, true);
    auto node = job({first, second});
    KWYoutubeCell *row = addRow(node);
    QComboBox *popUp = row->videoInfo();
    ASSERT_EQ(popUp->count(), 2);
    // The format is padded to four characters and the resolution to nine, so that the columns line
    // up: "mp4 " beside "webm", "720P" plus five spaces beside "N/A" plus six.
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("Format:mp4 \tResolution:720P     \tSize:10.0Mb"));
    EXPECT_EQ(popUp->itemText(1), QStringLiteral("Format:webm\tResolution:N/A      \tSize:2.5Mb"));
    EXPECT_EQ(popUp->currentIndex(), 1);

    // setCurrentIndex does not emit activated, which Qt sends for a choice by the user. The signal
    // is therefore emitted by hand, and the row acts on it.
    popUp->setCurrentIndex(0);
    Q_EMIT popUp->activated(0);
    EXPECT_TRUE(first->isSelected());
    EXPECT_FALSE(second->isSelected());
    // The total follows the new choice, from 2.5 MiB to 10 MiB.
    EXPECT_EQ(row->stateField()->text(), QStringLiteral("0.00/10.00 Mb"));
}

// ---- Options sheet ----

class ZQVideoDownloadOptionTest : public ::testing::Test {
protected:
    // The settings object is shared by the whole process, so its fields are set here to known
    // values; otherwise a test would start with what the one before it stored.
    void SetUp() override
    {
        KWSetAnimationTimeScale(0);
        m_setting = KWSetting::shareSetting()->downloadSetting();
        m_setting->setIsProxyEnabled(false);
        m_setting->setProxyAddress(QString());
        m_setting->setProxyPort(QStringLiteral("8080"));
        m_setting->setIsSpeedLimited(false);
        m_setting->setIsFinishedShutdown(false);
        m_setting->setIsFinishedOpenTarget(true);
        m_window.resize(900, 600);
        m_window.move(100, 100);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // Shows the sheet and waits until it is visible. A failed ASSERT leaves just this helper, so
    // the calling test would still run on.
    void open()
    {
        m_options.displayPanelWithWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_options.optionPanel()->isVisible(); }, 30000));
    }

    int panelHeight() const { return m_options.optionPanel()->height(); }

    // The sheet is declared after the window it is displayed on, so it is destroyed first.
    std::shared_ptr<ZQVideoDownloadSetting> m_setting;
    QWidget m_window;
    ZQVideoDownloadOption m_options;
};

TEST_F(ZQVideoDownloadOptionTest, DoneChecksTheProxy)
{
    struct Case {
        bool proxyOn;
        QString address;
        QString port;
        bool accepted;
    };
    // The port must be a number from 1 to 65535: 0 and 65536 lie just outside, 65535 just inside.
    // An empty address is refused even with a good port. With the proxy off neither field is
    // checked.
    const Case cases[] = {
        {true, QStringLiteral("proxy.local"), QStringLiteral("0"), false},
        {true, QStringLiteral("proxy.local"), QStringLiteral("65536"), false},
        {true, QStringLiteral("proxy.local"), QStringLiteral("65535"), true},
        {true, QStringLiteral("proxy.local"), QStringLiteral("http"), false},
        {true, QString(), QStringLiteral("8080"), false},
        {false, QString(), QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port.toStdString() + " " + c.address.toStdString());
        // Known values that differ from the table's, so that a refused entry can be seen to leave
        // the stored proxy as it was.
        m_setting->setProxyAddress(QStringLiteral("before"));
        m_setting->setProxyPort(QStringLiteral("1"));
        m_setting->setIsProxyEnabled(c.proxyOn);
        open();
        m_options.proxyAddress()->setText(c.address);
        m_options.proxyPort()->setText(c.port);
        m_options.done()->click();
        EXPECT_EQ(m_options.optionPanel()->isVisible(), !c.accepted);
        // isVisibleTo asks whether the notice would show if the panel did. Plain isVisible would
        // be false for an accepted case merely because the panel has closed.
        EXPECT_EQ(m_options.wrongNotice()->isVisibleTo(m_options.optionPanel()), !c.accepted);
        EXPECT_EQ(m_setting->proxyAddress(), c.accepted ? c.address : QStringLiteral("before"));
        EXPECT_EQ(m_setting->proxyPort(), c.accepted ? c.port : QStringLiteral("1"));
        // A refused case leaves the sheet open, so it is closed here before the next case opens
        // it.
        m_options.optionPanel()->reject();
    }
}

TEST_F(ZQVideoDownloadOptionTest, ProxySwitchSetsTheHeight)
{
    m_setting->setIsProxyEnabled(true);
    open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return panelHeight() == ZQVideoDownloadOption::kHeightProxyOn; }, 30000));
    EXPECT_TRUE(m_options.optionalBox()->isVisible());
    // Segment 1 switches the proxy off and segment 0 switches it on. The setting and the height
    // change with the click, without Done.
    m_options.enableProxySegment(1)->click();
    EXPECT_EQ(panelHeight(), ZQVideoDownloadOption::kHeightProxyOff);
    EXPECT_FALSE(m_setting->isProxyEnabled());
    EXPECT_FALSE(m_options.optionalBox()->isVisible());
    m_options.enableProxySegment(0)->click();
    EXPECT_EQ(panelHeight(), ZQVideoDownloadOption::kHeightProxyOn);
    EXPECT_TRUE(m_setting->isProxyEnabled());
    EXPECT_TRUE(m_options.optionalBox()->isVisible());
    EXPECT_TRUE(m_options.enableProxySegment(0)->isChecked());
    EXPECT_FALSE(m_options.enableProxySegment(1)->isChecked());
    m_options.optionPanel()->reject();
}

TEST_F(ZQVideoDownloadOptionTest, ChoicesAndCheckBoxesTakeEffectAtOnce)
{
    // The proxy is on so that Done has an address to refuse once the field is cleared below.
    m_setting->setIsProxyEnabled(true);
    open();
    // The clicks toggle from what SetUp stored: speed limit and shutdown go from off to on,
    // opening the target from on to off.
    m_options.speed()->click();
    m_options.shutdown()->click();
    m_options.openTarget()->click();
    // Index 5 is stored as "Highest Definition" and format index 1 as "webm". As setCurrentIndex
    // alone does not count as a user's choice, activated is emitted after it.
    m_options.resolutionsPopUp()->setCurrentIndex(5);
    Q_EMIT m_options.resolutionsPopUp()->activated(5);
    m_options.formatsPopUp()->setCurrentIndex(1);
    Q_EMIT m_options.formatsPopUp()->activated(1);
    // Left with an invalid proxy: the sheet stays, the choices are stored anyway.
    m_options.proxyAddress()->clear();
    m_options.done()->click();
    EXPECT_TRUE(m_options.optionPanel()->isVisible());
    EXPECT_TRUE(m_setting->isSpeedLimited());
    EXPECT_TRUE(m_setting->isFinishedShutdown());
    EXPECT_FALSE(m_setting->isFinishedOpenTarget());
    EXPECT_EQ(m_setting->favResolution(), QStringLiteral("Highest Definition"));
    EXPECT_EQ(m_setting->favFormat(), QStringLiteral("webm"));
    m_options.optionPanel()->reject();
}

} // namespace
