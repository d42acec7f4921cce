#pragma once
// Fills the chooser's preview list with profiles: one row per profile (the music row for audio-only
// profiles, class 13; the DVD row for DVD backups, class 1; the standard row otherwise) with its
// title, description, summary, recommendation and quality phase. A row's slider gives its profile
// that phase (and the phase's bitrate). The profiles are the list's own: fresh catalogue objects
// or recent entries handed in by the chooser.

#include "convertAndProfile/ProfilePanel/ZQProfileViewDelegate.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class KWProfile;
class QWidget;
#include "convertAndProfile/ProfilePanel/ZQDetailProfileScrollView.h"

class KWProfilePreviewTableViewController : public QObject, public ZQProfileViewDelegate {
    Q_OBJECT
public:
    using ProfileList = QList<std::shared_ptr<KWProfile>>;

    explicit KWProfilePreviewTableViewController(QWidget *viewParent, QObject *parent = nullptr);
    ~KWProfilePreviewTableViewController() override;

    ZQDetailProfileScrollView *tableView() const { return m_detailCategoryTable; }
    const ProfileList &dataSource() const { return m_dataSource; }
    void setDataSource(const ProfileList &profiles) { m_dataSource = profiles; }
    // The profile of the selected row; null when none is selected.
    std::shared_ptr<KWProfile> selectedProfile() const;
    // Reloads the list, then tells that the selection changed (it is gone).
    void reloadData();
    // "%1 Profile Selected" with the selected profile's title; null when none is selected.
    QString notificationMessage() const;

    // ZQProfileViewDelegate
    int profilesCounts() override;
    ZQProfilePreviewCell *dataCellForIndex(int index) override;
    void dataCellSelectedAtIndex(int index) override;

    static ZQProfilePreviewCell *cellWithProfile(const KWProfile &profile);
    void qualityModelChanged(ZQProfilePreviewCell *cell);

Q_SIGNALS:
    void selectionDidChange();

private:
    ProfileList m_dataSource;
    // The view belongs to the panel's widget tree, which may be torn down before this controller.
    QPointer<ZQDetailProfileScrollView> m_detailCategoryTable;
};
