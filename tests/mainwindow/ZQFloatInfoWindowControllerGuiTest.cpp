// The media information window: the outline of a probed transport stream with two audio
// languages and of the generated DVD, the whole-kilobit bit rates and the "Unknown" texts, a
// title whose video position names no track, where the window goes beside the main window, and
// how it follows the main window's Info action, the rows' info request, the selection and the
// video editor's info button, and Escape closing it.

#include "mainwindow/ZQFloatInfoWindowController.h"

#include "CustomerTable/KWRootCell.h"
#include "Utilities/KWLog.h"
#include "VideoEditor/KWVideoEditorController.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQAppController.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTitle.h"
#include "model/KWDVDUtility.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWPlatformActions.h"
#include "support/GeneratedDVD.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "tableView/ZQMediaTableView.h"

#include <gtest/gtest.h>

#include <QtCore/QThreadPool>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

using namespace velmora::test;

namespace {

// The outline as "key=value" lines, children indented by two spaces per level.
QStringList lines(const QList<ZQObjKV> &rows, int depth = 0)
{
    QStringList out;
    for (const ZQObjKV &row : rows) {
        out.append(QString(depth * 2, QLatin1Char(' ')) + row.key + (row.value.isNull() ? QString() : QLatin1Char('=') + row.value));
        out += lines(row.children, depth + 1);
    }
    return out;
}

// The rows of one top-level group, as "key=value" lines.
QStringList group(const QList<ZQObjKV> &rows, const QString &key)
{
    for (const ZQObjKV &row : rows) {
        if (row.key == key)
            return lines(row.children);
    }
    ADD_FAILURE() << "no group " << key.toStdString();
    return {};
}

QStringList topLevelKeys(const QList<ZQObjKV> &rows)
{
    QStringList keys;
    for (const ZQObjKV &row : rows)
        keys.append(row.key);
    return keys;
}

std::shared_ptr<KWDVDNode> generatedDVD()
{
    return generatedPalDVD();
}

// With VELMORA_SCREENSHOT_DIR set: the screen with the main window and the information window at
// their places, for a person to look at.
void saveScreenshotOfScreen(QWidget *mainWindow, QWidget *infoWindow, const QString &name)
{
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty() || !mainWindow || !infoWindow)
        return;
    QTest::qWait(100);
    const QRect screen = mainWindow->screen()->geometry();
    QImage picture(screen.size(), QImage::Format_RGB32);
    picture.fill(QColor(0x40, 0x48, 0x50));
    QPainter painter(&picture);
    for (QWidget *window : {mainWindow, infoWindow})
        painter.drawImage(window->frameGeometry().topLeft() - screen.topLeft(), window->grab().toImage());
    painter.end();
    picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

TEST(ZQFloatInfoWindowOutline, TransportStreamWithTwoAudioLanguages)
{
    const auto file = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/two-audio.ts")));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->videoTracks().size(), 1);
    QString title;
    const QList<ZQObjKV> outline = ZQFloatInfoWindowController::outlineOfNode(*file, &title);
    EXPECT_EQ(title, QStringLiteral("two-audio.ts"));
    EXPECT_EQ(topLevelKeys(outline), (QStringList{QStringLiteral("General"), QStringLiteral("Video 1"),
                                                  QStringLiteral("Audio 1"), QStringLiteral("Audio 2")}));
    EXPECT_EQ(group(outline, QStringLiteral("General")),
              (QStringList{QStringLiteral("Total Video Streams=1"), QStringLiteral("Total Audio Streams=2"),
                           QStringLiteral("Total Subtitle Streams=0"),
                           QStringLiteral("Duration=") + file->videoTracks().first()->durationString()}));
    EXPECT_FALSE(file->videoTracks().first()->durationString().isEmpty());
    const QStringList video = group(outline, QStringLiteral("Video 1"));
    ASSERT_EQ(video.size(), 5);
    EXPECT_EQ(video.at(0), QStringLiteral("Video Codec=") + file->videoTracks().first()->codec());
    EXPECT_TRUE(video.at(1).startsWith(QLatin1String("Stream BitRate="))) << video.at(1).toStdString();
    // A transport stream gives no rate per stream: the rate is a figure only where it is known.
    const int rate = file->videoTracks().first()->bitRate();
    EXPECT_EQ(video.at(1).endsWith(QLatin1String(" Kbps")), rate > 0) << video.at(1).toStdString();
    EXPECT_EQ(video.at(2), QStringLiteral("Frame Size=160x120 pixels"));
    EXPECT_TRUE(video.at(4).startsWith(QLatin1String("Frame Rate=")) && video.at(4).endsWith(QLatin1String(" fps")))
        << video.at(4).toStdString();
    const QStringList first = group(outline, QStringLiteral("Audio 1"));
    const QStringList second = group(outline, QStringLiteral("Audio 2"));
    ASSERT_EQ(first.size(), 4);
    ASSERT_EQ(second.size(), 4);
    EXPECT_EQ(first.at(1), QStringLiteral("Channels=1"));
    // Each track keeps its own language.
    EXPECT_EQ(first.at(3), QStringLiteral("Language=") + file->audioTracks().at(0)->language());
    EXPECT_EQ(second.at(3), QStringLiteral("Language=") + file->audioTracks().at(1)->language());
    EXPECT_NE(first.at(3), second.at(3));
    EXPECT_FALSE(first.at(3).endsWith(QLatin1String("=Unknown")));
}

TEST(ZQFloatInfoWindowOutline, BitRatesInWholeKilobitsAndShortTextsAsUnknown)
{
    // Whole kilobits as the C library rounds ("%.f": halves go to the even number); a stream
    // without a known rate (Matroska gives none per stream) shows as unknown.
    const struct {
        int videoBitRate;
        const char *videoText;
        int audioBitRate;
        const char *audioText;
    } rows[] = {
        {0, "Unknown", 0, "Unknown"},      {-1, "Unknown", 128000, "128 Kbps"}, {1500, "2 Kbps", 1500, "2 Kbps"},
        {2500, "2 Kbps", 2500, "2 Kbps"},  {1499, "1 Kbps", 3500, "4 Kbps"},   {999999, "1000 Kbps", 500, "0 Kbps"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.videoBitRate);
        auto file = std::make_shared<KWFileNode>();
        file->setPath(QStringLiteral("/movies/clip.mkv"));
        auto video = std::make_shared<KWTVideo>();
        video->setBitRate(row.videoBitRate);
        video->setWidth(640);
        video->setHeight(360);
        video->setFps(29.97f);
        video->setAspectRatio(QStringLiteral("16:9"));
        video->setCodec(QStringLiteral("AVC"));
        file->setVideoTracks({video});
        auto audio = std::make_shared<KWTAudio>();
        audio->setBitRate(row.audioBitRate);
        audio->setChannel(6);
        audio->setCodec(QStringLiteral("AC-3"));
        audio->setLanguage(QStringLiteral("e"));
        file->setAudioTracks({audio});
        auto subtitle = std::make_shared<KWTSubtitle>();
        subtitle->setLanguage(QStringLiteral("ja"));
        file->setSubtitleTracks({subtitle});

        const QList<ZQObjKV> outline = ZQFloatInfoWindowController::outlineOfNode(*file);
        EXPECT_EQ(group(outline, QStringLiteral("Video 1")),
                  (QStringList{QStringLiteral("Video Codec=AVC"), QStringLiteral("Stream BitRate=") + QLatin1String(row.videoText),
                               QStringLiteral("Frame Size=640x360 pixels"), QStringLiteral("Aspect Ratio=16:9"),
                               QStringLiteral("Frame Rate=29.97 fps")}));
        EXPECT_EQ(group(outline, QStringLiteral("Audio 1")),
                  (QStringList{QStringLiteral("Audio Codec=AC-3"), QStringLiteral("Channels=6"),
                               QStringLiteral("Stream BitRate=") + QLatin1String(row.audioText),
                               QStringLiteral("Language=Unknown")}));
        EXPECT_EQ(group(outline, QStringLiteral("Subtitle 1")),
                  (QStringList{QStringLiteral("Format=Unknown"), QStringLiteral("Language=ja")}));
    }
}

TEST(ZQFloatInfoWindowOutline, GeneratedDVDShowsTheSelectedTitlesWithTheirDiscTracks)
{
    const auto dvd = generatedDVD();
    ASSERT_TRUE(dvd);
    const KWDVDTitleList titles = dvd->titles();
    ASSERT_EQ(titles.size(), 3);
    // Titles 1 and 2 selected; title 3 (a short AC-3 title) is not.
    for (const auto &title : titles)
        title->setIsSelected(title != titles.last());
    // A subtitle file attached to title 1 is not the disc's: it is not listed.
    const QString srt = writeFile(makeTempDir() + QStringLiteral("/extra.srt"), "1\n00:00:00,000 --> 00:00:01,000\nHi\n\n");
    titles.first()->subtitleTracks().append(KWDVDTExtSubtitle::dvdExtraSubtitleWithFile(srt));

    QString windowTitle;
    const QList<ZQObjKV> outline = ZQFloatInfoWindowController::outlineOfNode(*dvd, &windowTitle);
    const QString source = fixturePath(QStringLiteral("dvd/pal"));
    EXPECT_EQ(windowTitle, QStringLiteral("pal"));
    EXPECT_EQ(lines(outline),
              (QStringList{
                  QStringLiteral("General"),
                  QStringLiteral("  Source=") + dvd->sourceInfo()->path(),
                  QStringLiteral("  Titles=3"),
                  QStringLiteral("  MainTitle=1"),
                  QStringLiteral("Title 1"),
                  QStringLiteral("  Codec=mpeg2"),
                  QStringLiteral("  Resolution=720x576"),
                  QStringLiteral("  Duration=00:00:06"),
                  QStringLiteral("  Audio 1"),
                  QStringLiteral("    Codec=ac3"),
                  QStringLiteral("    Channels=2"),
                  QStringLiteral("    Language=English"),
                  QStringLiteral("  Audio 2"),
                  QStringLiteral("    Codec=ac3"),
                  QStringLiteral("    Channels=2"),
                  QStringLiteral("    Language=French"),
                  QStringLiteral("  Subtitle 1"),
                  QStringLiteral("    Index=0"),
                  QStringLiteral("    Language=English"),
                  QStringLiteral("Title 2"),
                  QStringLiteral("  Codec=mpeg2"),
                  QStringLiteral("  Resolution=352x288"),
                  QStringLiteral("  Duration=00:00:03"),
                  QStringLiteral("  Audio 1"),
                  QStringLiteral("    Codec=mpeg1"),
                  QStringLiteral("    Channels=1"),
                  // The reader's mark for a track without a language has two characters.
                  QStringLiteral("    Language=??"),
              }))
        << lines(outline).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dvd->sourceInfo()->path().startsWith(source));

    // Only selected titles get a group; "Titles" still counts them all. A video position past
    // the title's tracks shows as unknown.
    titles.first()->setIsSelected(false);
    titles.at(1)->setting()->setVideoIndex(5);
    const QList<ZQObjKV> second = ZQFloatInfoWindowController::outlineOfNode(*dvd);
    EXPECT_EQ(topLevelKeys(second), (QStringList{QStringLiteral("General"), QStringLiteral("Title 2")}));
    EXPECT_EQ(group(second, QStringLiteral("General")).at(1), QStringLiteral("Titles=3"));
    EXPECT_EQ(group(second, QStringLiteral("Title 2")).mid(0, 2),
              (QStringList{QStringLiteral("Codec=Unknown"), QStringLiteral("Resolution=Unknown")}));
}

TEST(ZQFloatInfoWindowPlacement, LeftThenRightOfTheMainWindowElseCentred)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize window(340, 440);
    const struct {
        const char *name;
        QRect main;
        QPoint expected;
    } rows[] = {
        {"room on the left", QRect(500, 100, 600, 500), QPoint(160, 160)},
        {"left room equal to the width: right", QRect(340, 100, 500, 500), QPoint(840, 160)},
        {"at the far left: right", QRect(0, 50, 600, 600), QPoint(600, 210)},
        {"right room equal to the width: centred", QRect(100, 100, 840, 500), QPoint(470, 180)},
        {"no room on either side: centred", QRect(100, 0, 1100, 700), QPoint(470, 180)},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ZQFloatInfoWindowController::perfectPosition(row.main, screen, window), row.expected) << row.name;
    // A screen that does not start at the origin.
    EXPECT_EQ(ZQFloatInfoWindowController::perfectPosition(QRect(1300, 0, 900, 800), QRect(1280, 0, 1280, 1024), window),
              QPoint(2200, 360));
    EXPECT_EQ(ZQFloatInfoWindowController::perfectPosition(QRect(1300, 0, 1200, 800), QRect(1280, 0, 1280, 1024), window),
              QPoint(1750, 292));
}

TEST(ZQFloatInfoWindow, FollowsTheSelectionWhileVisibleAndHidesForTitlesSlideshowsAndGroups)
{
    QWidget mainWindow;
    mainWindow.resize(600, 500);
    mainWindow.move(420, 120);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    ZQFloatInfoWindowController info;
    info.setMainWindow(&mainWindow);
    const auto dvd = generatedDVD();
    const auto file = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/two-audio.ts")));
    ASSERT_TRUE(dvd && file);

    // Not shown yet: a selection change builds nothing.
    info.onSelectionDidChangedNotification(file);
    EXPECT_TRUE(info.dataSource().isEmpty());
    info.showWindowWithNode(nullptr);
    EXPECT_EQ(info.window(), nullptr);

    info.showWindowWithNode(file);
    ASSERT_TRUE(info.window() && info.window()->isVisible());
    EXPECT_TRUE(info.window()->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(info.window()->windowTitle(), QStringLiteral("two-audio.ts"));
    EXPECT_EQ(info.window()->frameGeometry().topLeft(),
              ZQFloatInfoWindowController::perfectPosition(mainWindow.frameGeometry(), mainWindow.screen()->geometry(),
                                                          info.window()->frameGeometry().size()));
    EXPECT_LT(info.window()->frameGeometry().right(), mainWindow.frameGeometry().left());
    // Two columns, every group open, nothing editable.
    QTreeWidget *outline = info.outlineView();
    ASSERT_EQ(outline->columnCount(), 2);
    ASSERT_EQ(outline->topLevelItemCount(), 4);
    for (int i = 0; i < outline->topLevelItemCount(); ++i)
        EXPECT_TRUE(outline->topLevelItem(i)->isExpanded());
    EXPECT_EQ(outline->topLevelItem(1)->child(2)->text(0), QStringLiteral("Frame Size"));
    EXPECT_EQ(outline->topLevelItem(1)->child(2)->text(1), QStringLiteral("160x120 pixels"));
    EXPECT_FALSE(outline->topLevelItem(1)->child(2)->flags().testFlag(Qt::ItemIsEditable));
    saveScreenshotOfScreen(&mainWindow, info.window(), QStringLiteral("media-information-file"));
    // Clips whose rate MediaInfo does not state show their stream's: H.264 in MPEG-TS at 25 and
    // at 50, a jittery 30 fps phone clip copied into Matroska, raw H.264 at 50 (MediaInfo: variable
    // without figures), a browser's 30 fps WebM (libavformat: 120, its clock's) and its 60 and
    // 50 fps screen recordings, each frame 3-6 ms early or late on a 1 ms clock.
    EXPECT_EQ(outline->topLevelItem(1)->child(4)->text(1), QStringLiteral("25.00 fps"));
    for (const auto &[clip, shown] : {std::pair{"media/phone/fps50.ts", "50.00 fps"},
                                      std::pair{"media/phone/jitter30.mkv", "30.00 fps"},
                                      std::pair{"media/phone/fps50.h264", "50.00 fps"},
                                      std::pair{"media/browser/recording.webm", "30.00 fps"},
                                      std::pair{"media/browser/jitter60.webm", "60.00 fps"},
                                      std::pair{"media/browser/jitter50.webm", "50.00 fps"}}) {
        const auto stated = KWFileNode::fileNodeWithFile(fixturePath(QLatin1String(clip)));
        ASSERT_TRUE(stated) << clip;
        info.onSelectionDidChangedNotification(stated);
        ASSERT_GE(outline->topLevelItemCount(), 2) << clip;
        ASSERT_GE(outline->topLevelItem(1)->childCount(), 5) << clip;
        EXPECT_EQ(outline->topLevelItem(1)->child(4)->text(0), QStringLiteral("Frame Rate")) << clip;
        EXPECT_EQ(outline->topLevelItem(1)->child(4)->text(1), QLatin1String(shown)) << clip;
    }
    saveScreenshotOfScreen(&mainWindow, info.window(), QStringLiteral("media-information-no-stated-rate"));

    // While visible it follows the selection.
    info.onSelectionDidChangedNotification(dvd);
    EXPECT_EQ(info.window()->windowTitle(), QStringLiteral("pal"));
    EXPECT_EQ(info.dataSource().first().key, QStringLiteral("General"));
    saveScreenshotOfScreen(&mainWindow, info.window(), QStringLiteral("media-information-dvd"));
    // Merged titles have no outline and keep the title.
    auto merged = std::make_shared<ZQBasicMediaNode>();
    merged->setMediaType(kZQMediaTypeDVDGroupTitle);
    info.onSelectionDidChangedNotification(merged);
    EXPECT_TRUE(info.window()->isVisible());
    EXPECT_TRUE(info.dataSource().isEmpty());
    EXPECT_EQ(outline->topLevelItemCount(), 0);
    EXPECT_EQ(info.window()->windowTitle(), QStringLiteral("pal"));

    // A DVD title hides it; the DVD again does not bring it back; showing does, at its place.
    info.onSelectionDidChangedNotification(dvd->titles().first());
    EXPECT_FALSE(info.window()->isVisible());
    info.onSelectionDidChangedNotification(dvd);
    EXPECT_FALSE(info.window()->isVisible());
    info.showWindowWithNode(dvd);
    EXPECT_TRUE(info.window()->isVisible());
    for (const int type : {kZQMediaTypeSlideshow, kZQMediaTypeFileGroup}) {
        info.showWindowWithNode(dvd);
        auto other = std::make_shared<ZQBasicMediaNode>();
        other->setMediaType(type);
        info.showWindowWithNode(other);
        EXPECT_FALSE(info.window()->isVisible()) << type;
    }

    // Closing drops the rows; Escape, typed in the outline, closes the window as its close button
    // does.
    info.showWindowWithNode(file);
    EXPECT_FALSE(info.dataSource().isEmpty());
    info.window()->close();
    EXPECT_TRUE(info.dataSource().isEmpty());
    EXPECT_EQ(outline->topLevelItemCount(), 0);
    info.showWindowWithNode(file);
    ASSERT_TRUE(info.window()->isVisible());
    outline->setFocus();
    QTest::keyClick(outline, Qt::Key_Escape);
    EXPECT_FALSE(info.window()->isVisible());
    EXPECT_TRUE(info.dataSource().isEmpty());
}

TEST(ZQFloatInfoWindow, OpensFromTheInfoActionTheRowsAndTheEditorAndHidesWithoutASelection)
{
    auto controller = velmora::test::launchMainWindow();
    ASSERT_TRUE(controller);
    QWidget *window = controller->mainWindow();
    ZQMediaTableView *table = controller->tableView();
    const std::shared_ptr<ZQBasicMediaNode> first = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/two-audio.ts")));
    const std::shared_ptr<ZQBasicMediaNode> second = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/small.mp4")));
    ASSERT_TRUE(first && second);
    table->addMovieNode(first);
    table->addMovieNode(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->runningAnimations() == 0; }, 30000));
    ZQFloatInfoWindowController *info = ZQFloatInfoWindowController::shareInstance();

    // Info with nothing selected does nothing.
    controller->infoOfSelected();
    EXPECT_FALSE(info->window() && info->window()->isVisible());

    // The second row's info button selects the row and shows its item beside the main window.
    table->layoutIfNeeded();
    auto *row = qobject_cast<KWRootCell *>(table->viewForRecord(table->recordForItem(second.get())));
    ASSERT_TRUE(row);
    row->showInfoOfRootCell();
    ASSERT_TRUE(info->window() && info->window()->isVisible());
    EXPECT_EQ(info->window()->windowTitle(), QStringLiteral("small.mp4"));
    EXPECT_EQ(info->window()->parentWidget(), window);
    saveScreenshotOfScreen(window, info->window(), QStringLiteral("media-information-beside-main-window"));
    // It opens with the keyboard: Escape, typed where the keyboard is, closes it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == info->window(); }, 30000));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->window(), info->window());
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(info->window()->isVisible());
    // Asked for again while it stands open behind the main window, it takes the keyboard again.
    row->showInfoOfRootCell();
    ASSERT_TRUE(info->window()->isVisible());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 30000));
    row->showInfoOfRootCell();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == info->window(); }, 30000));
    focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(info->window()->isVisible());
    row->showInfoOfRootCell();
    ASSERT_TRUE(info->window()->isVisible());

    // It follows the selection, and hides when nothing is selected.
    table->cellSelectedAppendPostOut(table->recordForItem(first.get()), false, true);
    EXPECT_EQ(info->window()->windowTitle(), QStringLiteral("two-audio.ts"));
    table->unselectMovieViewCell();
    controller->selectionDidChangeNotification(nullptr);
    EXPECT_FALSE(info->window()->isVisible());

    // The video editor's info button shows the edited item.
    KWVideoEditorController *editor = controller->videoEditorController();
    editor->setMediaNode(second);
    editor->infoButtonClicked();
    EXPECT_TRUE(info->window()->isVisible());
    EXPECT_EQ(info->window()->windowTitle(), QStringLiteral("small.mp4"));

    controller->onApplicationWillTerminate();
    controller.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    KWPlatformActions::setShared(nullptr);
    KWLogger::discardSharedLoggerForTesting();
}

} // namespace
