/*
 * Serves as the delegate of the preview view: the view asks for the row count and for each cell,
 * and this class answers from its profile list. Setting the data source only stores the list, so
 * reloadData() has to follow before the view shows it. In the other direction, a cell's quality
 * change is written into the profile at the cell's index.
 */
#include "convertAndProfile/ProfilePanel/KWProfilePreviewTableViewController.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/ProfilePanel/ZQDVDProfilePreviewCell.h"
#include "convertAndProfile/ProfilePanel/ZQDetailProfileScrollView.h"
#include "convertAndProfile/ProfilePanel/ZQMusicProfilePreviewCell.h"
#include "convertAndProfile/ZQProfileParser.h"

namespace {
// Major classes with their own rows.
constexpr int kDVDBackupClass = 1;
constexpr int kAudioOnlyClass = 13;
} // namespace

KWProfilePreviewTableViewController::KWProfilePreviewTableViewController(QWidget *viewParent, QObject *parent)
    : QObject(parent)
{
    m_detailCategoryTable = new ZQDetailProfileScrollView(viewParent);
    m_detailCategoryTable->setObjectName(QStringLiteral("detailCategoryTable"));
    m_detailCategoryTable->setDelegate(this);
}

KWProfilePreviewTableViewController::~KWProfilePreviewTableViewController()
{
    // A view that outlives this controller would keep a dangling delegate. If the view was
    // destroyed first, the QPointer is already null.
    if (m_detailCategoryTable)
        m_detailCategoryTable->setDelegate(nullptr);
}

std::shared_ptr<KWProfile> KWProfilePreviewTableViewController::selectedProfile() const
{
    const int index = m_detailCategoryTable->selectedCellIndex();
    // The list can be replaced before the view reloads, so the view's index may lie past the new
    // end.
    if (index < 0 || index >= m_dataSource.size())
        return nullptr;
    return m_dataSource.at(index);
}

void KWProfilePreviewTableViewController::reloadData()
{
    m_detailCategoryTable->reloadData();
    Q_EMIT selectionDidChange();
}

QString KWProfilePreviewTableViewController::notificationMessage() const
{
    const auto profile = selectedProfile();
    if (!profile)
        return QString();
    return tr("%1 Profile Selected").arg(profile->title());
}

int KWProfilePreviewTableViewController::profilesCounts()
{
    return int(m_dataSource.size());
}

// The cell is created without a parent, so whoever receives it has to take ownership.
ZQProfilePreviewCell *KWProfilePreviewTableViewController::cellWithProfile(const KWProfile &profile)
{
    switch (profile.majorClassID()) {
    case kAudioOnlyClass:
        return new ZQMusicProfilePreviewCell;
    case kDVDBackupClass:
        return new ZQDVDProfilePreviewCell;
    default:
        return new ZQProfilePreviewCell;
    }
}

ZQProfilePreviewCell *KWProfilePreviewTableViewController::dataCellForIndex(int index)
{
    if (index < 0 || index >= m_dataSource.size() || !m_dataSource.at(index))
        return nullptr;
    const KWProfile &profile = *m_dataSource.at(index);
    ZQProfilePreviewCell *cell = cellWithProfile(profile);
    cell->setProfileTitle(profile.title());
    cell->setDescribe(profile.deviceDescription());
    cell->setConvert_model(profile.qualityPhase());
    cell->setRecommend(profile.isRecommend());
    // The index is the cell's only link back to its profile; qualityModelChanged() depends on it.
    cell->setIndex(index);
    cell->setBottomOtherInfomationText(profile.profileSummary());
    // Connected after the setters, so filling in the cell does not write back to the profile.
    connect(cell, &ZQProfilePreviewCell::qualityModelChanged, this,
            &KWProfilePreviewTableViewController::qualityModelChanged);
    return cell;
}

void KWProfilePreviewTableViewController::dataCellSelectedAtIndex(int)
{
    Q_EMIT selectionDidChange();
}

void KWProfilePreviewTableViewController::qualityModelChanged(ZQProfilePreviewCell *cell)
{
    if (!cell)
        return;
    const int index = cell->index();
    // Checked again because the cell may date from an earlier, longer list.
    if (index < 0 || index >= m_dataSource.size() || !m_dataSource.at(index)) {
        KWLog("profile preview: no profile at row %d for the quality phase", index);
        return;
    }
    // The profile is shared, so others holding the same pointer see the new phase too.
    m_dataSource.at(index)->setQualityPhase(cell->convert_model());
}
