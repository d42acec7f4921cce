/*
 * Builds a list row once from fixed columns, then refills it from whatever record is bound to it.
 * The constructor creates the children, applyType sizes and places them for the row type, and
 * updateCellContent copies the item's state into them. User choices go the other way: track and
 * name changes are written into the item, other clicks are passed to the host through askHost. The
 * edit in progress is kept in the record, not in the row. A photo row has no source name or track
 * pop-ups, so code that uses them must stay behind the file-node check.
 */
#include "CustomerTable/KWRootCell.h"

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCellSubviews.h"
#include "CustomerTable/KWFrameHelper.h"
#include "CustomerTable/KWRowImages.h"
#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/KWLanguageHelpers.h"
#include "model/KWNodeInfoProtocol.h"
#include "platform/KWPlatformActions.h"
#include "tableView/KWRowHost.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <cmath>

namespace {

constexpr int kMenuEditTag = 100;
constexpr int kWideRow = 800;
constexpr int kEntryBurstMs = 500;
constexpr int kRemoveDelayMs = 100;

KWButton *toolbarButton(const QString &base, QWidget *parent)
{
    KWButton *button = KWCreateRowButton(base + QStringLiteral("_nor.png"), base + QStringLiteral("_down.png"), parent);
    button->resize(70, 20);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString profileTitle(const std::shared_ptr<KWProfile> &profile)
{
    // Only a null title falls back to the placeholder; a title that is empty but not null is shown
    // as it is.
    const QString title = profile ? profile->title() : QString();
    return title.isNull() ? KWRootCell::tr("No Profile") : title;
}

} // namespace

KWRootCell::KWRootCell(QWidget *parent) : KWRootCell(Kind::File, parent) {}

KWRootCell::KWRootCell(Kind kind, QWidget *parent) : KWCellView(parent), m_kind(kind)
{
    KWRegisterRowImages();
    // The columns below take their heights from the row, so it needs its top-level size before
    // createCellContent runs.
    resize(595, 115);
    m_backgroundView = new KWCellBackGroundImageView(this);
    KWSetFrame(m_backgroundView, QRectF(0, 2, width(), height() - 4), kKWViewWidthSizable | kKWViewHeightSizable);
    m_backgroundView->setImage(KWRowImage(QStringLiteral("cell_hi_h.png")));
    createCellContent();
    // m_shownType starts at -1, so this first call is not taken for a repeat and does the initial
    // placement. During construction the virtual refreshLook resolves to this class's version,
    // never to a subclass's.
    applyType(0);
}

KWRootCell::~KWRootCell() = default;

void KWRootCell::createCellContent()
{
    createPreviewColumn();
    createOrgInfoColumn();
    createOutputInfoColumn();
    createProfileIconColumn();
    createCellActionsColumn();
    createToolbar();
}

void KWRootCell::createPreviewColumn()
{
    // A photo preview gets neither the play icon nor a play action. It is held through the same
    // pointer type, so the hover and fill code needs no separate case.
    if (m_kind == Kind::Photo) {
        m_thumbnailView = new KWCellPhotoImageView(this);
        m_thumbnailView->resize(100, 78);
    } else {
        m_thumbnailView = new KWCellTrackImageView(this);
        m_thumbnailView->resize(100, 79);
        m_thumbnailView->setDrawPlayIcon(true);
        m_thumbnailView->setPlayAction([this] { onPlayClicked(); });
    }
}

void KWRootCell::createOrgInfoColumn()
{
    m_secondContainer = new QWidget(this);
    m_secondContainer->resize(220, height());
    if (m_kind == Kind::Photo) {
        const auto label = [this](double y) {
            QLabel *field = KWCreateRootCellLabel(QString(), m_secondContainer);
            KWSetFrame(field, QRectF(0, y, 200, 16), kKWViewWidthSizable);
            return field;
        };
        m_folderNameField = label(51);
        m_photoCount = label(28);
        m_folderSize = label(5);
        // Leaves m_sourceName and the three track pop-ups null for a photo row.
        return;
    }
    m_sourceName = KWCreateRootCellLabel(QString(), m_secondContainer);
    KWSetFrame(m_sourceName, QRectF(0, 51, 200, 16), kKWViewWidthSizable);
    QFont bold = m_sourceName->font();
    bold.setBold(true);
    m_sourceName->setFont(bold);
    // Each entry carries the address of a member pointer, so the loop can create the pop-up and
    // store it in the right member. The connections after the loop rely on those members being
    // set.
    const struct {
        const char *icon;
        double iconY, popUpY;
        KWTrackPopUp **popUp;
    } rows[] = {{"video_icon.png", 34, 36, &m_videoTracks},
                {"audio_icon.png", 17, 19, &m_audioTracks},
                {"subtitle_icon.png", 0, 3, &m_subtitleTracks}};
    for (const auto &row : rows) {
        QLabel *icon = KWCreateTrackIconView(QLatin1String(row.icon), m_secondContainer);
        KWSetFrame(icon, QRectF(0, row.iconY, 16, 16));
        KWTrackPopUp *popUp = KWCreateTrackPopUp(m_secondContainer);
        KWSetFrame(popUp, QRectF(16, row.popUpY, 180, 15), kKWViewWidthSizable);
        // Opening a pop-up selects the row.
        connect(popUp, &KWTrackPopUp::willPopUp, this, [this] { select(); });
        *row.popUp = popUp;
    }
    // activated fires only when the user picks an entry. The setCurrentIndex calls in fillTracks
    // therefore do not come back here and overwrite the item's setting.
    connect(m_videoTracks, &QComboBox::activated, this, &KWRootCell::onVideoTrackChanged);
    connect(m_audioTracks, &QComboBox::activated, this, &KWRootCell::onAudioTrackChanged);
    connect(m_subtitleTracks, &QComboBox::activated, this, &KWRootCell::onSubtitleTrackChanged);
}

void KWRootCell::createOutputInfoColumn()
{
    m_thirdContainer = new QWidget(this);
    m_thirdContainer->resize(170, height());
    m_profileName = KWCreateRootCellLabel(tr("Target format: "), m_thirdContainer);
    KWSetFrame(m_profileName, QRectF(0, 52, 170, 16), kKWViewWidthSizable);
    QLabel *output = KWCreateRootCellLabel(tr("Output file:"), m_thirdContainer);
    KWSetFrame(output, QRectF(0, 35, output->width(), 16));
    m_outputName = new KWTextField(m_thirdContainer);
    KWSetFrame(m_outputName, QRectF(20, 17, 150, 18), kKWViewWidthSizable);
    // QLineEdit can report the end of one edit twice, on Return and again when the focus leaves.
    // storeOutputName clears the editing flag, so the second report is dropped here.
    connect(m_outputName, &QLineEdit::editingFinished, this, [this] {
        if (record() && record()->editing)
            storeOutputName(m_outputName->text());
    });
    // textEdited is sent for typing but not for setText, so filling the field from the item never
    // marks the record as being edited. The typed text is mirrored into the record with each
    // change.
    connect(m_outputName, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (record()) {
            record()->editing = true;
            record()->pendingEdit = text;
        }
    });
    m_duration = KWCreateRootCellLabel(QString(), m_thirdContainer);
    m_duration->setTextFormat(Qt::RichText);
    m_duration->setText(QStringLiteral("00:00:00 - 00:00:00"));
    KWSetFrame(m_duration, QRectF(0, 4, 130, 16));
}

void KWRootCell::createProfileIconColumn()
{
    m_profileView = new KWCellProfileImageView(this);
    m_profileView->setChooseAction([this] { onChangeCurProfileSetting(); });
    m_profileView->setEditAction([this] { onChangeProfileType(); });
}

void KWRootCell::createCellActionsColumn()
{
    m_fourthContainer = new QWidget(this);
    m_fourthContainer->resize(15, height() - 30);
    // Placed by the row's height: move up 52 points below the row's top edge.
    const int h = height();
    // With the row 115 high the two arrows get y = 63 and y = 48, 15 points apart.
    m_up = KWCreateRowButton(QStringLiteral("cell_move_up.png"), QStringLiteral("cell_move_up_down.png"), m_fourthContainer);
    KWSetFrame(m_up, QRectF(0, h - 52, 14, 12));
    m_down = KWCreateRowButton(QStringLiteral("cell_move_down.png"), QStringLiteral("cell_move_down_down.png"),
                               m_fourthContainer);
    KWSetFrame(m_down, QRectF(0, h - 52 - 15, 14, 12));
    m_remove = KWCreateRowButton(QStringLiteral("cell_remove.png"), QStringLiteral("cell_remove_down.png"),
                                 m_fourthContainer);
    KWSetFrame(m_remove, QRectF(0, 8, 15, 19));
    m_up->setToolTip(tr("Move Up"));
    m_down->setToolTip(tr("Move Down"));
    m_remove->setToolTip(tr("Remove"));
    connect(m_up, &KWButton::clicked, this, &KWRootCell::onMoveUp);
    connect(m_down, &KWButton::clicked, this, &KWRootCell::onMoveDown);
    connect(m_remove, &KWButton::clicked, this, &KWRootCell::onRemoveCell);
    // Stays hidden until mouseEntered shows it, and mouseExited hides it again.
    m_fourthContainer->hide();
}

void KWRootCell::createToolbar()
{
    m_toolbarContainer = new QWidget(this);
    m_toolbarContainer->resize(390, 30);
    m_toolBarInfo = toolbarButton(QStringLiteral("toolbar_info"), m_toolbarContainer);
    m_toolBarEdit = toolbarButton(QStringLiteral("toolbar_edit"), m_toolbarContainer);
    m_toolBarRename = toolbarButton(QStringLiteral("toolbar_rename"), m_toolbarContainer);
    KWSetFrame(m_toolBarInfo, QRectF(0, 8, 70, 20));
    KWSetFrame(m_toolBarEdit, QRectF(160, 8, 70, 20));
    KWSetFrame(m_toolBarRename, QRectF(320, 8, 70, 20));
    connect(m_toolBarInfo, &KWButton::clicked, this, &KWRootCell::showInfoOfRootCell);
    connect(m_toolBarEdit, &KWButton::clicked, this, &KWRootCell::editRootCell);
    connect(m_toolBarRename, &KWButton::clicked, this, &KWRootCell::onSetTag);
}

void KWRootCell::placeForType(int type)
{
    const double w = width(), h = height();
    // Any type other than 1 gets the top-level layout. A member row is 30 points lower, exactly
    // the toolbar's height, so the y values of the visible parts drop by 30: the thumbnail from 33
    // to 3, the second column from 35 to 5, the action column from 30 to 0. The thumbnail and
    // second column also move 50 points to the right.
    const bool top = type != 1;
    KWSetFrame(m_backgroundView, QRectF(0, 2, w, h - 4), kKWViewWidthSizable | kKWViewHeightSizable);
    KWSetFrame(m_thumbnailView, QRectF(top ? 1 : 51, top ? 33 : 3, m_thumbnailView->width(), m_thumbnailView->height()),
               kKWViewMinYMargin);
    KWSetFrame(m_secondContainer, QRectF(top ? 110 : 160, top ? 35 : 5, 220, m_secondContainer->height()),
               kKWViewWidthSizable | kKWViewMaxXMargin | kKWViewMinYMargin);
    // Has no member variant because applyType hides this column for members.
    KWSetFrame(m_thirdContainer, QRectF(310, 35, 170, m_thirdContainer->height()),
               kKWViewMinXMargin | kKWViewWidthSizable | kKWViewMinYMargin);
    KWSetFrame(m_profileView, QRectF(w - 110, (h - 30) / 2, 80, 60), kKWViewMinXMargin);
    KWSetFrame(m_fourthContainer, QRectF(w - 20, top ? 30 : 0, 15, m_fourthContainer->height()), kKWViewMinXMargin);
    KWSetFrame(m_toolbarContainer, QRectF((w - 390) / 2, top ? 0 : -30, 390, 30),
               kKWViewMinXMargin | kKWViewMaxXMargin);
}

void KWRootCell::applyType(int type)
{
    if (type == m_shownType)
        return;
    // Set before refreshLook, which reads it to choose between the two families of background
    // images.
    m_shownType = type;
    const bool member = type == 1;
    // Each type has its own height (the list gives the same); the subviews are placed for it.
    resize(width(), member ? 85 : 115);
    // Must follow the resize, since the frames are worked out from the row's current width and
    // height.
    placeForType(type);
    m_thirdContainer->setVisible(!member);
    m_profileView->setVisible(!member);
    m_toolbarContainer->setVisible(!member);
    // Going from one type to the other can leave the index unchanged while the file suffix
    // differs. As refreshLook computes only 1 to 4, a 0 here forces it to load the image again.
    m_imageIndex = 0;
    refreshLook();
}

void KWRootCell::refreshLook()
{
    KWCellView::refreshLook();
    const bool selected = state() == 2;
    const bool over = isFocused();
    // A hovered row that is not selected gives 2, hence cell_nor_h.png, or cell_nor_h_noline.png
    // for a member. The early return below spares a reload when neither hover nor selection
    // changed.
    const int index = over ? (selected ? 1 : 2) : (selected ? 3 : 4);
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    static const char *const names[] = {"cell_hi_h", "cell_nor_h", "cell_hi_d", "cell_nor_d"};
    const QString suffix = m_shownType == 1 ? QStringLiteral("_noline.png") : QStringLiteral(".png");
    m_backgroundView->setImage(KWRowImage(QLatin1String(names[index - 1]) + suffix));
}

// ---- Filling ----

QImage KWRootCell::itemThumbnail() const
{
    if (const auto *file = ZQNodeAs<KWFileNode>(data()))
        return file->thumbnail();
    return QImage();
}

void KWRootCell::itemThumbnailChanged()
{
    const QImage image = itemThumbnail();
    // A null image is ignored, so the picture already shown stays. A full refill behaves
    // differently and resets the view.
    if (!image.isNull())
        m_thumbnailView->setImage(image);
}

bool KWRootCell::isPlayingItem() const
{
    return data() && data()->isPlaying();
}

void KWRootCell::itemIsPlayingChanged(bool playing)
{
    // The play icon is hidden on a row without the mouse. Without this test, an item that stops
    // playing would bring the icon up on such a row.
    if (isFocused())
        m_thumbnailView->setPlayIconHidden(playing);
}

void KWRootCell::fillProfileParts()
{
    // Gives null both for no item and for an item without profile support; either way the row
    // shows the placeholder title and an empty icon ID.
    const auto *profiled = dynamic_cast<const KWProfileProtocol *>(data());
    const std::shared_ptr<KWProfile> profile = profiled ? profiled->curProfileOfSelectTrack() : nullptr;
    KWSetElidedText(m_profileName, tr("Target format: ") + profileTitle(profile));
    m_profileView->updateDisplayImage(profile ? profile->iconID() : QString());
}

void KWRootCell::updateCellContent()
{
    if (!record())
        return;
    // Comes before the file check, so the row takes its type's size and layout even when the item
    // is not a file node.
    applyType(type());
    ZQBasicMediaNode *item = data();
    auto *file = ZQNodeAs<KWFileNode>(item);
    if (!file)
        return;
    KWCellFillModel(item);

    const QImage thumbnail = itemThumbnail();
    // Resetting matters when the row is bound to another item: otherwise the previous item's
    // picture would remain.
    if (thumbnail.isNull())
        m_thumbnailView->resetImage();
    else
        m_thumbnailView->setImage(thumbnail);
    // Shown only while the mouse is over the row and the item is not playing, the same rule
    // mouseEntered applies.
    m_thumbnailView->setPlayIconHidden(!(isFocused() && !isPlayingItem()));
    KWSetElidedText(m_sourceName, QFileInfo(file->path()).fileName(), true);
    fillTracks();

    // Trim range over the chosen video track (none when the index names no track), in the seconds
    // the editor's pickers show: the item's own trim times over the track's whole duration.
    const long long length = qMax(0, file->currentVideoTrackDuration());
    long long start = 0, end = length;
    if (file->setting()->trimEnable()) {
        start = file->trimStartTime();
        end = file->trimEndTime();
    }
    m_duration->setText(KWTrimRangeAttributedString(start, end, length));

    const std::shared_ptr<KWNodeInfo> info = file->nodeInfo();
    // A refill can arrive while the user is typing; the text in the focused field is then left
    // alone instead of being replaced by the stored name.
    if (!(record()->editing && m_outputName->hasFocus())) {
        m_outputName->setText(info ? info->outputName() : QString());
        // setText leaves the cursor at the end, which would scroll a long name to its tail.
        // Position 0 shows its beginning.
        m_outputName->setCursorPosition(0);
    }
    fillProfileParts();
}

void KWRootCell::fillTracks()
{
    // Not checked for null: the caller has to make sure a file node is bound, as updateCellContent
    // does.
    auto *file = ZQNodeAs<KWFileNode>(data());
    const std::shared_ptr<KWNodeSetting> setting = file->setting();

    m_videoTracks->clear();
    const auto &videos = file->videoTracks();
    // Tracks are added first and in list order, so an entry's position equals its track index. The
    // change handlers depend on this and use the pop-up index directly.
    for (int i = 0; i < videos.size(); ++i) {
        const KWTVideo &track = *videos[i];
        m_videoTracks->addTaggedItem(QStringLiteral("%1 %2 %3")
                                         .arg(KWFormatDuration((long long)std::trunc(track.duration())),
                                              QStringLiteral("%1x%2").arg(track.width()).arg(track.height()),
                                              track.codec()),
                                     kKWTrackTagBase + i);
    }
    if (setting->videoIndex() >= 0 && setting->videoIndex() < videos.size())
        m_videoTracks->setCurrentIndex(setting->videoIndex());

    m_audioTracks->clear();
    const auto &audios = file->audioTracks();
    for (int i = 0; i < audios.size(); ++i) {
        const KWTAudio &track = *audios[i];
        QString language = track.language();
        // The track's aid stands in for a missing language. Two AAC channels give "[eng] 2ch aac"
        // with a language, "[1] 2ch aac" with only aid 1, and "2ch aac" when the aid is negative
        // too.
        if (language.isEmpty() && track.aid() >= 0)
            language = QString::number(track.aid());
        const QString channels = QStringLiteral("%1ch %2").arg(track.channel()).arg(track.codec());
        m_audioTracks->addTaggedItem(language.isEmpty() ? channels : QStringLiteral("[%1] %2").arg(language, channels),
                                     kKWTrackTagBase + i);
    }
    // The placeholder keeps the pop-up from being empty, and its tag makes onAudioTrackChanged
    // ignore it.
    if (audios.isEmpty())
        m_audioTracks->addTaggedItem(tr("No Audio"), kKWTagNoTrack);
    else if (setting->audioIndex() >= 0 && setting->audioIndex() < audios.size())
        m_audioTracks->setCurrentIndex(setting->audioIndex());

    m_subtitleTracks->clear();
    const auto &subtitles = file->subtitleTracks();
    for (int i = 0; i < subtitles.size(); ++i) {
        QString name;
        // An external subtitle is named after its file without the last extension: movie.en.srt as
        // the first track reads "Track1 [movie.en]". The number shown starts at 1, while tags and
        // indexes count from 0.
        if (const auto *external = dynamic_cast<const KWTExtSubtitle *>(subtitles[i].get()))
            name = QFileInfo(external->path()).completeBaseName();
        else
            name = subtitles[i]->language().isEmpty() ? QStringLiteral("undef") : subtitles[i]->language();
        m_subtitleTracks->addTaggedItem(tr("Track%1 [%2]").arg(i + 1).arg(name), kKWTrackTagBase + i);
    }
    if (!subtitles.isEmpty()) {
        // The separator takes up an index of its own. With two subtitles the entries are 0 and 1
        // for the tracks, 2 for the separator, 3 for loading and 4 for disabling, so everything
        // extra must come after the tracks.
        m_subtitleTracks->insertSeparator(m_subtitleTracks->count());
        m_subtitleTracks->addTaggedItem(tr("Load Subtitle..."), kKWTagLoadSubtitle);
        m_subtitleTracks->addTaggedItem(tr("Disabled Subtitle"), kKWTagDisabledSubtitle);
    } else {
        m_subtitleTracks->addTaggedItem(tr("No Subtitle"), kKWTagNoTrack);
        m_subtitleTracks->addTaggedItem(tr("Load Subtitle..."), kKWTagLoadSubtitle);
    }
    const int subtitle = setting->subtitleIndex();
    // An index of -1 selects the disabled entry. Without subtitles that entry does not exist, and
    // "No Subtitle", added first, remains current.
    if (subtitle >= 0 && subtitle < subtitles.size())
        m_subtitleTracks->setCurrentIndex(subtitle);
    else if (m_subtitleTracks->indexOfTag(kKWTagDisabledSubtitle) >= 0)
        m_subtitleTracks->setCurrentIndex(m_subtitleTracks->indexOfTag(kKWTagDisabledSubtitle));
}

// ---- Track choice ----

void KWRootCell::onVideoTrackChanged(int index)
{
    auto *file = ZQNodeAs<KWFileNode>(data());
    const int tag = m_videoTracks->tagAt(index);
    if (!file || tag == kKWTagDisabledSubtitle || tag == kKWTagLoadSubtitle || tag == kKWTagNoTrack)
        return;
    if (index >= 0 && index < file->videoTracks().size())
        file->setting()->setVideoIndex(index);
}

void KWRootCell::onAudioTrackChanged(int index)
{
    auto *file = ZQNodeAs<KWFileNode>(data());
    if (!file || m_audioTracks->tagAt(index) == kKWTagNoTrack)
        return;
    if (index >= 0 && index < file->audioTracks().size())
        file->setting()->setAudioIndex(index);
}

void KWRootCell::onSubtitleTrackChanged(int index)
{
    auto *file = ZQNodeAs<KWFileNode>(data());
    if (!file)
        return;
    const int tag = m_subtitleTracks->tagAt(index);
    const std::shared_ptr<KWNodeSetting> setting = file->setting();
    if (tag == kKWTagNoTrack)
        return;
    // The setting is not touched yet; it changes only once a file has been picked in the panel.
    if (tag == kKWTagLoadSubtitle) {
        loadExtSubtitle();
        return;
    }
    if (tag == kKWTagDisabledSubtitle) {
        setting->setSubtitleEnable(false);
        // fillTracks looks at the index and not at the enable flag, so -1 is what makes this
        // choice show again after a refill.
        setting->setSubtitleIndex(-1);
        return;
    }
    if (index >= 0 && index < file->subtitleTracks().size()) {
        // Needed because an earlier choice of the disabled entry has cleared the flag.
        setting->setSubtitleEnable(true);
        setting->setSubtitleIndex(index);
    }
}

void KWRootCell::loadExtSubtitle()
{
    auto *file = ZQNodeAs<KWFileNode>(data());
    // The panel deletes itself on closing and the QPointer then turns null, so a non-null pointer
    // means one is still open and a second request is ignored.
    if (!file || m_subtitlePanel)
        return;
    auto *panel = new QFileDialog(window());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setNameFilter(tr("Subtitles (*.srt *.ass *.ssa *.json *.aqt *.sub)"));
    m_subtitlePanel = panel;
    // The item the panel was opened for, even if the row shows another one when it closes.
    const std::weak_ptr<ZQBasicMediaNode> weakItem = file->weak_from_this();
    // Kept only to compare pointers when the panel finishes; it is never dereferenced, so a record
    // deleted meanwhile does no harm in the lambda.
    KWCellRecord *openedFor = record();
    // The weak pointer does not keep the item alive: if it is gone by now, the chosen file is
    // dropped. Passing this as the context ends the connection when the row is destroyed.
    connect(panel, &QFileDialog::fileSelected, this, [weakItem](const QString &path) {
        auto item = ZQNodeAs<KWFileNode>(weakItem.lock());
        if (!item || path.isEmpty())
            return;
        item->subtitleTracks().append(KWTExtSubtitle::extSubtitleTrack(path));
        // The new subtitle is the last one, so with two already present it gets index 2.
        item->setting()->setSubtitleIndex(int(item->subtitleTracks().size()) - 1);
        item->setting()->setSubtitleEnable(true);
    });
    // OK or not, the pop-ups are rebuilt (a cancelled panel shows the previous choice again).
    connect(panel, &QDialog::finished, this, [this, openedFor] {
        // If the row has been bound to another record, the pop-ups belong to that one and need no
        // rebuild.
        if (record() == openedFor)
            updateCellContent();
    });
    panel->open();
}

// ---- Output name ----

void KWRootCell::storeOutputName(const QString &typed)
{
    auto *named = dynamic_cast<KWNodeInfoProtocol *>(data());
    auto *profiled = dynamic_cast<KWProfileProtocol *>(data());
    // The edit is closed before the early return below, so it ends even when there is no node info
    // to take the name.
    if (record()) {
        record()->editing = false;
        record()->pendingEdit.clear();
    }
    if (!named || !named->nodeInfoOfSelectTrack())
        return;
    const std::shared_ptr<KWProfile> profile = profiled ? profiled->curProfileOfSelectTrack() : nullptr;
    const QString name = profile ? KWOutputNameWithExtension(typed, profile->fileNameSuffix(), KWOutputNameAppendUnlessPresent)
                                 : typed;
    named->nodeInfoOfSelectTrack()->setOutputName(name);
    // Shows the name as stored, including an appended extension. setText sends no textEdited, so
    // this does not open a new edit.
    m_outputName->setText(name);
}

void KWRootCell::commitEdit()
{
    // Without an open edit nothing is written, so setEditState(false) may call this at any time.
    if (!record() || !record()->editing)
        return;
    storeOutputName(m_outputName->text());
    // The focus leaves without a second commit: editing is over.
    m_outputName->clearFocus();
}

void KWRootCell::setEditState(bool editing)
{
    if (!record())
        return;
    if (editing) {
        record()->editing = true;
        // Typing has not started, so no textEdited has filled this in; the record starts from the
        // text now in the field.
        record()->pendingEdit = m_outputName->text();
        m_outputName->setFocus(Qt::OtherFocusReason);
        m_outputName->selectAll();
    } else {
        commitEdit();
        // Hands the keyboard focus to the row itself after the name field has given it up.
        setFocus(Qt::OtherFocusReason);
    }
}

// ---- Hover ----

void KWRootCell::setActionsButtonState(bool hidden)
{
    m_fourthContainer->setHidden(hidden);
}

void KWRootCell::setToolBarButtonState(int state)
{
    // Other states leave the images unchanged. Only the normal images are swapped; the pressed
    // ones stay as toolbarButton set them.
    if (state != 0 && state != 1)
        return;
    const QString ending = state == 0 ? QStringLiteral("_nor.png") : QStringLiteral("_on.png");
    m_toolBarInfo->setNormalImage(KWRowImage(QStringLiteral("toolbar_info") + ending));
    m_toolBarEdit->setNormalImage(KWRowImage(QStringLiteral("toolbar_edit") + ending));
    m_toolBarRename->setNormalImage(KWRowImage(QStringLiteral("toolbar_rename") + ending));
}

void KWRootCell::mouseEntered()
{
    // Wide rows receive bursts of entries: one within 0.5 s of the last accepted is ignored.
    if (width() > kWideRow && m_mouseEnterDate.isValid() && m_mouseEnterDate.elapsed() < kEntryBurstMs)
        return;
    // Set to 1 rather than counted up, so after several entries in a row a single exit is enough
    // to clear the hover look.
    m_mouseEnterCounter = 1;
    m_mouseEnterDate.start();
    setActionsButtonState(false);
    setToolBarButtonState(1);
    m_thumbnailView->setPlayIconHidden(isPlayingItem());
    m_profileView->mouseEntered();
    KWCellView::mouseEntered();
}

void KWRootCell::mouseExited()
{
    // An exit without an accepted entry is ignored. On a row 900 points wide, an entry 300 ms
    // after the last accepted one is skipped, and if the row was already left, so is the exit that
    // follows.
    if (m_mouseEnterCounter <= 0)
        return;
    setActionsButtonState(true);
    setToolBarButtonState(0);
    m_thumbnailView->setPlayIconHidden(true);
    m_profileView->mouseExited();
    KWCellView::mouseExited();
    m_mouseEnterCounter = 0;
}

void KWRootCell::mouseDoubleClick()
{
    // Members are excluded here as they are in the context menu.
    if (type() == 0)
        editRootCell();
}

// ---- Requests ----

void KWRootCell::onPlayClicked()
{
    // The play icon is not changed here; itemIsPlayingChanged updates it when the item's state
    // changes.
    askHost(&KWRowHost::cellPlayPressed);
}

void KWRootCell::onChangeCurProfileSetting()
{
    askHost(&KWRowHost::cellChangeCurProfilePressed, true);
}

void KWRootCell::onChangeProfileType()
{
    askHost(&KWRowHost::cellChangeProfilePressed, true);
}

void KWRootCell::onSetTag()
{
    askHost(&KWRowHost::cellChangeTagPressed, true);
}

void KWRootCell::showInfoOfRootCell()
{
    askHost(&KWRowHost::onInfoOfCell, true);
}

void KWRootCell::editRootCell()
{
    askHost(&KWRowHost::onEditCell, true);
}

void KWRootCell::onMoveUp()
{
    // Moves and removal go through later, so the host is not asked from inside the button's own
    // clicked signal. The toolbar requests are made directly.
    later(0, [this] { askHost(&KWRowHost::cellMoveUp); });
}

void KWRootCell::onMoveDown()
{
    later(0, [this] { askHost(&KWRowHost::cellMoveDown); });
}

void KWRootCell::onRemoveCell()
{
    later(kRemoveDelayMs, [this] { askHost(&KWRowHost::cellRemove); });
}

void KWRootCell::showRootCellDataInFinder()
{
    // Does nothing when the bound item is not a file node.
    if (const auto *file = ZQNodeAs<KWFileNode>(data()))
        KWPlatformActions::shared().revealInFileManager(file->path());
}

QMenu *KWRootCell::createCellMenu()
{
    // Each call builds a new menu with the row as its parent, so a menu still around is deleted
    // along with the row.
    auto *menu = new QMenu(this);
    menu->addAction(KWCreateMenuItem(tr("Show in File Manager"), menu, [this] { showRootCellDataInFinder(); }));
    menu->addSeparator();
    QAction *edit = KWCreateMenuItem(tr("Edit"), menu, [this] { editRootCell(); });
    // Identifies the Edit action without relying on its translated title.
    edit->setData(kMenuEditTag);
    // A group's member is edited through its group.
    edit->setEnabled(type() == 0);
    menu->addAction(edit);
    menu->addAction(KWCreateMenuItem(tr("Remove"), menu, [this] { onRemoveCell(); }));
    return menu;
}
