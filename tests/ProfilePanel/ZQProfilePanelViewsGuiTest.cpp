// The chooser's views on their own: the preview list's geometry, clicks and selection, the
// preview rows' layout, the category rows' image size, the navigation bar's push and pop, and the
// drawn icons.

#include "convertAndProfile/ProfilePanel/KWProfileIcons.h"
#include "convertAndProfile/ProfilePanel/ZQCategoryCell.h"
#include "convertAndProfile/ProfilePanel/ZQDetailProfileScrollView.h"
#include "convertAndProfile/ProfilePanel/ZQNavigationBar.h"
#include "convertAndProfile/ProfilePanel/ZQProfilePreviewCell.h"
#include "convertAndProfile/ProfilePanel/ZQProfileViewDelegate.h"
#include "mainwindow/KWAnimation.h"
#include "platform/KWImageStore.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyleOptionViewItem>

namespace {

// Supplies a fixed number of titled rows to the list and records the selections it is told of, so
// tests can check both which rows were reported and how often.
class CountingDelegate : public ZQProfileViewDelegate {
public:
    explicit CountingDelegate(int count) : rows(count) {}
    int profilesCounts() override { return rows; }
    ZQProfilePreviewCell *dataCellForIndex(int index) override
    {
        // Each call makes a new cell without a parent and the delegate keeps no pointer to it, so
        // the cell is the caller's to look after.
        auto *cell = new ZQProfilePreviewCell;
        cell->setIndex(index);
        cell->setProfileTitle(QStringLiteral("Row %1").arg(index));
        return cell;
    }
    // Indexes are appended, not overwritten, so a repeated notification for the same row shows up
    // as an extra entry.
    void dataCellSelectedAtIndex(int index) override { told.append(index); }
    int rows;
    QList<int> told;
};

struct ListSize {
    int rows;
    int documentHeight;
};

class ZQPreviewListGuiTest : public ::testing::TestWithParam<ListSize> {};

TEST_P(ZQPreviewListGuiTest, DocumentIsTheLargerOfTheRowsAndTheViewLessFive)
{
    ZQDetailProfileScrollView list;
    list.resize(450, 400);
    CountingDelegate delegate(GetParam().rows);
    // The delegate must be set before reloadData, which builds the rows from its count and its
    // cells.
    list.setDelegate(&delegate);
    list.show();
    list.reloadData();
    EXPECT_EQ(list.documentView()->height(), GetParam().documentHeight);
    // This stops the test when the count is wrong, so the loop below can't index past the end of
    // the cells.
    ASSERT_EQ(list.dataCells().size(), GetParam().rows);
    for (int i = 0; i < GetParam().rows; ++i)
        EXPECT_EQ(list.dataCells().at(i)->geometry().topLeft(), QPoint(0, 80 * i));
    // Loading rows selects none of them, and -1 stands for no selection.
    EXPECT_EQ(list.selectedCellIndex(), -1);
}

// The height is the larger of 80 per row and the 400 of the view, less 5. Two rows give 160, so
// the view wins and 400 - 5 is 395. Ten rows give 800, hence 795.
INSTANTIATE_TEST_SUITE_P(Sizes, ZQPreviewListGuiTest, ::testing::Values(ListSize{2, 395}, ListSize{10, 795}),
                         [](const ::testing::TestParamInfo<ListSize> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique. The results are "2Rows" and
                             // "10Rows".
                             return std::to_string(info.param.rows) + "Rows";
                         });

TEST(ZQPreviewListSelectionGuiTest, ClicksAndSelectionsOutsideTheRowsChangeNothing)
{
    ZQDetailProfileScrollView list;
    list.resize(450, 400);
    CountingDelegate delegate(3);
    list.setDelegate(&delegate);
    list.show();
    list.reloadData();

    // With three rows the valid indexes are 0 to 2, so -1 and 3 are the nearest ones outside on
    // either side. Neither may select a row or reach the delegate.
    list.selectCellAtIndex(-1);
    list.selectCellAtIndex(3);
    EXPECT_EQ(list.selectedCellIndex(), -1);
    EXPECT_TRUE(delegate.told.isEmpty());

    QTest::mouseClick(list.dataCells().at(1), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(list.selectedCellIndex(), 1);
    EXPECT_TRUE(list.dataCells().at(1)->isSelected());
    EXPECT_EQ(delegate.told, QList<int>({1}));

    // The selected row again, and the empty space below the last row.
    QTest::mouseClick(list.dataCells().at(1), Qt::LeftButton, {}, QPoint(5, 5));
    // Three rows of 80 end at y 240, so y 260 hits the document itself, which is as tall as the
    // view less 5. The selection stays and the delegate hears nothing more.
    QTest::mouseClick(list.documentView(), Qt::LeftButton, {}, QPoint(5, 3 * 80 + 20));
    EXPECT_EQ(list.selectedCellIndex(), 1);
    EXPECT_EQ(delegate.told, QList<int>({1}));

    // Selecting from code tells the delegate just as a click does, and it clears the earlier row,
    // so one row at a time is selected.
    list.selectCellAtIndex(2);
    EXPECT_FALSE(list.dataCells().at(1)->isSelected());
    EXPECT_TRUE(list.dataCells().at(2)->isSelected());
    EXPECT_EQ(delegate.told, QList<int>({1, 2}));
}

TEST(ZQProfilePreviewCellGuiTest, RecommendedRowMovesTheDescriptionDown)
{
    ZQProfilePreviewCell plain;
    // The recommendation label doesn't exist until setRecommend(true) is called, so code using it
    // on a plain row must expect null.
    EXPECT_EQ(plain.recommandLabel(), nullptr);
    // Placed from the bottom edge: 23 and 18 points up.
    EXPECT_EQ(80 - plain.describe()->geometry().bottom() - 1, 23);
    ZQProfilePreviewCell recommended;
    recommended.setRecommend(true);
    ASSERT_TRUE(recommended.recommandLabel());
    EXPECT_TRUE(recommended.recommandLabel()->text().contains(QStringLiteral("Recommended")));
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so the extra 1 is
    // taken off to get the true gap to the edge of the 80-point cell.
    EXPECT_EQ(80 - recommended.describe()->geometry().bottom() - 1, 18);

    // Null texts show the empty text; the slider stops at three marks.
    plain.setProfileTitle(QString());
    EXPECT_TRUE(plain.profileTitle()->text().isEmpty());
    ASSERT_TRUE(plain.levelSilder());
    EXPECT_EQ(plain.levelSilder()->minimum(), 0);
    EXPECT_EQ(plain.levelSilder()->maximum(), 2);
    // The marks are 0, 1 and 2, and a value beyond them is held at the last one, so 7 reads back
    // as 2.
    plain.setConvert_model(7);
    EXPECT_EQ(plain.convert_model(), 2);
}

// The left column's lines (title, recommendation, description, codec line) stay clear of the
// speed and quality column and fit their width, long texts ending with an ellipsis.
TEST(ZQProfilePreviewCellGuiTest, TextsNeverRunUnderTheSpeedAndQualityColumn)
{
    ZQProfilePreviewCell cell;
    cell.resize(460, ZQProfilePreviewCell::kCellHeight);
    // Without this the recommendation label would be null and could not join the lines compared
    // below.
    cell.setRecommend(true);
    const QString longText = QStringLiteral("H.264 High Profile 1920x1080 29.97 fps 8000 Kbps, AAC 48000 Hz 2 ch 320 Kbps");
    cell.setProfileTitle(QStringLiteral("Apple TV 4K Dolby Vision HDR High Frame Rate MP4 Video"));
    cell.setDescribe(longText);
    cell.setBottomOtherInfomationText(longText);
    // The column is the slider and its four captions. The captions are looked up by the text they
    // show, among all labels of the cell.
    QList<QWidget *> column{cell.levelSilder()};
    for (QLabel *label : cell.findChildren<QLabel *>())
        if (QStringList{QStringLiteral("Fast"), QStringLiteral("Slow"), QStringLiteral("LQ"), QStringLiteral("HQ")}.contains(label->text()))
            column << label;
    // One slider and four captions make five. If a caption's text changed, the search would miss
    // it and the overlap check would quietly cover less, so the count is asserted first.
    ASSERT_EQ(column.size(), 5);
    for (QLabel *line : {cell.profileTitle(), cell.recommandLabel(), cell.describe(), cell.otherInfo()}) {
        SCOPED_TRACE(line->text().toStdString());
        // The const view keeps the range loop from detaching the Qt list.
        for (QWidget *part : std::as_const(column))
            EXPECT_FALSE(line->geometry().intersects(part->geometry())) << "under " << part->objectName().toStdString();
        // This measures the text as shown, after any shortening, in the label's own font, so it
        // holds whatever font the platform picks.
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
    }
    // The shortened line keeps its full text in the tooltip. The ending looked for next is the
    // single ellipsis character, not three dots.
    EXPECT_EQ(cell.otherInfo()->toolTip(), longText);
    EXPECT_TRUE(cell.otherInfo()->text().endsWith(QChar(0x2026)));
}

TEST(ZQCategoryCellGuiTest, ImagesOtherThanTwentyPointsAreDrawnAtTwentyFour)
{
    EXPECT_EQ(ZQCategoryCell::drawnImageSize(QSize(32, 32)), QSize(24, 24));
    EXPECT_EQ(ZQCategoryCell::drawnImageSize(QSize(20, 20)), QSize(20, 20));

    // A 32-point opaque image painted into a 32-point row covers 24 x 24 pixels.
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    // Opaque pure red on a white canvas lets the painted area be measured by counting pixels of
    // exactly that colour.
    icon.fill(Qt::red);
    QStandardItemModel model;
    auto *item = new QStandardItem(QString());
    item->setData(icon, Qt::DecorationRole);
    // The model takes ownership of the item here, so it must not be deleted by hand.
    model.appendRow(item);
    ZQCategoryCell cell;
    QImage canvas(200, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 32);
    cell.paint(&painter, option, model.index(0, 0));
    // Painting is ended before the canvas is read, so the pixels counted are the finished ones.
    painter.end();
    int red = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            red += canvas.pixelColor(x, y) == QColor(Qt::red);
    // Only exact red counts, so an edge blended with the white would lower the total. A clean 24 x
    // 24 square gives 576.
    EXPECT_EQ(red, 24 * 24);
    // The image starts 3 points from the left and is centred in height: (32 - 24) / 2 is 4. So (3,
    // 4) is its top left corner and (2, 4) lies just outside.
    EXPECT_EQ(canvas.pixelColor(3, 4), QColor(Qt::red));
    EXPECT_NE(canvas.pixelColor(2, 4), QColor(Qt::red));
}

TEST(ZQNavigationBarGuiTest, PushShowsTheBackButtonAndPopHidesIt)
{
    // With a scale of 0 a push or pop finishes within the call, so the checks can follow directly
    // without waiting.
    KWSetAnimationTimeScale(0);
    ZQNavigationBar bar;
    bar.resize(300, 30);
    bar.show();
    EXPECT_EQ(bar.currentTitle(), ZQNavigationBar::defaultTitle());
    // The back button is not made until the first push. After a pop it is hidden but still there,
    // so null and invisible are two different states.
    EXPECT_EQ(bar.button(), nullptr);
    int ends = 0;
    QObject::connect(&bar, &ZQNavigationBar::animationDidEnd, [&ends] { ++ends; });
    int backs = 0;
    QObject::connect(&bar, &ZQNavigationBar::backPressed, [&backs] { ++backs; });

    bar.pushWithTitle(QStringLiteral("Apple"));
    ASSERT_TRUE(bar.button());
    EXPECT_TRUE(bar.button()->isVisible());
    EXPECT_TRUE(bar.button()->isEnabled());
    EXPECT_EQ(bar.currentTitle(), QStringLiteral("Apple"));
    // The outgoing title must be gone once the change ends, or labels would pile up with each
    // push.
    EXPECT_EQ(bar.titleLabelCount(), 1);
    EXPECT_EQ(ends, 1);

    // The test never calls a pop itself. The click alone sends backPressed once, hides the button
    // and brings back the default title.
    QTest::mouseClick(bar.button(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(bar.button()->isVisible());
    EXPECT_EQ(bar.currentTitle(), ZQNavigationBar::defaultTitle());
    EXPECT_EQ(bar.titleLabelCount(), 1);
    EXPECT_EQ(ends, 2);

    // Animated: two titles while it runs, one when it ends; the button waits for the end.
    KWSetAnimationTimeScale(1);
    bar.pushWithTitle(QStringLiteral("Android"));
    // While the change runs, the outgoing and the incoming title both exist. The disabled button
    // keeps a click from starting a pop in the middle of the push.
    EXPECT_EQ(bar.titleLabelCount(), 2);
    EXPECT_FALSE(bar.button()->isEnabled());
    EXPECT_EQ(ends, 2);
    // The wait keeps the event loop turning so the animation can advance, and it returns as soon
    // as the third end arrives. The 30 seconds are a ceiling, not a delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends == 3; }, 30000));
    EXPECT_EQ(bar.titleLabelCount(), 1);
    EXPECT_EQ(bar.currentTitle(), QStringLiteral("Android"));
    EXPECT_TRUE(bar.button()->isEnabled());
    // The scale outlives this bar, so it is put back to 0 for tests that run later in the same
    // process.
    KWSetAnimationTimeScale(0);
}

TEST(KWProfileIconsGuiTest, CatalogueNamesAreDrawnInTheirFamilyAndUnknownNamesAreLeftToTheDefaults)
{
    // The icons have to be registered before the shared store is asked for them by name.
    KWRegisterProfileIcons();
    struct Case {
        const char *name;
        KWProfileIconFamily family;
    };
    // Names come with "_nor" or "_on", with the extension alone, or bare like "ps3", and the
    // family is found in each form.
    const Case cases[] = {
        {"iphone.png", KWProfileIconFamily::Phone},       {"asus_pad_nor.png", KWProfileIconFamily::Tablet},
        {"ipod_classic_on.png", KWProfileIconFamily::Player}, {"ps3", KWProfileIconFamily::Console},
        {"youtube_nor.png", KWProfileIconFamily::Web},     {"flac.png", KWProfileIconFamily::Audio},
        {"backup_iso_on.png", KWProfileIconFamily::Disc},  {"hd_mov.png", KWProfileIconFamily::Film},
        {"not_a_device.png", KWProfileIconFamily::Fallback},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(KWProfileIconFamilyOfName(name), c.family) << c.name;
        const QImage image = KWImageStore::shared().imageNamed(name);
        // Comparing two booleans checks both directions: a fallback name must give no image, and a
        // name with a family must give one.
        EXPECT_EQ(image.isNull(), c.family == KWProfileIconFamily::Fallback) << c.name;
        if (!image.isNull()) {
            EXPECT_EQ(image.size(), QSize(kKWProfileIconSide, kKWProfileIconSide));
        }
    }
    // The highlighted variant differs from the normal one.
    EXPECT_NE(KWImageStore::shared().imageNamed(QStringLiteral("ipad_on.png")),
              KWImageStore::shared().imageNamed(QStringLiteral("ipad_nor.png")));
    // These general names belong to no device, yet they must still yield an image.
    for (const char *name : {"icon_default_nor.png", "secondary_default.png", "profile_back_nor.png",
                             "profile_back_down.png"})
        EXPECT_FALSE(KWImageStore::shared().imageNamed(QString::fromLatin1(name)).isNull()) << name;
}

// Each major category of the chooser shows a picture of its own, told apart by the picture and
// not by a caption too small to read (the bottom rows are left out of the comparison).
// The major categories of the DVD and the video lists together: no two look alike.
TEST(KWProfileIconsGuiTest, EveryMajorCategoryHasItsOwnPicture)
{
    KWRegisterProfileIcons();
    const QStringList majors = {QStringLiteral("recent"), QStringLiteral("backup"), QStringLiteral("popular"),
                                QStringLiteral("apple"),  QStringLiteral("android"), QStringLiteral("windows"),
                                QStringLiteral("sony"),   QStringLiteral("mobile"), QStringLiteral("web"),
                                QStringLiteral("pc"),     QStringLiteral("mac"),    QStringLiteral("hd"),
                                QStringLiteral("music"),  QStringLiteral("video"),  QStringLiteral("editing")};
    for (const char *variant : {"_nor.png", "_on.png"}) {
        // The list starts afresh for each variant, so normal pictures are compared with normal
        // ones and highlighted with highlighted ones, never across.
        QList<QImage> pictures;
        for (const QString &name : majors) {
            QImage image = KWImageStore::shared().imageNamed(name + QLatin1String(variant));
            // A null image stops the test here, before it is cropped and compared.
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            image = image.copy(0, 0, image.width(), image.height() - 9);
            // Each picture is compared with the ones before it, which covers every pair once: 105
            // pairs for 15 names. Pictures are added in the order of the names, so index i also
            // names the earlier category in the message.
            for (int i = 0; i < pictures.size(); ++i)
                EXPECT_NE(image, pictures.at(i)) << name.toStdString() << " looks like " << majors.at(i).toStdString();
            pictures << image;
        }
    }
    // The sheet of icons is for looking at and is written only when the variable names a folder.
    // Nothing is asserted about it.
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // Each category gets a 40-pixel column with its picture 4 pixels in, the normal one at y 4
        // and the highlighted one at y 44. The fourth, "apple", starts at x 3 * 40 + 4 = 124.
        QImage sheet(majors.size() * 40, 80, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int i = 0; i < majors.size(); ++i) {
            painter.drawImage(i * 40 + 4, 4, KWImageStore::shared().imageNamed(majors.at(i) + QStringLiteral("_nor.png")));
            painter.drawImage(i * 40 + 4, 44, KWImageStore::shared().imageNamed(majors.at(i) + QStringLiteral("_on.png")));
        }
        // The painter must let go of the image before it is saved.
        painter.end();
        sheet.save(folder + QStringLiteral("/profile-category-icons.png"));
    }
}

} // namespace
