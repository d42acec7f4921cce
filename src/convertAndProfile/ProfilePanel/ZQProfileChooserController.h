#pragma once
// The profile chooser sheet. The left column lists the major categories of the current profile
// type under group headers; a category either slides the column over to its sub-categories (with
// the navigation bar's back button to return) or fills the preview list on the right with its
// profiles. The row under the first group header shows the recently used profiles. Done hands the
// selected profile to the done action and the delegate, Cancel closes the sheet, Apply to All posts
// the selected profile for every item and keeps the sheet open.
//
// The sheet is a window-modal QDialog opened with open() on the window given (the main window, or
// the profile settings sheet when opened from there). While Cancel is hidden (the chooser that
// follows a load), the sheet ends only with Done: Escape and the window's close button are
// ignored. Any end other than Done clears the done action, so an armed action never outlives the
// choice it was set up for.
//
// GUI thread only.

#include "convertAndProfile/ZQProfileParser.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

class KWMajorTableViewController;
class KWProfile;
class KWProfilePreviewTableViewController;
class KWSecondaryTableViewController;
class QDialog;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QWidget;
class ZQAction;
class ZQNavigationBar;
class ZQProfileDelegate;

class ZQProfileChooserController : public QObject {
    Q_OBJECT
public:
    // Width of one list of the left column; the column slides by it.
    static constexpr int kLeftColumnWidth = 300;
    // The sheet's slide and the navigation bar's push and pop, before the animation time scale.
    static constexpr int kSlideMilliseconds = 250;

    // parentWidget: the window the panel belongs to until it is shown on another one (may be null).
    explicit ZQProfileChooserController(QWidget *parentWidget = nullptr);
    ~ZQProfileChooserController() override;

    // ---- Set-up by the owner ----
    // 1 DVD profiles, 2 video profiles (1 after construction). A change rebuilds the major list
    // and selects the default row (resetDefault); the same type again does nothing.
    void setProfileType(int type);
    int profileType() const { return m_profileType; }
    void setDelegate(ZQProfileDelegate *delegate) { m_delegate = delegate; }
    ZQProfileDelegate *delegate() const { return m_delegate; }
    // Performed after Done with the chosen profile as its object (std::shared_ptr<KWProfile>);
    // null clears it.
    void setDoneAction(std::shared_ptr<ZQAction> action);
    std::shared_ptr<ZQAction> doneAction() const { return m_doneAction; }
    // Hides or shows Cancel and Apply to All together and moves Done to the right end.
    void setCancelButtonHidden(bool hidden);
    bool isCancelButtonHidden() const { return m_cancelHidden; }

    // ---- Presenting ----
    // Prepares the lists and opens the panel as a sheet on window (an application-modal dialog
    // without one). The owner calls resetDefault() after it to pick the starting row.
    void showProfileChooseListAtWindow(QWidget *window);
    bool isSheetOpen() const;
    // Returns the left column to the major list; selects the recent row (row 1) when the type has
    // recent profiles, else row 2; re-shows the recent list when row 1 is already selected.
    void resetDefault();
    // As resetDefault() but always the recent row.
    void resetSelectRecent();
    void resetSelectLastTime() { resetDefault(); }

    // ---- Actions (the buttons and the navigation bar) ----
    void doneClick();
    void cancelClick();
    void makeApply2AllClick();
    void back2MajorCategory();
    void animationIsEnd();

    // ---- State ----
    void updatePanelFootbarMessage();
    void checkDetailTableIsSelected();
    void clearDetailTable();
    void showRecentProfile();
    // The profile selected in the preview list; null when none.
    std::shared_ptr<KWProfile> selectedProfile() const;
    // False while the left column slides (major-list selections are ignored then).
    bool isPushedEnd() const { return m_isPushedEnd; }
    // True while the secondary list is the one shown (or sliding in).
    bool isShowingSecondaryList() const { return m_slidOver; }

    // ---- Parts, for the owner's layout and for tests ----
    QDialog *choosePanel() const;
    QPushButton *doneButton() const { return m_doneButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *apply2AllButton() const { return m_apply2AllButton; }
    QLabel *footbarMessage() const { return m_footbarMsg; }
    QWidget *leftContainerView() const { return m_leftContainerView; }
    ZQNavigationBar *navigationBar() const { return m_navigationBar; }
    ZQNavigationBar *detailNavigationBar() const { return m_detailNavigationBar; }
    KWMajorTableViewController *majorTableController() const { return m_majorTableController; }
    KWSecondaryTableViewController *secondaryTableController() const { return m_secondaryTableController; }
    KWProfilePreviewTableViewController *detaileProfileTableController() const { return m_detaileProfileTableController; }

Q_SIGNALS:
    // The sheet closed; done is true when it ended with Done (emitted before the done action and
    // the delegate are told).
    void sheetDidEnd(bool done);

private:
    void buildPanel();
    void onProfileChooseDidEnter();
    void onProfileChooseDidExit();
    void chooseSheetDidEnd(bool done);
    void onMajorTableViewSelectionDidChange();
    void onSecondTableViewSelectionDidChange();
    void onThirdTableViewSelectionDidChange();
    void showProfilesOfCategory(int categoryIndexInList, bool fromMajor);
    void slideLeftColumn(bool toSecondary, bool animated);
    void returnToMajorListImmediately();
    void placeBottomButtons();
    bool rejectAllowed() const { return !m_cancelHidden; }

    int m_profileType = 0;
    ZQProfileDelegate *m_delegate = nullptr;
    std::shared_ptr<ZQAction> m_doneAction;
    bool m_cancelHidden = false;
    bool m_isPushedEnd = true;
    bool m_slidOver = false;
    bool m_endedWithDone = false;

    QPointer<QDialog> m_choosePanel;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_doneButton = nullptr;
    QPushButton *m_apply2AllButton = nullptr;
    QWidget *m_leftBox = nullptr;
    QWidget *m_leftContainerView = nullptr;
    ZQNavigationBar *m_navigationBar = nullptr;
    ZQNavigationBar *m_detailNavigationBar = nullptr;
    QLabel *m_footbarMsg = nullptr;
    QPointer<QPropertyAnimation> m_slideAnimation;
    KWMajorTableViewController *m_majorTableController = nullptr;
    KWSecondaryTableViewController *m_secondaryTableController = nullptr;
    KWProfilePreviewTableViewController *m_detaileProfileTableController = nullptr;

    friend class ZQProfileChooserPanel;
};
