/*
 * Builds and runs the download options dialog, a view on the shared download settings. The dialog
 * is built at its first display, and its controls are refilled from the settings at each display.
 * Folder, format, resolution, check boxes and the proxy switch are written to the settings as soon
 * as they change, while the proxy address and port stay in their fields until Done accepts them.
 * The proxy switch also drives the dialog's height: the address fields are hidden before it
 * shrinks and shown after it has grown.
 */
#include "youtube/ZQVideoDownloadOption.h"

#include "mainwindow/KWAnimation.h"
#include "settings/KWSetting.h"
#include "settings/ZQVideoDownloadSetting.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <climits>

namespace {

constexpr int kPanelWidth = 460;
constexpr int kResizeDelayMs = 500;
constexpr int kResizeAnimationMs = 250;

std::shared_ptr<ZQVideoDownloadSetting> downloadSetting()
{
    return KWSetting::shareSetting()->downloadSetting();
}

// The integer value of a text as the port field gives it: leading white space, an optional
// sign, then the leading digits; 0 without digits, clamped to the int range.
long long leadingIntValue(const QString &text)
{
    // " 8080abc" gives 8080, "-5" gives -5 and "abc" gives 0.
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Tested after each digit, so the value stays far below the limit of long long however
        // long the text is. "99999999999" returns INT_MAX at its tenth digit.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return negative ? -value : value;
}

} // namespace

ZQVideoDownloadOption::ZQVideoDownloadOption(QObject *parent)
    : QObject(parent)
{
}

ZQVideoDownloadOption::~ZQVideoDownloadOption()
{
    // The panel is made without a parent, so it is deleted here.
    delete m_optionPanel;
}

QFileDialog *ZQVideoDownloadOption::folderPanel() const
{
    return m_folderPanel.data();
}

QPushButton *ZQVideoDownloadOption::enableProxySegment(int segment) const
{
    // Segment 0 is On and 1 is Off. The result is null before the panel is built and for any other
    // number.
    return m_enableProxy ? qobject_cast<QPushButton *>(m_enableProxy->button(segment)) : nullptr;
}

void ZQVideoDownloadOption::buildPanel()
{
    m_optionPanel = new QDialog(nullptr);
    m_optionPanel->setObjectName(QStringLiteral("optionPanel"));
    m_optionPanel->setWindowTitle(tr("Download Options"));
    m_optionPanel->setWindowModality(Qt::WindowModal);

    auto *column = new QVBoxLayout(m_optionPanel);
    // By default the layout would force its own minimum size on the dialog, which would get in the
    // way of the heights set by animateHeight().
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    m_targetFolderField = new QLineEdit;
    m_targetFolderField->setReadOnly(true);
    auto *browse = new QPushButton(tr("Browse..."));
    connect(browse, &QPushButton::clicked, this, &ZQVideoDownloadOption::brower2Selected);
    grid->addWidget(new QLabel(tr("Download to:")), 0, 0);
    grid->addWidget(m_targetFolderField, 0, 1);
    grid->addWidget(browse, 0, 2);
    m_formats = new QComboBox;
    m_resolutions = new QComboBox;
    grid->addWidget(new QLabel(tr("Preferred format:")), 1, 0);
    grid->addWidget(m_formats, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Preferred resolution:")), 2, 0);
    grid->addWidget(m_resolutions, 2, 1, 1, 2);
    column->addLayout(grid);
    // activated comes from a choice by the user and not from changes made in code, so refilling
    // the lists at display does not overwrite the saved choice. The lists are read when the choice
    // is made, since they are filled after the panel is built.
    connect(m_formats, &QComboBox::activated, this,
            [this](int index) { setSelectedFormat(m_formatsList.value(index)); });
    connect(m_resolutions, &QComboBox::activated, this,
            [this](int index) { setSelectedResolution(m_resolutionsList.value(index)); });

    m_speed = new QCheckBox(tr("Limit the download speed"));
    m_shutdown = new QCheckBox(tr("Shut down the computer when the downloads are finished"));
    m_openTarget = new QCheckBox(tr("Open the download folder when the downloads are finished"));
    for (QCheckBox *box : {m_speed, m_shutdown, m_openTarget})
        column->addWidget(box);
    // toggled also fires for changes made in code, which is why the display step blocks these
    // boxes' signals while it sets them.
    connect(m_speed, &QCheckBox::toggled, this, [](bool on) { downloadSetting()->setIsSpeedLimited(on); });
    connect(m_shutdown, &QCheckBox::toggled, this, [](bool on) { downloadSetting()->setIsFinishedShutdown(on); });
    connect(m_openTarget, &QCheckBox::toggled, this, [](bool on) { downloadSetting()->setIsFinishedOpenTarget(on); });

    auto *proxyRow = new QHBoxLayout;
    proxyRow->setSpacing(0);
    proxyRow->addWidget(new QLabel(tr("Proxy:")));
    proxyRow->addSpacing(8);
    m_enableProxy = new QButtonGroup(m_optionPanel);
    m_enableProxy->setExclusive(true);
    // The order fixes the button ids: enableProxyChanged() takes id 0 as On.
    const QString segments[] = {tr("On"), tr("Off")};
    for (int i = 0; i < 2; ++i) {
        auto *segment = new QPushButton(segments[i]);
        segment->setCheckable(true);
        // Buttons in a dialog are auto-default, so Return would press a focused segment and switch
        // the proxy.
        segment->setAutoDefault(false);
        segment->setMinimumWidth(56);
        m_enableProxy->addButton(segment, i);
        proxyRow->addWidget(segment);
    }
    // idClicked comes from clicks, so checking a segment in code does not resize the panel or
    // write the setting.
    connect(m_enableProxy, &QButtonGroup::idClicked, this, [this](int) { enableProxyChanged(); });
    proxyRow->addSpacing(8);
    m_wrongNotice = new QLabel;
    m_wrongNotice->setPixmap(m_optionPanel->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_wrongNotice->setToolTip(tr("Enter the proxy's address and a port from 1 to 65535."));
    m_wrongNotice->hide();
    proxyRow->addWidget(m_wrongNotice);
    proxyRow->addStretch(1);
    column->addLayout(proxyRow);

    m_optionalBox = new QWidget;
    auto *box = new QHBoxLayout(m_optionalBox);
    box->setContentsMargins(0, 0, 0, 0);
    m_proxyAddress = new QLineEdit;
    m_proxyAddress->setPlaceholderText(tr("Address"));
    m_proxyPort = new QLineEdit;
    m_proxyPort->setPlaceholderText(tr("Port"));
    m_proxyPort->setMaximumWidth(70);
    box->addWidget(new QLabel(tr("Address:")));
    box->addWidget(m_proxyAddress, 1);
    box->addWidget(new QLabel(tr("Port:")));
    box->addWidget(m_proxyPort);
    m_optionalBox->hide();
    column->addWidget(m_optionalBox);

    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_done = new QPushButton(tr("Done"));
    connect(m_done, &QPushButton::clicked, this, &ZQVideoDownloadOption::doneSetting);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    m_optionPanel->resize(kPanelWidth, kHeightProxyOff);
}

void ZQVideoDownloadOption::displayPanelWithWindow(QWidget *window)
{
    if (!m_optionPanel)
        buildPanel();
    m_formatsList = {QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("flv"), QStringLiteral("3gp")};
    m_resolutionsList = {QStringLiteral("240P"), QStringLiteral("360P"), QStringLiteral("480P"),
                         QStringLiteral("720P"), QStringLiteral("1080P"), QStringLiteral("Highest Definition")};
    m_formats->clear();
    m_formats->addItems(m_formatsList);
    // A saved format that is not in the list gives index -1: the box shows no choice, and the
    // setting stays as it is until the user picks one.
    m_formats->setCurrentIndex(int(m_formatsList.indexOf(selectedFormat())));
    m_resolutions->clear();
    m_resolutions->addItems(m_resolutionsList);
    m_resolutions->setCurrentIndex(int(m_resolutionsList.indexOf(selectedResolution())));

    const auto setting = downloadSetting();
    m_targetFolderField->setText(setting->downloadTarget());
    m_proxyAddress->setText(setting->proxyAddress());
    m_proxyPort->setText(setting->proxyPort());
    for (auto [box, on] : {std::pair{m_speed, setting->isSpeedLimited()}, std::pair{m_shutdown, setting->isFinishedShutdown()},
                           std::pair{m_openTarget, setting->isFinishedOpenTarget()}}) {
        // Without the blocker, showing a saved state would write it straight back to the settings.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    // The group is exclusive, so checking one segment unchecks the other.
    m_enableProxy->button(setting->isProxyEnabled() ? 0 : 1)->setChecked(true);
    m_done->setDefault(true);
    m_wrongNotice->hide();

    m_currentWindow = window;
    // The dialog flag keeps the panel a window of its own; without it, it would become a plain
    // child inside the given window. Changing the parent hides a widget, so this comes before
    // open().
    if (window)
        m_optionPanel->setParent(window, Qt::Dialog);
    m_optionPanel->setWindowModality(Qt::WindowModal);
    m_optionPanel->open();
    // Checking the segment in code did not resize the panel, so this call brings it to the height
    // of the saved proxy choice shortly after it opens. With the panel as context, the call is
    // dropped if the panel is deleted first.
    QTimer::singleShot(kResizeDelayMs, m_optionPanel, [this] { enableProxyChanged(); });
}

QPropertyAnimation *ZQVideoDownloadOption::animateHeight(int height)
{
    QRect target = m_optionPanel->geometry();
    // Moves the whole rectangle to a fixed gap below the window's top; setting the height then
    // shifts the bottom edge alone, and the left edge and width stay.
    if (m_currentWindow)
        target.moveTop(m_currentWindow->frameGeometry().top() + kTopGap);
    target.setHeight(height);
    // An animation stopped midway does not emit finished. Switching On and quickly Off again
    // therefore does not show the address fields in the small panel.
    if (m_heightAnimation)
        m_heightAnimation->stop();
    m_heightAnimation = nullptr;
    const int duration = KWScaledAnimationDuration(kResizeAnimationMs);
    // Null tells the caller that the height is already set and no finished signal will follow.
    if (duration <= 0) {
        m_optionPanel->setGeometry(target);
        return nullptr;
    }
    // No start value is given, so it runs from the panel's geometry at the start, even when an
    // earlier animation was stopped halfway. It deletes itself when it stops.
    auto *animation = new QPropertyAnimation(m_optionPanel, "geometry", m_optionPanel);
    animation->setDuration(duration);
    animation->setEndValue(target);
    m_heightAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

void ZQVideoDownloadOption::enableProxyChanged()
{
    if (!m_optionPanel)
        return;
    const bool on = m_enableProxy->checkedId() == 0;
    // Stored at once, before an address has been entered; doneSetting() relies on this value to
    // decide whether the address and port must be checked.
    downloadSetting()->setIsProxyEnabled(on);
    if (!on) {
        m_optionalBox->hide();
        animateHeight(kHeightProxyOff);
        return;
    }
    // The fields appear once there is room for them. The animation runs from the event loop, so
    // connecting after its start does not miss the end.
    if (QPropertyAnimation *animation = animateHeight(kHeightProxyOn))
        connect(animation, &QAbstractAnimation::finished, m_optionalBox, &QWidget::show);
    else
        m_optionalBox->show();
}

void ZQVideoDownloadOption::doneSetting()
{
    const QString address = m_proxyAddress->text();
    const QString port = m_proxyPort->text();
    const auto setting = downloadSetting();
    const long long portValue = leadingIntValue(port);
    // With the proxy off, any address and port pass. With it on, an empty address, port "0" or
    // port "70000" shows the notice and keeps the panel open.
    const bool accepted = !setting->isProxyEnabled() || (!address.isEmpty() && portValue >= 1 && portValue <= 65535);
    if (!accepted) {
        m_wrongNotice->show();
        return;
    }
    setting->setProxyAddress(address);
    setting->setProxyPort(port);
    m_wrongNotice->hide();
    m_optionPanel->accept();
}

void ZQVideoDownloadOption::brower2Selected()
{
    if (!m_optionPanel)
        return;
    // The chooser does not block: open() returns at once and the result arrives through finished.
    // It deletes itself on closing, so a new one is made each time.
    auto *panel = new QFileDialog(m_optionPanel);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setDirectory(m_targetFolderField->text());
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        // Read while the chooser is still alive, as it is the sender of this signal.
        const QStringList chosen = panel->selectedFiles();
        targetOpenPanelDidEnd(result == QDialog::Accepted, chosen.isEmpty() ? QString() : chosen.last());
    });
    m_folderPanel = panel;
    panel->open();
}

void ZQVideoDownloadOption::targetOpenPanelDidEnd(bool ok, const QString &folder)
{
    // A cancelled choice leaves the field and the setting as they were.
    if (!ok || folder.isEmpty())
        return;
    m_targetFolderField->setText(folder);
    downloadSetting()->setDownloadTarget(folder);
    // Sent after the setting is stored, so a receiver that reads the settings finds the new
    // folder.
    Q_EMIT downloadTargetChanged(folder);
}

// Format and resolution are not kept here but read from and written to the shared settings, so the
// getters also show changes made elsewhere.
QString ZQVideoDownloadOption::selectedFormat() const
{
    return downloadSetting()->favFormat();
}

void ZQVideoDownloadOption::setSelectedFormat(const QString &format)
{
    downloadSetting()->setFavFormat(format);
}

QString ZQVideoDownloadOption::selectedResolution() const
{
    return downloadSetting()->favResolution();
}

void ZQVideoDownloadOption::setSelectedResolution(const QString &resolution)
{
    downloadSetting()->setFavResolution(resolution);
}
