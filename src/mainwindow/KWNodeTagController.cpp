/*
 * Edits the output name and the tags of one media item in a window-modal sheet. m_mediaNode has to
 * point to the item before the sheet is shown; the fields are then filled from its info, and Done
 * or Apply to All writes them back, while Cancel only closes. The item is held weakly and looked
 * up again for each step, so once it is gone the fields are filled with blanks and nothing is
 * written.
 */
#include "mainwindow/KWNodeTagController.h"

#include "convertAndProfile/ZQProfileParser.h"
#include "mainwindow/ZQNotificationNames.h"
#include "model/KWBaseEditSetting.h"
#include "model/KWDVDNode.h"
#include "model/KWFileNode.h"
#include "model/KWGraphicsNode.h"
#include "model/KWLanguageHelpers.h"
#include "platform/KWNotificationCenter.h"
#include "tableView/ZQMediaTableView.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

KWNodeTagController::KWNodeTagController(QObject *parent) : QObject(parent) {}

KWNodeTagController::~KWNodeTagController()
{
    // The window the sheet was last shown on may have deleted it already; the QPointer is then
    // null.
    delete m_panel.data();
}

// Tries the three node types that carry info in turn. Another type gives null, which the callers
// take as nothing to show or save.
std::shared_ptr<KWNodeInfo> KWNodeTagController::nodeInfoOf(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    if (const auto file = ZQNodeAs<KWFileNode>(item))
        return file->nodeInfo();
    if (const auto dvd = ZQNodeAs<KWDVDNode>(item))
        return dvd->nodeInfo();
    if (const auto slideshow = ZQNodeAs<KWGraphicsNode>(item))
        return slideshow->nodeInfo();
    return nullptr;
}

QString KWNodeTagController::profileSuffixOf(const std::shared_ptr<ZQBasicMediaNode> &item)
{
    std::shared_ptr<KWProfile> profile;
    if (const auto file = ZQNodeAs<KWFileNode>(item))
        profile = file->profile();
    else if (const auto dvd = ZQNodeAs<KWDVDNode>(item))
        profile = dvd->profile();
    else if (const auto slideshow = ZQNodeAs<KWGraphicsNode>(item))
        profile = slideshow->profile();
    // Without a profile the suffix is empty, and the output name helper is called with that.
    return profile ? profile->fileNameSuffix() : QString();
}

void KWNodeTagController::ensurePanel()
{
    if (m_panel)
        return;
    // Built without a parent; displayTagEditorOnWindow() attaches it. If that window is destroyed,
    // panel and fields go together and the next display builds them anew.
    auto *panel = new QDialog;
    panel->setObjectName(QStringLiteral("nodeTagPanel"));
    panel->setWindowTitle(tr("Tags"));
    auto *column = new QVBoxLayout(panel);
    auto *form = new QFormLayout;
    auto field = [panel, form](const QString &label, QPointer<QLineEdit> &slot, const char *name) {
        slot = new QLineEdit(panel);
        slot->setObjectName(QString::fromLatin1(name));
        slot->setMinimumWidth(320);
        form->addRow(label, slot);
    };
    field(tr("Output name:"), m_outputname, "outputname");
    field(tr("Title:"), m_name, "name");
    field(tr("Artist:"), m_artist, "artist");
    field(tr("Comments:"), m_comments, "comments");
    field(tr("Genre:"), m_genre, "genre");
    column->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *all = new QPushButton(tr("Apply to All"), panel);
    all->setObjectName(QStringLiteral("applyToAllButton"));
    auto *cancel = new QPushButton(tr("Cancel"), panel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *done = new QPushButton(tr("Done"), panel);
    done->setObjectName(QStringLiteral("doneButton"));
    // Makes Return in a text field act as Done.
    done->setDefault(true);
    buttons->addWidget(all);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    column->addLayout(buttons);
    connect(all, &QPushButton::clicked, this, &KWNodeTagController::onApple2All);
    connect(cancel, &QPushButton::clicked, this, &KWNodeTagController::onCancel);
    connect(done, &QPushButton::clicked, this, &KWNodeTagController::onDone);
    m_panel = panel;
}

void KWNodeTagController::configTextFieldWithNodeInfo()
{
    const auto item = m_mediaNode.lock();
    const auto info = nodeInfoOf(item);
    const QString output = info ? info->outputName() : QString();
    // An empty output name skips the helper and leaves the field blank. Showing uses the helper's
    // replace mode, whereas updateNodeInfo() uses the append mode on what the user typed.
    m_outputname->setText(output.isEmpty() ? QString()
                                           : KWOutputNameWithExtension(output, profileSuffixOf(item),
                                                                       KWOutputNameReplaceExtension));
    m_name->setText(info ? info->displayName() : QString());
    m_artist->setText(info ? info->artist() : QString());
    m_comments->setText(info ? info->comments() : QString());
    m_genre->setText(info ? info->genre() : QString());
    m_outputname->setFocus();
}

void KWNodeTagController::updateNodeInfo()
{
    // The locked pointer keeps the item alive until all five values are stored.
    const auto item = m_mediaNode.lock();
    const auto info = nodeInfoOf(item);
    if (!info)
        return;
    info->setOutputName(KWOutputNameWithExtension(m_outputname->text(), profileSuffixOf(item),
                                                  KWOutputNameAppendUnlessPresent));
    info->setDisplayName(m_name->text());
    info->setArtist(m_artist->text());
    info->setComments(m_comments->text());
    info->setGenre(m_genre->text());
}

void KWNodeTagController::displayTagEditorOnWindow(QWidget *window)
{
    // The order matters: the fields exist only once the panel does, and filling them on each
    // display discards text left from a cancelled edit.
    ensurePanel();
    configTextFieldWithNodeInfo();
    // The flags are passed along because setParent() would otherwise turn the dialog into a child
    // embedded in the window.
    if (m_panel->parentWidget() != window)
        m_panel->setParent(window, m_panel->windowFlags() | Qt::Sheet);
    m_panel->setWindowModality(Qt::WindowModal);
    m_panel->open();
}

void KWNodeTagController::onDone()
{
    // Saved before the refresh is posted, so the table cells are redrawn from the new values.
    updateNodeInfo();
    if (m_panel)
        m_panel->accept();
    KWNotificationCenter::defaultCenter().post(kZQMediaTableViewRefreshAllCells);
}

void KWNodeTagController::onCancel()
{
    if (m_panel)
        m_panel->reject();
}

// Stores the fields first, so the info object sent to the observers holds what was just typed. The
// sheet stays open, and a later Cancel does not undo this.
void KWNodeTagController::onApple2All()
{
    updateNodeInfo();
    if (const auto info = nodeInfoOf(m_mediaNode.lock()))
        KWNotificationCenter::defaultCenter().post(kKWNotificationApplytoAllNodeInfo, info);
}

QDialog *KWNodeTagController::panel() const
{
    return m_panel;
}

// This and the other accessors return null before the first display and after the panel was
// destroyed with its window.
QLineEdit *KWNodeTagController::outputNameField() const
{
    return m_outputname;
}

QLineEdit *KWNodeTagController::nameField() const
{
    return m_name;
}

QLineEdit *KWNodeTagController::artistField() const
{
    return m_artist;
}

QLineEdit *KWNodeTagController::commentsField() const
{
    return m_comments;
}

QLineEdit *KWNodeTagController::genreField() const
{
    return m_genre;
}
