/*
 * Builds the sheet once and then drives it by selection changes: a row chosen on the left fills
 * either the secondary list or the preview list, and the preview list's selection is the one
 * profile that Done and Apply to All work with. The Done button and the foot message are derived
 * again from the lists after changes rather than kept as separate state. m_isPushedEnd is the gate
 * for major-list selections: it closes when one is handled and must be opened again on each way
 * out. Closing the sheet first returns the left column to its start, then the chosen profile is
 * handed on.
 */
#include "convertAndProfile/ProfilePanel/ZQProfileChooserController.h"

#include "Utilities/KWLog.h"
#include "Utilities/ZQAction.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ProfilePanel/KWMajorTableViewController.h"
#include "convertAndProfile/ProfilePanel/KWProfilePreviewTableViewController.h"
#include "convertAndProfile/ProfilePanel/KWSecondaryTableViewController.h"
#include "convertAndProfile/ProfilePanel/ZQDetailProfileScrollView.h"
#include "convertAndProfile/ProfilePanel/ZQGroupRowTableView.h"
#include "convertAndProfile/ProfilePanel/ZQNavigationBar.h"
#include "convertAndProfile/ProfilePanel/ZQProfileDelegate.h"
#include "convertAndProfile/ZQProfileCategoryItem.h"
#include "mainwindow/KWAnimation.h"
#include "mainwindow/ZQNotificationNames.h"
#include "platform/KWNotificationCenter.h"

#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

constexpr int kPanelWidth = 800;
constexpr int kPanelHeight = 500;
constexpr int kMargin = 10;
constexpr int kBarHeight = 30;
constexpr int kListHeight = 400;
// The lists end at 10 + 30 + 400 = 440, so the button row from 455 to 485 leaves 15 points above
// and below it in the 500 point panel.
constexpr int kButtonY = 455;
constexpr int kButtonHeight = 30;

} // namespace

// The sheet's window. While Cancel is hidden the sheet ends only with Done: Escape and the
// window's close button (both reject the dialog) do nothing.
class ZQProfileChooserPanel : public QDialog {
public:
    ZQProfileChooserPanel(ZQProfileChooserController *controller, QWidget *parent)
        : QDialog(parent), m_controller(controller)
    {
    }
    void reject() override
    {
        // The check covers endings that go through reject(). Code that calls done() directly, as
        // the Done and Cancel handlers do, is not held back by it.
        if (m_controller && !m_controller->rejectAllowed())
            return;
        QDialog::reject();
    }

private:
    // The panel belongs to a window and not to the controller, so the pointer is guarded; with the
    // controller gone the dialog can be rejected normally.
    QPointer<ZQProfileChooserController> m_controller;
};

ZQProfileChooserController::ZQProfileChooserController(QWidget *parentWidget)
    : QObject(parentWidget)
{
    buildPanel();
    // m_profileType starts at 0, so this first call gets past the "same type" test and fills the
    // lists. It has to follow buildPanel(), which creates the list controllers and bars it uses.
    setProfileType(kZQProfileTypeDVD);
}

ZQProfileChooserController::~ZQProfileChooserController()
{
    // The slide moves a widget inside the panel, so it is stopped before the panel is deleted.
    if (m_slideAnimation)
        m_slideAnimation->stop();
    // The panel's parent window may have deleted it already; the guarded pointer is then null and
    // the delete does nothing.
    delete m_choosePanel.data();
}

QDialog *ZQProfileChooserController::choosePanel() const
{
    return m_choosePanel;
}

void ZQProfileChooserController::buildPanel()
{
    auto *panel = new ZQProfileChooserPanel(this, qobject_cast<QWidget *>(parent()));
    panel->setWindowFlags(panel->windowFlags() | Qt::Sheet);
    panel->setObjectName(QStringLiteral("profileChooserPanel"));
    panel->setWindowTitle(tr("Choose Output Profile"));
    panel->setFixedSize(kPanelWidth, kPanelHeight);
    m_choosePanel = panel;

    // Left column: the navigation bar over a box that shows one of the two lists.
    m_navigationBar = new ZQNavigationBar(panel);
    m_navigationBar->setObjectName(QStringLiteral("navigationBar"));
    m_navigationBar->setGeometry(kMargin, kMargin, kLeftColumnWidth, kBarHeight);
    auto *leftBox = new QFrame(panel);
    leftBox->setObjectName(QStringLiteral("leftBox"));
    leftBox->setGeometry(kMargin, kMargin + kBarHeight, kLeftColumnWidth, kListHeight);
    m_leftBox = leftBox;
    m_leftContainerView = new QWidget(leftBox);
    m_leftContainerView->setObjectName(QStringLiteral("leftContainerView"));
    // The container is twice as wide as the box around it, which clips it to one list. At x = 0
    // the major list shows, at x = -300 the secondary list placed at 300.
    m_leftContainerView->setGeometry(0, 0, 2 * kLeftColumnWidth, kListHeight);
    m_majorTableController = new KWMajorTableViewController(m_leftContainerView, this);
    m_majorTableController->tableView()->setGeometry(0, 0, kLeftColumnWidth, kListHeight);
    m_secondaryTableController = new KWSecondaryTableViewController(m_leftContainerView, this);
    m_secondaryTableController->tableView()->setGeometry(kLeftColumnWidth, 0, kLeftColumnWidth, kListHeight);

    // Right side: the title bar over the preview list.
    const int rightX = 2 * kMargin + kLeftColumnWidth;
    // With a margin of 10 and a left column of 300, rightX is 320 and 470 points are left for the
    // preview.
    const int rightWidth = kPanelWidth - rightX - kMargin;
    m_detailNavigationBar = new ZQNavigationBar(panel);
    m_detailNavigationBar->setObjectName(QStringLiteral("detailNavigationBar"));
    m_detailNavigationBar->setGeometry(rightX, kMargin, rightWidth, kBarHeight);
    m_detailNavigationBar->setCurrentTitle(QString());
    m_detaileProfileTableController = new KWProfilePreviewTableViewController(panel, this);
    m_detaileProfileTableController->tableView()->setGeometry(rightX, kMargin + kBarHeight, rightWidth, kListHeight);

    m_footbarMsg = new QLabel(panel);
    m_footbarMsg->setObjectName(QStringLiteral("footbarMessage"));
    m_footbarMsg->setGeometry(kMargin, kButtonY, 400, kButtonHeight);

    m_cancelButton = new QPushButton(tr("Cancel"), panel);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_apply2AllButton = new QPushButton(tr("Apply to All"), panel);
    m_apply2AllButton->setObjectName(QStringLiteral("apply2AllButton"));
    m_doneButton = new QPushButton(tr("Done"), panel);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    for (QPushButton *button : {m_cancelButton, m_apply2AllButton, m_doneButton}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
        // then take the Enter key. Turning it off leaves Enter to Done, which is made the default
        // when the sheet is shown.
        button->setAutoDefault(false);
        button->resize(std::max(button->sizeHint().width(), 90), kButtonHeight);
    }
    placeBottomButtons();

    connect(m_doneButton, &QPushButton::clicked, this, &ZQProfileChooserController::doneClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &ZQProfileChooserController::cancelClick);
    connect(m_apply2AllButton, &QPushButton::clicked, this, &ZQProfileChooserController::makeApply2AllClick);
    connect(m_navigationBar, &ZQNavigationBar::backPressed, this, &ZQProfileChooserController::back2MajorCategory);
    connect(m_navigationBar, &ZQNavigationBar::animationDidEnd, this, &ZQProfileChooserController::animationIsEnd);
    connect(m_majorTableController, &KWMajorTableViewController::selectionDidChange, this,
            &ZQProfileChooserController::onMajorTableViewSelectionDidChange);
    connect(m_secondaryTableController, &KWSecondaryTableViewController::selectionDidChange, this,
            &ZQProfileChooserController::onSecondTableViewSelectionDidChange);
    connect(m_detaileProfileTableController, &KWProfilePreviewTableViewController::selectionDidChange, this,
            &ZQProfileChooserController::onThirdTableViewSelectionDidChange);
    // finished is emitted for an accepted and a rejected dialog alike, so the clean-up in
    // chooseSheetDidEnd() has one entry point whichever button or key ended the sheet.
    connect(panel, &QDialog::finished, this, [this](int result) { chooseSheetDidEnd(result == QDialog::Accepted); });
}

void ZQProfileChooserController::placeBottomButtons()
{
    const int width = kPanelWidth;
    // Apply to All at the right end; Done left of it, or at the right end when it is hidden;
    // Cancel left of Done.
    m_apply2AllButton->move(width - m_apply2AllButton->width() - kMargin, kButtonY);
    // With three buttons 90 wide, Apply to All is at 700, Done at 600 and Cancel at 502. With the
    // other two hidden, Done moves to 690 and ends 20 points before the panel's edge.
    const int applyWidth = m_cancelHidden ? 0 : m_apply2AllButton->width();
    m_doneButton->move(width - m_doneButton->width() - applyWidth - 20, kButtonY);
    m_cancelButton->move(m_doneButton->x() - m_cancelButton->width() - 8, kButtonY);
}

// ---- Set-up ----

void ZQProfileChooserController::setProfileType(int type)
{
    if (type == m_profileType)
        return;
    // The major list is rebuilt and the new type stored before resetDefault(), which picks a row
    // in that list and asks for the recent profiles of the stored type.
    m_majorTableController->setMedioType(type);
    m_profileType = type;
    resetDefault();
}

void ZQProfileChooserController::setDoneAction(std::shared_ptr<ZQAction> action)
{
    m_doneAction = std::move(action);
}

void ZQProfileChooserController::setCancelButtonHidden(bool hidden)
{
    m_cancelHidden = hidden;
    m_cancelButton->setHidden(hidden);
    m_apply2AllButton->setHidden(hidden);
    placeBottomButtons();
}

// ---- Presenting ----

void ZQProfileChooserController::showProfileChooseListAtWindow(QWidget *window)
{
    onProfileChooseDidEnter();
    updatePanelFootbarMessage();
    m_endedWithDone = false;
    // Giving a widget a new parent without flags would turn it into a child inside that window.
    // Passing the old flags along keeps it a separate sheet.
    if (window && m_choosePanel->parentWidget() != window)
        m_choosePanel->setParent(window, m_choosePanel->windowFlags() | Qt::Sheet);
    m_choosePanel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_choosePanel->open();
}

bool ZQProfileChooserController::isSheetOpen() const
{
    return m_choosePanel && m_choosePanel->isVisible();
}

void ZQProfileChooserController::onProfileChooseDidEnter()
{
    m_doneButton->setDefault(true);
    m_majorTableController->setMedioType(m_profileType);
    m_doneButton->setEnabled(false);
    // The button's final state comes from here: a profile still selected in the preview list from
    // an earlier showing enables Done again at once.
    checkDetailTableIsSelected();
}

void ZQProfileChooserController::chooseSheetDidEnd(bool done)
{
    // Any end other than Done forgets the action it was opened with.
    if (!done)
        m_doneAction.reset();
    // The column is put back before the row is deselected, so that the gate is open and the major
    // list's handler, if it runs, sees row -1 and leaves the preview alone. doneClick() relies on
    // that, since it reads the selected profile after the sheet has ended.
    returnToMajorListImmediately();
    m_majorTableController->selectRow(-1);
    Q_EMIT sheetDidEnd(done);
}

void ZQProfileChooserController::returnToMajorListImmediately()
{
    // A slide left running would go on moving the container after the move to (0, 0) below.
    if (m_slideAnimation)
        m_slideAnimation->stop();
    m_navigationBar->resetWithoutAnimation();
    m_leftContainerView->move(0, 0);
    m_slidOver = false;
    // Opened here directly, because a push that is cut short must not leave later major-list
    // selections ignored.
    m_isPushedEnd = true;
}

void ZQProfileChooserController::resetDefault()
{
    returnToMajorListImmediately();
    const int selected = m_majorTableController->selectedRow();
    // The recent row is shown again even when it is already selected, because the stored recent
    // profiles may have changed since.
    if (selected == KWMajorTableViewController::kRecentRow) {
        showRecentProfile();
    } else {
        const bool hasRecent = !KWProfileManager::profileManager()->recentUseProfiles(m_profileType).isEmpty();
        // Without recent profiles the row after the recent row is the candidate. It can turn out
        // to be a group header, for which the preview is emptied instead.
        const int row = hasRecent ? KWMajorTableViewController::kRecentRow : KWMajorTableViewController::kRecentRow + 1;
        if (m_majorTableController->isHeaderRow(row)) {
            // Nothing to show under a header.
            m_majorTableController->selectRow(-1);
            clearDetailTable();
            m_detailNavigationBar->setCurrentTitle(QString());
        } else if (m_majorTableController->selectedRow() == row) {
            // Selecting the selected row again changes nothing: run its handling directly.
            onMajorTableViewSelectionDidChange();
        } else {
            m_majorTableController->selectRow(row);
        }
    }
    m_secondaryTableController->setDataSource({});
    m_majorTableController->tableView()->setFocus();
    updatePanelFootbarMessage();
}

// Unlike resetDefault(), this does not ask whether there are recent profiles, so the preview can
// end up empty.
void ZQProfileChooserController::resetSelectRecent()
{
    returnToMajorListImmediately();
    if (m_majorTableController->selectedRow() == KWMajorTableViewController::kRecentRow)
        showRecentProfile();
    else
        m_majorTableController->selectRow(KWMajorTableViewController::kRecentRow);
    m_secondaryTableController->setDataSource({});
    m_majorTableController->tableView()->setFocus();
}

// ---- Actions ----

void ZQProfileChooserController::doneClick()
{
    // Without a selected profile the sheet stays open and nothing is handed on.
    const std::shared_ptr<KWProfile> profile = selectedProfile();
    if (!profile)
        return;
    KWLog("-->profile:%@", m_footbarMsg->text());
    m_endedWithDone = true;
    // done() emits finished before it returns, so chooseSheetDidEnd() and the sheetDidEnd signal
    // have run by the next line. The done action survives that because the result is Accepted.
    m_choosePanel->done(QDialog::Accepted);
    onProfileChooseDidExit();
}

void ZQProfileChooserController::onProfileChooseDidExit()
{
    // The profile chosen before the sheet ended (ending it leaves the preview list alone).
    const std::shared_ptr<KWProfile> profile = selectedProfile();
    if (!profile)
        return;
    // The local copy keeps the action alive while it runs, even if what it calls sets another done
    // action or clears this one.
    if (const std::shared_ptr<ZQAction> action = m_doneAction)
        action->exeWithObject(profile);
    if (m_delegate)
        m_delegate->medioProfileDidChooseAndExit(profile);
}

void ZQProfileChooserController::cancelClick()
{
    // Calling done() and not reject() skips the panel's test for a hidden Cancel button.
    m_choosePanel->done(QDialog::Rejected);
}

void ZQProfileChooserController::makeApply2AllClick()
{
    const std::shared_ptr<KWProfile> profile = selectedProfile();
    if (!profile)
        return;
    KWNotificationCenter::defaultCenter().post(kKWNotificationApplytoAllProfileSetting, profile);
}

void ZQProfileChooserController::back2MajorCategory()
{
    // Deselecting first makes it possible to open the same category again, as selecting a row that
    // is already selected changes nothing.
    m_majorTableController->selectRow(-1);
    slideLeftColumn(false, true);
    m_secondaryTableController->setDataSource({});
    // Back changes the category column only: the profiles shown, and the one chosen among them,
    // stay until another category is opened, so Done still hands it on.
    checkDetailTableIsSelected();
    updatePanelFootbarMessage();
}

void ZQProfileChooserController::animationIsEnd()
{
    // Connected to the left navigation bar's end of animation, not to the slide's own end. The
    // gate therefore follows the title animation.
    m_isPushedEnd = true;
}

void ZQProfileChooserController::slideLeftColumn(bool toSecondary, bool animated)
{
    // Set before the movement starts, so isShowingSecondaryList() tells where the column is
    // heading.
    m_slidOver = toSecondary;
    if (m_slideAnimation)
        m_slideAnimation->stop();
    const QPoint end(toSecondary ? -kLeftColumnWidth : 0, 0);
    const int duration = animated ? KWScaledAnimationDuration(kSlideMilliseconds) : 0;
    // A scaled duration of zero moves the column at once, with no animation object created.
    if (duration <= 0) {
        m_leftContainerView->move(end);
        return;
    }
    auto *animation = new QPropertyAnimation(m_leftContainerView, "pos", this);
    animation->setDuration(duration);
    // No start value is set, so the slide begins at the container's current position. Turning
    // round halfway, say at x = -150, continues from there without a jump.
    animation->setEndValue(end);
    m_slideAnimation = animation;
    // The animation deletes itself when it stops, which is why m_slideAnimation is a guarded
    // pointer.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Selections ----

void ZQProfileChooserController::onMajorTableViewSelectionDidChange()
{
    updatePanelFootbarMessage();
    if (!m_isPushedEnd)
        return;   // the column is sliding
    // Closed while this selection is handled, so a nested or later major-list change returns
    // above. An exit that does not start a push has to open it again, or the list would stop
    // responding.
    m_isPushedEnd = false;

    const int row = m_majorTableController->selectedRow();
    if (row < 0) {
        m_isPushedEnd = true;
        return;
    }
    if (row == KWMajorTableViewController::kRecentRow) {
        m_isPushedEnd = true;
        showRecentProfile();
        updatePanelFootbarMessage();
        return;
    }
    const std::shared_ptr<ZQProfileCategoryItem> item = m_majorTableController->itemAtIndex(row);
    if (!item) {
        m_isPushedEnd = true;
        return;
    }
    // A category made of further categories opens the secondary list and empties the preview;
    // another kind shows its profiles at once without a slide.
    if (item->memberType() == kZQContentMemberCategories) {
        m_secondaryTableController->setDataSource(
            KWProfileManager::profileManager()->secondaryProfileCategoriesOfMajorOfType(*item, m_profileType));
        m_detailNavigationBar->setCurrentTitle(QString());
        slideLeftColumn(true, true);
        clearDetailTable();
        m_secondaryTableController->tableView()->setFocus();
        updatePanelFootbarMessage();
        // The navigation bar's end sets isPushedEnd again (at once without animation).
        m_navigationBar->pushWithTitle(item->title());
        return;
    }
    m_isPushedEnd = true;
    showProfilesOfCategory(row, true);
    updatePanelFootbarMessage();
}

void ZQProfileChooserController::onSecondTableViewSelectionDidChange()
{
    const int row = m_secondaryTableController->selectedRow();
    // A cleared selection, as when the list is emptied, leaves the preview as it is.
    if (row < 0)
        return;
    showProfilesOfCategory(row, false);
    updatePanelFootbarMessage();
}

void ZQProfileChooserController::showProfilesOfCategory(int row, bool fromMajor)
{
    const std::shared_ptr<ZQProfileCategoryItem> item =
        fromMajor ? m_majorTableController->itemAtIndex(row) : m_secondaryTableController->itemAtIndex(row);
    if (!item)
        return;
    m_detailNavigationBar->setCurrentTitle(item->title());
    // The title is already set at this point, so a category without content shows its name over an
    // empty list.
    if (item->content().isEmpty()) {
        clearDetailTable();
        return;
    }
    m_detaileProfileTableController->setDataSource(
        KWProfileManager::profileManager()->profilesOfSecondaryOfType(*item, m_profileType));
    m_detaileProfileTableController->reloadData();
    const int index = item->defualtIndex();
    // The preselected index comes from the category and is checked against the loaded list: with 5
    // profiles, 4 is the last one accepted, while 5 and -1 leave the choice to the user.
    if (index < 0 || index >= m_detaileProfileTableController->dataSource().size()) {
        KWLog("profile chooser: category %@ preselects profile %d of %d; none selected", item->ID(), index,
              int(m_detaileProfileTableController->dataSource().size()));
        return;
    }
    m_detaileProfileTableController->tableView()->selectCellAtIndex(index);
}

void ZQProfileChooserController::onThirdTableViewSelectionDidChange()
{
    checkDetailTableIsSelected();
    updatePanelFootbarMessage();
}

// ---- State ----

void ZQProfileChooserController::updatePanelFootbarMessage()
{
    // The most specific list is asked first: preview, then secondary, then major. The tests are
    // for null and not for empty, so a list that returns an empty but non-null text ends the
    // search and blanks the message.
    QString message = m_detaileProfileTableController->notificationMessage();
    if (message.isNull())
        message = m_secondaryTableController->notificationMessage();
    if (message.isNull())
        message = m_majorTableController->notificationMessage();
    if (message.isNull())
        message = tr("No Profile Selected");
    m_footbarMsg->setText(message);
}

void ZQProfileChooserController::checkDetailTableIsSelected()
{
    // Done is enabled exactly when doneClick() would find a profile, since both ask
    // selectedProfile().
    m_doneButton->setEnabled(selectedProfile() != nullptr);
}

void ZQProfileChooserController::clearDetailTable()
{
    m_detaileProfileTableController->setDataSource({});
    m_detaileProfileTableController->reloadData();
}

void ZQProfileChooserController::showRecentProfile()
{
    // Copies: a quality step set in the list must not change the stored recent entries.
    KWProfilePreviewTableViewController::ProfileList recent;
    for (const auto &profile : KWProfileManager::profileManager()->recentUseProfiles(m_profileType)) {
        // Null entries are skipped, so positions in the preview can differ from those in the
        // stored recent list.
        if (profile)
            recent.append(profile->copy());
    }
    m_detaileProfileTableController->setDataSource(recent);
    m_detailNavigationBar->setCurrentTitle(tr("Recently Used Profile"));
    m_detaileProfileTableController->reloadData();
    // The first entry is selected after the reload, so that the index refers to the new rows.
    m_detaileProfileTableController->tableView()->selectCellAtIndex(0);
}

std::shared_ptr<KWProfile> ZQProfileChooserController::selectedProfile() const
{
    // The selection is read from the preview list at each call and not cached here, so a caller
    // sees the state at that moment.
    return m_detaileProfileTableController->selectedProfile();
}
