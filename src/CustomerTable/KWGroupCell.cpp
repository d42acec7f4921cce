/*
 * Shows one file group of the task list and passes the user's actions on to the table that hosts
 * the row. The constructor builds the controls once; updateCellContent() fills them from the bound
 * node and can run repeatedly, while unbind() drops the member connections and pictures. A name
 * being typed is kept in the record until commitEdit() writes it to the node. Thumbnail signals
 * from the members refresh only the cover flow.
 */
#include "CustomerTable/KWGroupCell.h"

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCellSubviews.h"
#include "CustomerTable/KWCoverFlowView.h"
#include "CustomerTable/KWFrameHelper.h"
#include "CustomerTable/KWRowImages.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWFileGroupNode.h"
#include "model/KWGraphicsNode.h"
#include "tableView/KWRowHost.h"

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <utility>

namespace {

// A member's picture and the name shown under it (a file's name, a slideshow's last folder).
bool memberPreview(const std::shared_ptr<ZQBasicMediaNode> &member, QImage *image, QString *path)
{
    if (const auto file = ZQNodeAs<KWFileNode>(member)) {
        *image = file->thumbnail();
        *path = file->path();
    } else if (const auto slideshow = ZQNodeAs<KWGraphicsNode>(member)) {
        *image = slideshow->thumbnail();
        *path = slideshow->path();
    } else {
        return false;
    }
    // A member counts only with both parts, so one whose thumbnail is still missing is left out
    // until a later refresh.
    return !image->isNull() && !path->isEmpty();
}

} // namespace

KWGroupCell::KWGroupCell(QWidget *parent) : KWCellView(parent)
{
    KWRegisterRowImages();
    // The size must be set before any KWSetFrame call, which records the parent's current size as
    // the design size. Set later, the masks would treat the difference as a resize and shift the
    // controls.
    resize(595, 115);
    const double w = width(), h = height();

    m_openupButton = KWCreateRowButton(QStringLiteral("expand.png"), QString(), this);
    KWSetFrame(m_openupButton, QRectF(9, 39, 34, 60), kKWViewMinYMargin);
    m_openupButton->setCursor(Qt::PointingHandCursor);
    connect(m_openupButton, &KWButton::clicked, this, &KWGroupCell::onPickup);
    m_iconsContainer = new KWCoverFlowView(this);
    KWSetFrame(m_iconsContainer, QRectF(50, 34, 275, 77), kKWViewMinYMargin);

    auto *output = new QWidget(this);
    output->resize(300, 70);
    KWSetFrame(output, QRectF(343, 30, 300, 70), kKWViewWidthSizable | kKWViewMinYMargin);
    m_profileName = KWCreateRootCellLabel(tr("Target format: "), output);
    // Widths follow through two levels: when the row grows from 595 to 695, the output area grows
    // from 300 to 400 and this label from 180 to 280.
    KWSetFrame(m_profileName, QRectF(0, 52, 180, 16), kKWViewWidthSizable);
    QLabel *label = KWCreateRootCellLabel(tr("Output file:"), output);
    KWSetFrame(label, QRectF(0, 33, label->width(), 16));
    m_outputName = new KWTextField(output);
    KWSetFrame(m_outputName, QRectF(20, 11, 120, 18));
    // textEdited is emitted for the user's typing but not for setText(), so filling the field from
    // the node does not mark the record as being edited.
    connect(m_outputName, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (record()) {
            record()->editing = true;
            record()->pendingEdit = text;
        }
    });
    // Emitted on Return and on loss of focus; commitEdit() ignores the signal when no edit is
    // open.
    connect(m_outputName, &QLineEdit::editingFinished, this, [this] { commitEdit(); });

    m_profileIcon = new KWCellProfileImageView(this);
    // Only the left margin is flexible, so the icon keeps 10 from the right edge: x is 505 at a
    // row width of 595 and 605 at 695.
    KWSetFrame(m_profileIcon, QRectF(w - 90, (h - 30) / 2, 80, 60), kKWViewMinXMargin);
    m_profileIcon->setChooseAction([this] { onChangeCurProfileSetting(); });
    m_profileIcon->setEditAction([this] { onChangeProfileType(); });

    m_toolbarContainer = new QWidget(this);
    m_toolbarContainer->resize(390, 30);
    // Both margins start at (595 - 390) / 2 = 102.5 and share any change equally, which keeps the
    // toolbar centred.
    KWSetFrame(m_toolbarContainer, QRectF((w - 390) / 2, 0, 390, 30), kKWViewMinXMargin | kKWViewMaxXMargin);
    const auto toolbarButton = [this](const QString &base, double x) {
        KWButton *button = KWCreateRowButton(base + QStringLiteral("_nor.png"), base + QStringLiteral("_down.png"),
                                             m_toolbarContainer);
        KWSetFrame(button, QRectF(x, 8, 70, 20));
        return button;
    };
    m_toolBarInfo = toolbarButton(QStringLiteral("toolbar_info"), 0);
    m_toolBarEdit = toolbarButton(QStringLiteral("toolbar_edit"), 160);
    m_toolBarRename = toolbarButton(QStringLiteral("toolbar_rename"), 320);
    m_toolBarInfo->setEnabled(false);
    m_toolBarEdit->setEnabled(false);
    m_toolBarRename->setCursor(Qt::PointingHandCursor);
    connect(m_toolBarRename, &KWButton::clicked, this, &KWGroupCell::onSetTag);
}

KWGroupCell::~KWGroupCell()
{
    // Disconnected while the row is still whole, so the lambdas holding it cannot run once
    // destruction has reached the base classes.
    for (const QMetaObject::Connection &connection : std::as_const(m_memberConnections))
        disconnect(connection);
}

void KWGroupCell::unbind()
{
    KWCellView::unbind();
    for (const QMetaObject::Connection &connection : std::as_const(m_memberConnections))
        disconnect(connection);
    m_memberConnections.clear();
    // Emptied explicitly because updateGroupIcons() leaves the cover flow alone when it finds
    // fewer than two pictures; a row bound again would otherwise keep showing the previous
    // group's.
    m_iconsContainer->setContent({});
}

void KWGroupCell::followMembers()
{
    // This runs on every content update. Without dropping the old connections first, they would
    // pile up and one thumbnail would refresh the preview several times.
    for (const QMetaObject::Connection &connection : std::as_const(m_memberConnections))
        disconnect(connection);
    m_memberConnections.clear();
    if (!data())
        return;
    // Captured so the lambda can compare it with the current binding and ignore a signal that
    // arrives after the row has moved on to another one.
    const quint64 bound = binding();
    for (const auto &member : data()->children()) {
        if (!member || !member->notifier())
            continue;
        // Thumbnails are made in the background: the preview fills in as they arrive.
        m_memberConnections << connect(member->notifier(), &ZQMediaNodeNotifier::thumbnailChanged, this,
                                       [this, bound] {
                                           if (binding() == bound && record())
                                               updateGroupIcons();
                                       });
    }
}

void KWGroupCell::updateGroupIcons()
{
    if (!data())
        return;
    QList<QVariantMap> entries;
    for (const auto &member : data()->children()) {
        QImage image;
        QString path;
        if (memberPreview(member, &image, &path))
            entries << QVariantMap{{QStringLiteral("image"), QVariant::fromValue(image)},
                                  {QStringLiteral("name"), QFileInfo(path).fileName()}};
    }
    // With fewer than two the cover flow keeps what it shows.
    if (entries.size() >= 2)
        m_iconsContainer->setContent(entries);
}

void KWGroupCell::updateCellContent()
{
    ZQBasicMediaNode *item = data();
    if (!record() || !item)
        return;
    // Connecting before reading the thumbnails means one that arrives in between is either read
    // below or announced by its signal.
    followMembers();
    updateGroupIcons();
    // The node decides the fold state here; the host table is not told, as it is in onPickup().
    setIsOpenup(!item->isHiddenChildren());
    const auto *group = ZQNodeAs<KWFileNode>(item);
    const std::shared_ptr<KWProfile> profile = group ? group->profile() : nullptr;
    // Stays a null string without a profile, which selects the "No Profile" text below; a title
    // that is empty but not null is shown as it is.
    const QString title = profile ? profile->title() : QString();
    KWSetElidedText(m_profileName, tr("Target format: ") + (title.isNull() ? tr("No Profile") : title));
    m_profileIcon->updateDisplayImage(profile ? profile->iconID() : QString());
    // The stored name as it is: the output path adds the extension.
    if (!(record()->editing && m_outputName->hasFocus())) {
        // Reached unless the user is editing in the focused field, whose typed text must survive a
        // refresh. A node without info empties the field.
        m_outputName->setText(group && group->nodeInfo() ? group->nodeInfo()->outputName() : QString());
        // Shows a long name from its beginning.
        m_outputName->setCursorPosition(0);
    }
}

void KWGroupCell::commitEdit()
{
    if (!record() || !record()->editing)
        return;
    // Cleared before clearFocus() below, which can emit editingFinished and call this method
    // again; the second call then returns at once.
    record()->editing = false;
    record()->pendingEdit.clear();
    const auto *group = ZQNodeAs<KWFileNode>(data());
    if (group && group->nodeInfo())
        group->nodeInfo()->setOutputName(m_outputName->text());
    m_outputName->clearFocus();
}

void KWGroupCell::setEditState(bool editing)
{
    if (!record())
        return;
    if (editing) {
        // Set before anything is typed, so leaving the field unchanged also ends in a commit.
        record()->editing = true;
        m_outputName->setFocus(Qt::OtherFocusReason);
        m_outputName->selectAll();
    } else {
        // Commits before the focus moves, so the focus loss finds no open edit. The row takes the
        // focus even when there was nothing to commit.
        commitEdit();
        setFocus(Qt::OtherFocusReason);
    }
}

QMenu *KWGroupCell::createCellMenu()
{
    return nullptr;
}

void KWGroupCell::setIsOpenup(bool open)
{
    // Keeps the row, its record and the button image in step. Telling the host table is left to
    // the caller.
    m_isOpenup = open;
    if (record())
        record()->isOpen = open;
    m_openupButton->setNormalImage(KWRowImage(open ? QStringLiteral("expand.png") : QStringLiteral("pick.png")));
}

void KWGroupCell::setToolBarButtonState(int state)
{
    // States other than 0 and 1 leave the image unchanged.
    if (state == 0)
        m_toolBarRename->setNormalImage(KWRowImage(QStringLiteral("toolbar_rename_nor.png")));
    else if (state == 1)
        m_toolBarRename->setNormalImage(KWRowImage(QStringLiteral("toolbar_rename_on.png")));
}

void KWGroupCell::mouseEntered()
{
    setToolBarButtonState(1);
    m_profileIcon->mouseEntered();
    KWCellView::mouseEntered();
}

void KWGroupCell::mouseExited()
{
    setToolBarButtonState(0);
    m_profileIcon->mouseExited();
    KWCellView::mouseExited();
}

void KWGroupCell::onPickup()
{
    select();
    if (!record())
        return;
    // Flipped before the host is told, so the branch below reads the new state: a row that has
    // just opened asks for its members to be shown.
    setIsOpenup(!m_isOpenup);
    if (hostTable()) {
        if (m_isOpenup)
            hostTable()->cellShowGroupChild(this);
        else
            hostTable()->cellHiddenGroupChild(this);
    }
}

void KWGroupCell::onSetTag()
{
    askHost(&KWRowHost::cellChangeTagPressed, true);
}

void KWGroupCell::onChangeCurProfileSetting()
{
    askHost(&KWRowHost::cellChangeCurProfilePressed, true);
}

void KWGroupCell::onChangeProfileType()
{
    askHost(&KWRowHost::cellChangeProfilePressed, true);
}

void KWGroupCell::paintEvent(QPaintEvent *)
{
    // State 2 is the selected look; together with isFocused() it picks one of four backgrounds.
    const bool selected = state() == 2;
    const bool over = isFocused();
    const char *name = over ? (selected ? "cell_hi_h.png" : "cell_nor_h.png") : (selected ? "cell_hi_d.png" : "cell_nor_d.png");
    const QImage image = KWRowImage(QLatin1String(name));
    if (image.isNull())
        return;
    // Three slices: the image's 20-point ends at their size, its middle stretched.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Leaves 2 free above and below, so a row 115 high gets a background 111 high.
    const QRectF target(0, 2, width(), height() - 4);
    // Limited to half the image so the two ends do not overlap: an image 30 wide gives ends of 15.
    const double iw = image.width(), ih = image.height(), end = qMin(20.0, iw / 2);
    painter.drawImage(QRectF(target.left(), target.top(), end, target.height()), image, QRectF(0, 0, end, ih));
    // In a row 595 wide with ends of 20, the middle covers 555, from 20 to 575.
    painter.drawImage(QRectF(target.left() + end, target.top(), target.width() - 2 * end, target.height()), image,
                      QRectF(end, 0, iw - 2 * end, ih));
    painter.drawImage(QRectF(target.right() - end, target.top(), end, target.height()), image,
                      QRectF(iw - end, 0, end, ih));
}
