/*
 * Shows one title of a disc as a row and writes track choices back to that title's setting.
 * updateCellContent() rebuilds both pop-ups from the title's tracks and gives each entry a tag,
 * and the change handlers read that tag to tell real tracks from commands such as loading a
 * subtitle. Checking the box, editing and the menu entries go to the host table instead of
 * changing the title here. The disc's profile, reached through the title's parent, decides which
 * pop-ups can be used.
 */
#include "CustomerTable/KWDVDTitleCell.h"

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCellSubviews.h"
#include "CustomerTable/KWCheckBox.h"
#include "CustomerTable/KWFrameHelper.h"
#include "CustomerTable/KWRowImages.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWDVDNode.h"
#include "tableView/KWRowHost.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <cstdio>

namespace {

// The three values after this one are compared with profileClassID(), and only when the major
// class is this one.
constexpr int kBackupMajorClass = 1;
constexpr int kStreamDumpBackup = 3;
constexpr int kTitlesBackup = 4;
constexpr int kMkvBackup = 5;

// Vertically centred in the 30-point row.
QRectF centred(double x, double width, double height, double rowHeight = 30)
{
    // An 18 high box in a 30 high row starts at y 6. The pop-ups pass 20 as the row height because
    // they sit in a lower container, so 15 high ones start at 2.5.
    return QRectF(x, (rowHeight - height) / 2, width, height);
}

} // namespace

KWDVDTitleCell::KWDVDTitleCell(QWidget *parent) : KWCellView(parent)
{
    KWRegisterRowImages();
    resize(585, 30);
    const double w = width(), h = height();
    m_backgroundView = new KWCellBackGroundImageView(this);
    KWSetFrame(m_backgroundView, QRectF(0, 2, w, h - 4), kKWViewWidthSizable | kKWViewHeightSizable);

    m_check = new KWCheckBox(this);
    KWSetFrame(m_check, centred(10, 18, 18));
    // Keeps a click on the box from taking the keyboard focus.
    m_check->setFocusPolicy(Qt::NoFocus);
    // clicked is emitted for user input but not for setChecked(), so refills do not come back as
    // choices.
    connect(m_check, &QCheckBox::clicked, this, &KWDVDTitleCell::onCheckTitle);
    m_titleName = KWCreateTitleCellLabel(tr("title 00"), this);
    KWSetFrame(m_titleName, centred(10 + 18 + 1, 60, 16));

    auto *times = new QWidget(this);
    times->resize(190, h);
    KWSetFrame(times, QRectF(95, 0, 190, h));
    m_titleDuration = KWCreateTitleCellLabel(QString(), times);
    // Set before any text, so the trim range written by later refills is read as markup and not
    // guessed from its content.
    m_titleDuration->setTextFormat(Qt::RichText);
    m_titleDuration->setText(QStringLiteral("00:00:00 - 00:00:00"));
    KWSetFrame(m_titleDuration, centred(0, 110, 16));
    m_titleResolution = KWCreateTitleCellLabel(QStringLiteral("000x000(00:0)"), times);
    m_titleResolution->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    KWSetFrame(m_titleResolution, centred(190 - 92, 92, 16));

    auto *tracks = new QWidget(this);
    tracks->resize(300, h);
    // The tracks column begins at 290, 5 past the end of the times column. Inside it the two
    // pop-ups take 120 each and the edit button follows at 240.
    KWSetFrame(tracks, QRectF(95 + 190 + 5, 0, 300, h), kKWViewWidthSizable);
    auto *choosers = new QWidget(tracks);
    choosers->resize(240, 20);
    KWSetFrame(choosers, centred(0, 240, 20), kKWViewWidthSizable);
    // The call fills in m_audioTracks and returns the widget to be placed, so the frame goes to
    // the returned one. The subtitle pop-up works the same way.
    QWidget *audio = KWCreateTitleCellPopUp(&m_audioTracks, QStringLiteral("audio_icon.png"), choosers);
    KWSetFrame(audio, centred(0, 120, 15, 20), kKWViewWidthSizable | kKWViewMaxXMargin);
    QWidget *subtitle = KWCreateTitleCellPopUp(&m_subtitleTracks, QStringLiteral("subtitle_icon.png"), choosers);
    KWSetFrame(subtitle, centred(120, 120, 15, 20), kKWViewWidthSizable | kKWViewMinXMargin);
    m_edit = new KWButton(KWButton::Tracking::Hover, tracks);
    KWSetFrame(m_edit, centred(240, 53, 20), kKWViewMinXMargin);
    m_edit->setCursor(Qt::PointingHandCursor);
    connect(m_edit, &KWButton::clicked, this, &KWDVDTitleCell::onCellEdit);
    // Opening a pop-up selects the row first, so the selection matches the title whose track is
    // being changed.
    connect(m_audioTracks, &KWTrackPopUp::willPopUp, this, [this] { select(); });
    connect(m_subtitleTracks, &KWTrackPopUp::willPopUp, this, [this] { select(); });
    // activated reports only the user's choice, not setCurrentIndex(), so filling the pop-ups does
    // not write to the setting.
    connect(m_audioTracks, &QComboBox::activated, this, &KWDVDTitleCell::onAudioTrackDidChanged);
    connect(m_subtitleTracks, &QComboBox::activated, this, &KWDVDTitleCell::onSubtitleTrackDidChanged);
}

KWDVDTitleCell::~KWDVDTitleCell() = default;

// Rebuilds the whole row from the title and its setting. Without a record or a title node nothing
// is changed.
void KWDVDTitleCell::updateCellContent()
{
    auto *title = ZQNodeAs<KWDVDTitle>(data());
    if (!record() || !title)
        return;
    const std::shared_ptr<KWDVDTitleSetting> setting = title->setting();
    m_titleName->setText(tr("title %1").arg(title->index() + 1));
    m_titleName->adjustSize();
    m_check->setChecked(title->isSelected());

    // A negative length is treated as 0. Without trimming the range runs from 0 to the full
    // length.
    const long long length = qMax(0, title->length());
    long long start = 0, end = length;
    if (setting->trimEnable()) {
        start = setting->trimStartSeconds(length);
        end = setting->trimEndSeconds(length);
    }
    m_titleDuration->setText(KWTrimRangeAttributedString(start, end, length));

    // The video index comes from a setting: a position outside the tracks shows no resolution.
    const int videoIndex = setting->videoIndex();
    if (videoIndex >= 0 && videoIndex < title->videoTracks().size() && title->videoTracks()[videoIndex]) {
        const KWDVDTVideo &video = *title->videoTracks()[videoIndex];
        char text[128];
        // Whole numbers are printed, for example 720x480(16:9), and sizeof keeps the text within
        // the buffer.
        std::snprintf(text, sizeof text, "%.0fx%.0f(%.0f:%.0f)", video.videoResolution().width(),
                      video.videoResolution().height(), video.videoAspect().width(), video.videoAspect().height());
        m_titleResolution->setText(QString::fromLatin1(text));
    } else {
        m_titleResolution->setText(QStringLiteral("000x000(00:0)"));
    }

    m_audioTracks->clear();
    const auto &audios = title->audioTracks();
    for (int i = 0; i < audios.size(); ++i) {
        const KWDVDTAudio &track = *audios[i];
        // The entry's position doubles as its tag. Codec AC3, language English and 6 channels read
        // "AC3 [English] 6ch"; a missing codec or language leaves its place empty.
        m_audioTracks->addTaggedItem(QStringLiteral("%1 [%2] %3ch")
                                         .arg(track.audioCodec().isNull() ? QString() : track.audioCodec(),
                                              track.audioLang().isNull() ? QString() : track.audioLang())
                                         .arg(track.channel()),
                                     i);
    }
    // The lone "No Audio" entry carries a tag that the change handler ignores. An audio index
    // outside the list leaves the pop-up as the filling left it.
    if (audios.isEmpty())
        m_audioTracks->addTaggedItem(tr("No Audio"), kKWTagNoTrack);
    else if (setting->audioIndex() >= 0 && setting->audioIndex() < audios.size())
        m_audioTracks->setCurrentIndex(setting->audioIndex());

    m_subtitleTracks->clear();
    const auto &subtitles = title->subtitleTracks();
    bool discSubtitle = false;
    for (int i = 0; i < subtitles.size(); ++i) {
        m_subtitleTracks->addTaggedItem(tr("Track%1 [%2]").arg(i + 1).arg(subtitles[i]->subtitleName()), i);
        // Looks for at least one track that is not an external subtitle, because only then is the
        // forced entry offered.
        if (!dynamic_cast<const KWDVDTExtSubtitle *>(subtitles[i].get()))
            discSubtitle = true;
    }
    if (!subtitles.isEmpty()) {
        if (discSubtitle) {
            // A separator takes up a position of its own. With two disc tracks the list is 0 and 1
            // for tracks, 2 separator, 3 forced, 4 load, 5 disabled, so command entries have to be
            // found by tag and not by a fixed position.
            m_subtitleTracks->insertSeparator(m_subtitleTracks->count());
            m_subtitleTracks->addTaggedItem(tr("Forced Subtitle"), kKWTagForcedSubtitle);
        }
        m_subtitleTracks->addTaggedItem(tr("Load Subtitle..."), kKWTagLoadSubtitle);
        m_subtitleTracks->addTaggedItem(tr("Disabled Subtitle"), kKWTagDisabledSubtitle);
    } else {
        m_subtitleTracks->addTaggedItem(tr("No Subtitle"), kKWTagNoTrack);
        m_subtitleTracks->addTaggedItem(tr("Load Subtitle..."), kKWTagLoadSubtitle);
    }
    const int subtitle = setting->subtitleIndex();
    // A negative index means no particular track, and the forced flag then tells forced from
    // disabled. From 0 up, index and position agree because tracks are added first. An index past
    // the end leaves shown at -1 and the pop-up untouched.
    int shown = -1;
    if (subtitle < 0)
        shown = m_subtitleTracks->indexOfTag(setting->forceSubOnly() ? kKWTagForcedSubtitle : kKWTagDisabledSubtitle);
    else if (subtitle < subtitles.size())
        shown = subtitle;
    if (shown >= 0)
        m_subtitleTracks->setCurrentIndex(shown);

    // Any one departure counts: a volume of 80, or a subtitle switched on, is enough for the
    // active look even with no trim or crop.
    m_editActive = setting->volume() != 100 || setting->subtitleEnable() || setting->trimEnable() || setting->cropEnable();
    const QString look = m_editActive ? QStringLiteral("active") : QStringLiteral("inactive");
    m_edit->setNormalImage(KWRowImage(QStringLiteral("title_celll_edit_%1_nor.png").arg(look)));
    m_edit->setHighlightImage(KWRowImage(QStringLiteral("title_celll_edit_%1_on.png").arg(look)));
    m_edit->setAlternateImage(KWRowImage(QStringLiteral("title_celll_edit_%1_down.png").arg(look)));

    // Both are enabled first, since a refill under another profile must lift what an earlier one
    // disabled.
    m_audioTracks->setEnabled(true);
    m_subtitleTracks->setEnabled(true);
    const auto dvd = ZQNodeAs<KWDVDNode>(title->parent());
    const std::shared_ptr<KWProfile> profile = dvd ? dvd->profile() : nullptr;
    if (profile && profile->majorClassID() == kBackupMajorClass) {
        const int number = profile->profileClassID();
        // Within the backup class, numbers 3 and 5 lock both pop-ups and 4 locks only the
        // subtitles; other numbers leave both usable.
        if (number == kStreamDumpBackup || number == kMkvBackup) {
            m_audioTracks->setEnabled(false);
            m_subtitleTracks->setEnabled(false);
        } else if (number == kTitlesBackup) {
            m_subtitleTracks->setEnabled(false);
        }
    }
    // Comes last because the background depends on whether the title now shown is a main title.
    refreshLook();
}

// Selection wins over the main title look, so a selected main title gets the same background as
// any other selected row. The name is remembered to avoid setting the same image again; it starts
// empty, so the first call always sets one.
void KWDVDTitleCell::refreshLook()
{
    KWCellView::refreshLook();
    const auto *title = ZQNodeAs<KWDVDTitle>(data());
    QString name = QStringLiteral("title_cell_background_nor.png");
    if (state() == 2)
        name = QStringLiteral("title_cell_background_on.png");
    else if (title && title->isMainTitle())
        name = QStringLiteral("title_cell_sp_background.png");
    if (name == m_backgroundName)
        return;
    m_backgroundName = name;
    m_backgroundView->setImage(KWRowImage(name));
}

// Follows changes made elsewhere. Since setChecked() does not emit clicked, the host is not called
// back.
void KWDVDTitleCell::itemIsSelectedChanged()
{
    if (const auto *title = ZQNodeAs<KWDVDTitle>(data()))
        m_check->setChecked(title->isSelected());
}

void KWDVDTitleCell::onAudioTrackDidChanged(int index)
{
    auto *title = ZQNodeAs<KWDVDTitle>(data());
    // Choosing the "No Audio" entry must not write a track number to the setting.
    if (!title || m_audioTracks->tagAt(index) == kKWTagNoTrack)
        return;
    if (index >= 0 && index < title->audioTracks().size() && title->audioTracks()[index])
        title->setting()->setAudioIndex(title->audioTracks()[index]->index());
}

// Index, enable flag and forced flag are kept in step here, because updateCellContent() works out
// the shown entry from the index and the forced flag.
void KWDVDTitleCell::onSubtitleTrackDidChanged(int index)
{
    auto *title = ZQNodeAs<KWDVDTitle>(data());
    if (!title)
        return;
    const std::shared_ptr<KWDVDTitleSetting> setting = title->setting();
    switch (m_subtitleTracks->tagAt(index)) {
    case kKWTagNoTrack:
        return;
    // Disabled and forced both store -1 as the index; they differ in the two flags, so both flags
    // have to be written.
    case kKWTagDisabledSubtitle:
        setting->setSubtitleIndex(-1);
        setting->setSubtitleEnable(false);
        setting->setForceSubOnly(false);
        return;
    case kKWTagForcedSubtitle:
        setting->setForceSubOnly(true);
        setting->setSubtitleIndex(-1);
        setting->setSubtitleEnable(true);
        return;
    // The track index and the enable flag keep their values here, and only the forced flag is
    // dropped before the host takes over.
    case kKWTagLoadSubtitle:
        // The external subtitle is loaded in the editor.
        setting->setForceSubOnly(false);
        if (hostTable())
            hostTable()->cellEditLoadExtSubtitle(this);
        return;
    // Real tracks are tagged with their position, and since they come first in the list, index is
    // also the track's place. The range check covers a list that no longer matches the title.
    default:
        if (index < 0 || index >= title->subtitleTracks().size())
            return;
        setting->setForceSubOnly(false);
        setting->setSubtitleIndex(index);
        setting->setSubtitleEnable(true);
    }
}

void KWDVDTitleCell::clickSelect(Qt::KeyboardModifiers)
{
    // Title rows never append by click.
    select();
}

// Does the same as the edit button.
void KWDVDTitleCell::mouseDoubleClick()
{
    onCellEdit();
}

void KWDVDTitleCell::onCellEdit()
{
    askHost(&KWRowHost::cellEdit, true);
}

// The new check state is not written to the title here; the host is told and takes it from there.
// Without a host or a record the click goes no further, and the row is not selected either.
void KWDVDTitleCell::onCheckTitle()
{
    if (!hostTable() || !record())
        return;
    hostTable()->cellCheckStateChanged(this);
    select();
}

QMenu *KWDVDTitleCell::createCellMenu()
{
    auto *menu = new QMenu(this);
    // Makes one menu action per host method. The inner function copies this and call, so it stays
    // usable after request itself is gone.
    const auto request = [this](void (KWRowHost::*call)(KWCellView *)) { return [this, call] { askHost(call); }; };
    menu->addAction(KWCreateMenuItem(tr("Audio Volume"), menu, request(&KWRowHost::cellEditChangeVolume)));
    menu->addAction(KWCreateMenuItem(tr("Subtitle"), menu, request(&KWRowHost::cellEditLoadExtSubtitle)));
    menu->addAction(KWCreateMenuItem(tr("Trim"), menu, request(&KWRowHost::cellEditTrim)));
    // Qt reads a single ampersand in menu text as a shortcut mark, so the doubled one is shown as
    // one.
    menu->addAction(KWCreateMenuItem(tr("Crop && Expand"), menu, request(&KWRowHost::cellEditCropExpand)));
    menu->addSeparator();
    // Goes to the host directly with this row as the argument, then selects the row, as
    // onCheckTitle() does.
    menu->addAction(KWCreateMenuItem(tr("Deselect All"), menu, [this] {
        if (!hostTable() || !record())
            return;
        hostTable()->cellDeselectAll(this);
        select();
    }));
    return menu;
}
