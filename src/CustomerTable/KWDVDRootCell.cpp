/*
 * Shows one disc as a header row: the constructor lays out the controls once, and
 * updateCellContent() refills them from whichever node data() returns at that moment. Input takes
 * two ways back. The merge switch and the output name are written straight to the node, while
 * play, profile, tag, move and remove clicks are handed to the host table through askHost(). The
 * record carries the open state and any edit in progress, and a refill checks it before touching
 * the name field. Change notices from the node either patch one control or run the whole refill
 * again.
 */
#include "CustomerTable/KWDVDRootCell.h"

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCellSubviews.h"
#include "CustomerTable/KWFrameHelper.h"
#include "CustomerTable/KWRowImages.h"
#include "CustomerTable/ZQSwitch.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWDVDNode.h"
#include "model/KWLanguageHelpers.h"
#include "tableView/KWRowHost.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

namespace {

constexpr int kMusicMajorClass = 13;
constexpr int kBackupMajorClass = 1;
// This and the next value are compared with profileClassID(), and only count once majorClassID()
// has matched kBackupMajorClass.
constexpr int kWholeDiscBackup = 2;
constexpr int kStreamDumpBackup = 3;
constexpr int kMaxMainTitles = 3;
constexpr int kFoldDelayMs = 200;
constexpr int kEditDelayMs = 100;
// On rows wider than this, mouseEntered() drops an entry that comes less than kEntryBurstMs after
// the last accepted one.
constexpr int kWideRow = 800;
constexpr int kEntryBurstMs = 500;

} // namespace

// The frames are worked out for a starting size of 585 by 85, so resize() must run before w and h
// are read.
KWDVDRootCell::KWDVDRootCell(QWidget *parent) : KWCellView(parent)
{
    KWRegisterRowImages();
    resize(585, 85);
    const double w = width(), h = height();
    m_backgroundView = new KWCellBackGroundImageView(this);
    KWSetFrame(m_backgroundView, QRectF(0, 2, w, h - 4), kKWViewWidthSizable | kKWViewHeightSizable);
    m_backgroundView->setImage(KWRowImage(QStringLiteral("cell_hi_h_noline.png")));

    m_openupButton = KWCreateRowButton(QStringLiteral("expand.png"), QString(), this);
    KWSetFrame(m_openupButton, QRectF(9, 9, 34, 60));
    m_openupButton->setCursor(Qt::PointingHandCursor);
    connect(m_openupButton, &KWButton::clicked, this, &KWDVDRootCell::onPickup);

    m_thumbnailView = new KWCellTrackImageView(this);
    m_thumbnailView->resize(100, 79);
    KWSetFrame(m_thumbnailView, QRectF(50, 3, 100, 79));
    m_thumbnailView->setDrawPlayIcon(true);
    m_thumbnailView->setPlayAction([this] { onPlayClicked(); });

    // The columns adjoin: this one covers x 150 to 280, and the output column starts at 280.
    // Changing one width means moving its neighbour.
    auto *titles = new QWidget(this);
    titles->resize(130, h);
    KWSetFrame(titles, QRectF(150, 5, 130, h), kKWViewWidthSizable | kKWViewMaxXMargin);
    m_mainTitle = KWCreateLabelField(QString(), titles);
    KWSetFrame(m_mainTitle, QRectF(0, 51, 130, 16), kKWViewWidthSizable);
    m_titlesSelected = KWCreateLabelField(QString(), titles);
    KWSetFrame(m_titlesSelected, QRectF(0, 28, 130, 16), kKWViewWidthSizable);
    QLabel *merge = KWCreateLabelField(tr("Merge titles:"), titles);
    KWSetFrame(merge, QRectF(1, 4, merge->width(), 16), kKWViewMaxXMargin);
    m_mergeSwitch = new ZQSwitch(titles, ZQSwitch::ImageStyle);
    // The switch is placed from the label's real width, so a longer translation pushes it to the
    // right instead of running under it.
    KWSetFrame(m_mergeSwitch, QRectF(1 + merge->width() + 2, 2, 45, 18), kKWViewMaxXMargin);
    // The node is looked up when the switch is used, not when the row is built, so a row that has
    // been given another node writes to the current one.
    connect(m_mergeSwitch, &ZQSwitch::triggered, this, [this] {
        if (auto *dvd = ZQNodeAs<KWDVDNode>(data()))
            dvd->setMergeIntoOne(m_mergeSwitch->isOn());
    });

    auto *output = new QWidget(this);
    output->resize(190, h);
    KWSetFrame(output, QRectF(280, 5, 190, h), kKWViewMinXMargin | kKWViewWidthSizable);
    m_profileName = KWCreateLabelField(tr("Target: "), output);
    KWSetFrame(m_profileName, QRectF(0, 52, 190, 16), kKWViewWidthSizable);
    QLabel *outputLabel = KWCreateLabelField(tr("Output file:"), output);
    KWSetFrame(outputLabel, QRectF(0, 34, outputLabel->width(), 16), kKWViewMaxXMargin);
    m_outputName = new KWTextField(output);
    KWSetFrame(m_outputName, QRectF(15, 17, 172, 18), kKWViewWidthSizable);
    // textEdited is emitted for typing but not for setText(), so a refill of the field never marks
    // the record as being edited.
    connect(m_outputName, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (record()) {
            record()->editing = true;
            record()->pendingEdit = text;
        }
    });
    // Qt can emit editingFinished for Return and again when focus leaves. The first pass clears
    // the editing flag, so the second stores nothing.
    connect(m_outputName, &QLineEdit::editingFinished, this, [this] {
        if (record() && record()->editing)
            storeOutputName(m_outputName->text());
    });
    m_setTagButton = KWCreateRowButton(QStringLiteral("set_tag_on.png"), QStringLiteral("set_tag_down.png"), output);
    KWSetFrame(m_setTagButton, QRectF(0, 1, 69, 16));
    m_setTagButton->setCursor(Qt::PointingHandCursor);
    connect(m_setTagButton, &KWButton::clicked, this, &KWDVDRootCell::onSetTag);

    m_profileView = new KWCellProfileImageView(this);
    KWSetFrame(m_profileView, QRectF(w - 120, (h - 60) / 2, 80, 60), kKWViewMinXMargin);
    m_profileView->setChooseAction([this] { onChangeCurProfileSetting(); });
    m_profileView->setEditAction([this] { onChangeProfileType(); });

    m_up = KWCreateRowButton(QStringLiteral("cell_move_up.png"), QStringLiteral("cell_move_up_down.png"), this);
    KWSetFrame(m_up, QRectF(w - 21, h - 22, 14, 12), kKWViewMinXMargin | kKWViewMinYMargin);
    m_down = KWCreateRowButton(QStringLiteral("cell_move_down.png"), QStringLiteral("cell_move_down_down.png"), this);
    KWSetFrame(m_down, QRectF(w - 21, h - 22 - 15, 14, 12), kKWViewMinXMargin | kKWViewMinYMargin);
    m_remove = KWCreateRowButton(QStringLiteral("cell_remove.png"), QStringLiteral("cell_remove_down.png"), this);
    KWSetFrame(m_remove, QRectF(w - 22, 8, 15, 19), kKWViewMinXMargin);
    connect(m_up, &KWButton::clicked, this, &KWDVDRootCell::onMoveUp);
    connect(m_down, &KWButton::clicked, this, &KWDVDRootCell::onMoveDown);
    connect(m_remove, &KWButton::clicked, this, &KWDVDRootCell::onRemoveCell);
    // The row starts without the pointer over it, so move and remove stay hidden until
    // mouseEntered().
    setActionsButtonState(true);
}

KWDVDRootCell::~KWDVDRootCell() = default;

// Can be run again at any time: each control is set for both outcomes, so nothing stays behind
// from an earlier node or profile. Without a record or a disc node the row is left as it was.
void KWDVDRootCell::updateCellContent()
{
    auto *dvd = ZQNodeAs<KWDVDNode>(data());
    if (!record() || !dvd)
        return;
    // Must come before the reads below, because it can change the node's merge flag, which the
    // switch then shows.
    KWCellFillModel(dvd);

    QStringList mainTitles, chosen;
    for (const auto &title : dvd->titles()) {
        if (!title)
            continue;
        // Titles count from zero in the model and from one on screen. With main titles at indexes
        // 0, 2, 4 and 6 the label lists 1,3,5 and the fourth is dropped.
        if (title->isMainTitle() && mainTitles.size() < kMaxMainTitles)
            mainTitles << QString::number(title->index() + 1);
        if (title->isSelected())
            chosen << QString::number(title->index() + 1);
    }
    // The flagged titles take priority. If none is flagged, the disc's single main title index is
    // used, and "None" appears only when that is negative as well.
    QString main = tr("Main title detected: ");
    if (!mainTitles.isEmpty())
        main += mainTitles.join(QLatin1Char(','));
    else if (dvd->indexOfMainTitle() >= 0)
        main += QString::number(dvd->indexOfMainTitle() + 1);
    else
        main += tr("None");
    KWSetElidedText(m_mainTitle, main);
    // With nothing chosen the tooltip is emptied, so that a list of titles from an earlier fill
    // does not linger there.
    if (chosen.isEmpty()) {
        KWSetElidedText(m_titlesSelected, tr("Titles ready to rip: ") + tr("No Title"));
        m_titlesSelected->setToolTip(QString());
    } else {
        KWSetElidedText(m_titlesSelected, tr("Titles ready to rip: ") + chosen.join(QLatin1Char(',')), true);
    }

    const QImage thumbnail = dvd->thumbnail();
    if (thumbnail.isNull())
        m_thumbnailView->resetImage();
    else
        m_thumbnailView->setImage(thumbnail);
    // The play icon shows only while the row is hovered and the disc is not already playing.
    m_thumbnailView->setPlayIconHidden(!(isFocused() && !dvd->isPlaying()));

    const std::shared_ptr<KWProfile> profile = dvd->profile();
    const QString title = profile ? profile->title() : QString();
    // Only a null title counts as "No Profile"; a title that is set but empty is shown as it is.
    KWSetElidedText(m_profileName, tr("Target format: ") + (title.isNull() ? tr("No Profile") : title));
    // A refill may arrive while the user is typing. The field is left alone only if an edit is
    // open and it has the focus; otherwise the stored name replaces its text. Moving the cursor to
    // 0 keeps the start of a long name in view.
    if (!(record()->editing && m_outputName->hasFocus())) {
        m_outputName->setText(dvd->nodeInfo() ? dvd->nodeInfo()->outputName() : QString());
        m_outputName->setCursorPosition(0);
    }
    m_profileView->updateDisplayImage(profile ? profile->iconID() : QString());

    // The merge flag was cleared by the fill where the profile forbids merging.
    m_mergeSwitch->setOn(dvd->mergeIntoOne());
    // Without a profile both numbers become -1, which matches no class, so merging is not
    // forbidden.
    const int major = profile ? profile->majorClassID() : -1;
    const int number = profile ? profile->profileClassID() : -1;
    const bool mergeForbidden = major == kMusicMajorClass || (major == kBackupMajorClass && number == kStreamDumpBackup);
    // Merging needs at least two chosen titles. Class 1 with number 3 disables the switch however
    // many are chosen, while class 1 with number 2 does not.
    m_mergeSwitch->setEnable(!mergeForbidden && chosen.size() > 1);

    if (major == kBackupMajorClass && number == kWholeDiscBackup) {
        // The whole disc is backed up: the titles fold away.
        m_openupButton->hide();
        if (!dvd->isHiddenChildren()) {
            // By the time this runs the row may have lost its host or node, or the titles may
            // already be folded, so all three are checked again.
            later(kFoldDelayMs, [this] {
                if (hostTable() && data() && !data()->isHiddenChildren())
                    hostTable()->cellHiddenGroupChild(this);
            });
        }
    } else {
        // Only the button comes back when the profile changes; titles folded earlier stay folded
        // until they are opened again.
        m_openupButton->show();
    }
    // Taken from the node rather than from m_isOpenup, so the arrow follows folding done
    // elsewhere.
    setIsOpenup(!dvd->isHiddenChildren());
}

// Unlike the full refill, a null image is ignored here and the picture already shown stays.
void KWDVDRootCell::itemThumbnailChanged()
{
    if (auto *dvd = ZQNodeAs<KWDVDNode>(data())) {
        const QImage image = dvd->thumbnail();
        if (!image.isNull())
            m_thumbnailView->setImage(image);
    }
}

// Without hover the icon is already hidden, so a change of playback matters only under the
// pointer.
void KWDVDRootCell::itemIsPlayingChanged(bool playing)
{
    if (isFocused())
        m_thumbnailView->setPlayIconHidden(playing);
}

void KWDVDRootCell::itemTitleSelectedChanged()
{
    updateCellContent();
}

void KWDVDRootCell::itemMergeIntoOneChanged()
{
    updateCellContent();
}

// Picks one of four backgrounds from hover and selection: hovered and selected gives 1, hovered
// only 2, selected only 3, neither 4. Each number, less one, is the position in names.
void KWDVDRootCell::refreshLook()
{
    KWCellView::refreshLook();
    const bool selected = state() == 2;
    const bool over = isFocused();
    const int index = over ? (selected ? 1 : 2) : (selected ? 3 : 4);
    // Skips setting the image when the look is unchanged. m_imageIndex starts at 0, which is no
    // valid look, so the first call always sets one.
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    static const char *const names[] = {"cell_hi_h", "cell_nor_h", "cell_hi_d", "cell_nor_d"};
    m_backgroundView->setImage(KWRowImage(QLatin1String(names[index - 1]) + QStringLiteral("_noline.png")));
}

// Changes only the arrow and the remembered state; folding the title rows is left to the caller.
void KWDVDRootCell::setIsOpenup(bool open)
{
    m_isOpenup = open;
    if (record())
        record()->isOpen = open;
    m_openupButton->setNormalImage(KWRowImage(open ? QStringLiteral("expand.png") : QStringLiteral("pick.png")));
}

// Takes the hidden state, not the visible one: true hides the three buttons.
void KWDVDRootCell::setActionsButtonState(bool hidden)
{
    m_up->setHidden(hidden);
    m_down->setHidden(hidden);
    m_remove->setHidden(hidden);
}

// On a wide row, entering at 0 ms, leaving at 100 and entering again at 300 ignores the second
// entry, while one at 600 is accepted. The timer restarts only on accepted entries, so a run of
// quick ones cannot block the hover for good.
void KWDVDRootCell::mouseEntered()
{
    if (width() > kWideRow && m_mouseEnterDate.isValid() && m_mouseEnterDate.elapsed() < kEntryBurstMs)
        return;
    m_mouseEnterCounter = 1;
    m_mouseEnterDate.start();
    setActionsButtonState(false);
    m_thumbnailView->setPlayIconHidden(data() && data()->isPlaying());
    m_profileView->mouseEntered();
    KWCellView::mouseEntered();
}

// Undoes an accepted entry once. After an ignored entry the counter is still 0, so the matching
// exit is ignored too and the pair stays balanced.
void KWDVDRootCell::mouseExited()
{
    if (m_mouseEnterCounter <= 0)
        return;
    setActionsButtonState(true);
    m_thumbnailView->setPlayIconHidden(true);
    m_profileView->mouseExited();
    KWCellView::mouseExited();
    m_mouseEnterCounter = 0;
}

// Ends the edit first, even if there is no node to store to, so the record is not left marked as
// editing.
void KWDVDRootCell::storeOutputName(const QString &typed)
{
    if (record()) {
        record()->editing = false;
        record()->pendingEdit.clear();
    }
    auto *dvd = ZQNodeAs<KWDVDNode>(data());
    if (!dvd || !dvd->nodeInfo())
        return;
    // The profile's suffix is applied to the typed name; without a profile the name is stored as
    // typed. The field then gets the stored form back, so the two agree.
    const QString name = dvd->profile() ? KWOutputNameWithExtension(typed, dvd->profile()->fileNameSuffix(),
                                                                     KWOutputNameAppendUnlessPresent)
                                        : typed;
    dvd->nodeInfo()->setOutputName(name);
    m_outputName->setText(name);
}

void KWDVDRootCell::commitEdit()
{
    if (!record() || !record()->editing)
        return;
    // Storing comes before clearFocus(): losing focus can emit editingFinished, and by then the
    // editing flag is down, so the name is not stored twice.
    storeOutputName(m_outputName->text());
    m_outputName->clearFocus();
}

// Opening marks the record at once but moves the focus only after the delay. Closing leaves the
// flag up until the delayed commitEdit(), which would otherwise find nothing to store.
void KWDVDRootCell::setEditState(bool editing)
{
    if (!record())
        return;
    if (editing)
        record()->editing = true;
    later(kEditDelayMs, [this, editing] {
        if (editing) {
            m_outputName->setFocus(Qt::OtherFocusReason);
            // With the whole name selected, the first key typed replaces it.
            m_outputName->selectAll();
        } else {
            commitEdit();
            setFocus(Qt::OtherFocusReason);
        }
    });
}

// The new state is set before the host is called, so the test on m_isOpenup below already sees the
// state after the click.
void KWDVDRootCell::onPickup()
{
    if (!record())
        return;
    setIsOpenup(!m_isOpenup);
    if (hostTable()) {
        if (m_isOpenup)
            hostTable()->cellShowGroupChild(this);
        else
            hostTable()->cellHiddenGroupChild(this);
    }
}

// Like the other handlers that use askHost(), this changes nothing in the node itself; the result
// comes back through a refill or an item notice.
void KWDVDRootCell::onPlayClicked()
{
    askHost(&KWRowHost::cellPlayPressed);
}

void KWDVDRootCell::onChangeCurProfileSetting()
{
    askHost(&KWRowHost::cellChangeCurProfilePressed, true);
}

void KWDVDRootCell::onChangeProfileType()
{
    askHost(&KWRowHost::cellChangeProfilePressed, true);
}

void KWDVDRootCell::onSetTag()
{
    askHost(&KWRowHost::cellChangeTagPressed, true);
}

void KWDVDRootCell::onMoveUp()
{
    askHost(&KWRowHost::cellMoveUp);
}

void KWDVDRootCell::onMoveDown()
{
    askHost(&KWRowHost::cellMoveDown);
}

void KWDVDRootCell::onRemoveCell()
{
    askHost(&KWRowHost::cellRemove);
}

void KWDVDRootCell::renameDVDRootCell()
{
    setEditState(true);
}

// The entries call the same handlers as the row's own controls, so menu and buttons cannot drift
// apart. The menu has the row as its parent and is deleted with it at the latest.
QMenu *KWDVDRootCell::createCellMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(KWCreateMenuItem(tr("Output Profile"), menu, [this] { onChangeCurProfileSetting(); }));
    menu->addAction(KWCreateMenuItem(tr("Edit Profile"), menu, [this] { onChangeProfileType(); }));
    menu->addAction(KWCreateMenuItem(tr("Target File Name"), menu, [this] { renameDVDRootCell(); }));
    menu->addSeparator();
    menu->addAction(KWCreateMenuItem(tr("Remove"), menu, [this] { onRemoveCell(); }));
    menu->addAction(KWCreateMenuItem(tr("Move Up"), menu, [this] { onMoveUp(); }));
    menu->addAction(KWCreateMenuItem(tr("Move Down"), menu, [this] { onMoveDown(); }));
    return menu;
}
