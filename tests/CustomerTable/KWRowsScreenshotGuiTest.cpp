// Pictures of the rows for a person to look at, saved only when VELMORA_SCREENSHOT_DIR is set:
// three file rows (one selected, one under the pointer), a photo row, a group with its members,
// a DVD header with its titles.

#include "CustomerTable/RowTestSupport.h"
#include "CustomerTable/KWRootCell.h"
#include "model/KWFileGroupNode.h"
#include "model/KWGraphicsNode.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace velmora::test;

namespace {

// Draws customer-table rows into PNG files for judging by eye; no pixel is asserted. Stack is a
// window that grows downward as add binds an item to a row widget and places it under the previous
// one, and save grabs the whole window at once. The single test fills in each item's profile,
// thumbnail and settings before adding it, builds one Stack per picture and writes four files.
// Items are shared between Stack and the caller, while each row widget belongs to its BoundRow.
class Stack {
public:
    explicit Stack(int width)
    {
        m_window.resize(width, 10);
        // Away from the pointer, which sits at the screen's corner.
        m_window.move(200, 200);
        QPalette palette = m_window.palette();
        palette.setColor(QPalette::Window, QColor(43, 45, 51));
        m_window.setPalette(palette);
        m_window.setAutoFillBackground(true);
    }
    // The rows must go while m_window is alive. Each BoundRow deletes its view, which is a child
    // of the window; a window destroyed first would delete the same views as its children.
    ~Stack() { m_rows.clear(); }

    // The row's own height sets where the next one starts: heights of 80 and 60 would put rows at
    // y 0 and 80 and leave the window 140 high.
    BoundRow &add(const std::shared_ptr<ZQBasicMediaNode> &item, int rowClass, int type = 0, int state = 1)
    {
        // The record inside BoundRow is built from a raw pointer, so this reference keeps the item
        // alive after the caller's local shared pointer is gone, as in the file loop below.
        m_items << item;
        m_rows.push_back(std::make_unique<BoundRow>(item, rowClass, type));
        BoundRow &row = *m_rows.back();
        row.view->setParent(&m_window);
        row.view->setGeometry(0, m_height, m_window.width(), row.view->height());
        row.view->setState(state);
        m_height += row.view->height();
        m_window.resize(m_window.width(), m_height);
        return row;
    }
    void save(const QString &name)
    {
        m_window.show();
        QTest::qWait(50);
        m_window.grab().save(qEnvironmentVariable("VELMORA_SCREENSHOT_DIR") + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private:
    QWidget m_window;
    QList<std::shared_ptr<ZQBasicMediaNode>> m_items;
    std::vector<std::unique_ptr<BoundRow>> m_rows;
    int m_height = 0;
};

// Scaling without an aspect mode stretches the photo to exactly the size asked for, so one fixture
// serves as a 4:3 thumbnail (320 x 240) and a 16:9 one (320 x 180).
QImage frame(const QString &photo, int width, int height)
{
    QImage image(fixturePath(photo));
    return image.scaled(width, height);
}

} // namespace

TEST(KWRowsScreenshotGuiTest, Rows)
{
    if (qEnvironmentVariableIsEmpty("VELMORA_SCREENSHOT_DIR"))
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    const auto profile = makeProfile(2, 1, QStringLiteral("mp4"), QStringLiteral("MP4 Video (H.264)"));
    Stack files(700);
    const char *names[] = {"media/small.mp4", "media/subtitled.mkv", "media/two-audio.ts"};
    // The three rows differ on purpose of the picture: 0 has row state 2, 1 is trimmed and
    // hovered, 2 has no thumbnail.
    for (int i = 0; i < 3; ++i) {
        auto file = fixtureFile(QLatin1String(names[i]));
        file->setProfile(profile);
        if (i != 2)
            file->setThumbnail(frame(QStringLiteral("photos/tree/a.jpg"), 320, i == 0 ? 240 : 180));
        if (i == 1) {
            file->setting()->setTrimEnable(true);
            file->setting()->setTrimStartPercent(0.2f);
            file->setting()->setTrimEndPercent(0.8f);
        }
        BoundRow &row = files.add(file, kKWRowClassRoot, 0, i == 0 ? 2 : 1);
        if (i == 1)
            row.view->mouseEntered();
    }
    files.save(QStringLiteral("rows-files"));

    Stack photo(700);
    auto slideshow = KWGraphicsNode::graphicsNodeWithDir(fixturePath(QStringLiteral("photos/tree")));
    slideshow->fetchThumbnail();
    photo.add(slideshow, kKWRowClassPhoto);
    photo.save(QStringLiteral("rows-photo"));

    Stack group(700);
    auto a = fixtureFile(QStringLiteral("media/small.mp4"));
    auto b = fixtureFile(QStringLiteral("media/subtitled.mkv"));
    auto c = fixtureFile(QStringLiteral("media/two-audio.ts"));
    for (const auto &member : {a, b, c})
        member->setThumbnail(frame(QStringLiteral("photos/tree/a.jpg"), 320, 240));
    auto merged = KWFileGroupNode::fileGroupNodeWithNodes({a, b, c});
    merged->setProfile(profile);
    group.add(merged, kKWRowClassGroup);
    group.add(a, kKWRowClassRoot, 1);
    group.add(b, kKWRowClassRoot, 1, 2);
    group.add(c, kKWRowClassRoot, 1);
    group.save(QStringLiteral("rows-group"));

    Stack dvdRows(700);
    auto dvd = makeDVD({1800, 95, 30, 600});
    dvd->setProfile(makeProfile(2, 1, QStringLiteral("mp4"), QStringLiteral("MP4 Video (H.264)")));
    dvd->nodeInfo()->setOutputName(QStringLiteral("HOLIDAY"));
    dvd->setThumbnail(frame(QStringLiteral("photos/tree/a.jpg"), 200, 280));
    // Two marks meet in this picture: titles 0 and 3 carry the model's selected flag, while title
    // 1 gets row state 2 when it is added below.
    dvd->titleAtIndex(0)->setIsMainTitle(true);
    dvd->titleAtIndex(0)->setIsSelected(true);
    dvd->titleAtIndex(3)->setIsSelected(true);
    for (const auto &title : dvd->titles()) {
        auto audio = std::make_shared<KWDVDTAudio>();
        audio->setAudioCodec(QStringLiteral("ac3"));
        audio->setAudioLang(QStringLiteral("English"));
        audio->setChannel(6);
        title->audioTracks() << audio;
    }
    dvd->titleAtIndex(3)->setting()->setVolume(150);
    dvdRows.add(dvd, kKWRowClassDVDRoot);
    for (int i = 0; i < 4; ++i)
        dvdRows.add(dvd->titleAtIndex(i), kKWRowClassDVDTitle, 0, i == 1 ? 2 : 1);
    dvdRows.save(QStringLiteral("rows-dvd"));
}
