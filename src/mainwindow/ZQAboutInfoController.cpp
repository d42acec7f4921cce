/*
 * Shows the about sheet and keeps a log window that can be written to from other threads. The
 * sheet is built on first use, refilled on each showing and attached to the window it is shown on;
 * its buttons lead to the browser, the mail program or closing. Work from other threads reaches
 * the widgets only through queued calls: the mail hand-off reports failure that way, and log text
 * is appended that way. Both controllers hold their widgets in QPointers, since a window can be
 * deleted by something other than its controller.
 */
#include "mainwindow/ZQAboutInfoController.h"

#include "Utilities/Utilities.h"
#include "Utilities/ZQAppleScriptHandle.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtGui/QTextCursor>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

ZQAboutInfoController::ZQAboutInfoController(QObject *parent) : QObject(parent) {}

ZQAboutInfoController::~ZQAboutInfoController()
{
    // Deletes the panel whether or not it was ever given a parent window. If such a window has
    // already deleted it, the pointer is null and this does nothing.
    delete m_panel.data();
}

QString ZQAboutInfoController::buildDateText(const QString &date, const QString &time)
{
    QString text = date;
    // Pairs must go first: "Dec  5 2026" becomes "Dec-5 2026" here and "Dec-5-2026" on the next
    // line. The other order would give "Dec--5-2026".
    text.replace(QStringLiteral("  "), QStringLiteral("-"));
    text.replace(QLatin1Char(' '), QLatin1Char('-'));
    return text + QLatin1Char(' ') + time;
}

void ZQAboutInfoController::ensurePanel()
{
    // Null before the first showing, and again after a parent window was destroyed together with
    // the panel; in both cases a new one is built.
    if (m_panel)
        return;
    auto *panel = new QDialog;
    panel->setObjectName(QStringLiteral("aboutPanel"));
    panel->setWindowTitle(tr("About"));
    auto *column = new QVBoxLayout(panel);
    m_titleAndVersion = new QLabel(panel);
    m_titleAndVersion->setObjectName(QStringLiteral("titleAndVersion"));
    m_titleAndVersion->setAlignment(Qt::AlignHCenter);
    m_titleAndVersion->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    m_buildDate = new QLabel(panel);
    m_buildDate->setObjectName(QStringLiteral("buildDate"));
    m_buildDate->setAlignment(Qt::AlignHCenter);
    auto link = [this, panel](const QString &text, const char *name, void (ZQAboutInfoController::*slot)()) {
        auto *button = new QPushButton(text, panel);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("color: #2a62c9; text-decoration: underline;"));
        connect(button, &QPushButton::clicked, this, slot);
        return button;
    };
    column->addWidget(m_titleAndVersion);
    column->addWidget(m_buildDate);
    column->addWidget(link(buttonHomePageString(), "homeButton", &ZQAboutInfoController::homeClick), 0, Qt::AlignHCenter);
    column->addWidget(link(buttonSupportString(), "contactButton", &ZQAboutInfoController::contactClick), 0, Qt::AlignHCenter);
    auto *ok = new QPushButton(tr("OK"), panel);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ZQAboutInfoController::OKClick);
    column->addWidget(ok, 0, Qt::AlignRight);
    panel->setMinimumWidth(360);
    m_panel = panel;
}

void ZQAboutInfoController::updateStatus()
{
    // The compiler fills in both macros when it compiles this source file, so the text dates this
    // file's compilation, not the last link of the program.
    m_buildDate->setText(buildDateText(QStringLiteral(__DATE__), QStringLiteral(__TIME__)));
    m_titleAndVersion->setText(QStringLiteral("%1 %2").arg(KWBundleName(), KWBundleShortVersion()));
}

void ZQAboutInfoController::showWithInWindow(QWidget *window)
{
    ensurePanel();
    updateStatus();
    // Passing the flags keeps the panel a window of its own; setParent without them would clear
    // them and embed the panel in the window. From here on the window owns the panel and deletes
    // it with itself.
    if (m_panel->parentWidget() != window)
        m_panel->setParent(window, m_panel->windowFlags() | Qt::Sheet);
    m_panel->setWindowModality(Qt::WindowModal);
    // Returns at once, unlike exec; the sheet is closed later through OKClick or by the user.
    m_panel->open();
}

void ZQAboutInfoController::OKClick()
{
    if (m_panel)
        m_panel->accept();
}

void ZQAboutInfoController::homeClick()
{
    KWOpenURLInBrowser(buttonHomePageString());
}

void ZQAboutInfoController::contactClick()
{
    // The hand-off may fail at once (no xdg-email) or later on its waiting thread (no mail
    // program behind it): either way the user hears of it here, on the GUI thread.
    QPointer<ZQAboutInfoController> self(this);
    // Holds a guarded pointer instead of this, because the answer may come after the controller
    // was destroyed; the alert is then dropped.
    const auto tell = [self] {
        if (self)
            self->showNoMailProgramAlert();
    };
    const bool started = ZQAppleScriptHandle::sendEmailWithMail(buttonSupportString(), KWContactTitle(), {}, QString(),
                                                                [tell] {
                                                                    // Queued to the application object, not to the
                                                                    // controller, which may be gone by then. The guarded
                                                                    // pointer is thus tested on the GUI thread, where
                                                                    // the controller lives. Without an application
                                                                    // object the failure goes unreported.
                                                                    if (QCoreApplication *app = QCoreApplication::instance())
                                                                        QMetaObject::invokeMethod(app, tell, Qt::QueuedConnection);
                                                                });
    if (!started)
        tell();
}

void ZQAboutInfoController::showNoMailProgramAlert()
{
    // The alert belongs to the about panel, or stands alone when the panel no longer exists.
    auto *alert = new QMessageBox(QMessageBox::Warning, KWBundleName(), tr("No mail program could be opened."), QMessageBox::Ok, m_panel);
    alert->setObjectName(QStringLiteral("noMailProgramAlert"));
    alert->setInformativeText(tr("Please write to %1 from your mail program.").arg(buttonSupportString()));
    // Lets the user select the support address and copy it into a mail program.
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Nothing keeps a pointer to the alert, so it has to delete itself once closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

QDialog *ZQAboutInfoController::aboutPanel() const { return m_panel; }
QLabel *ZQAboutInfoController::titleAndVersion() const { return m_titleAndVersion; }
QLabel *ZQAboutInfoController::buildDate() const { return m_buildDate; }

// ---- Log window ----

ZQLogController::ZQLogController(QObject *parent) : QObject(parent)
{
    // Created without a parent, so the destructor has to delete it.
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("logWindow"));
    window->setWindowTitle(tr("Log"));
    window->resize(560, 360);
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    m_loggerView = new QTextEdit(window);
    m_loggerView->setReadOnly(true);
    m_loggerView->setStyleSheet(QStringLiteral("background: black;"));
    column->addWidget(m_loggerView);
    m_window = window;
}

ZQLogController::~ZQLogController()
{
    delete m_window.data();
}

void ZQLogController::append(const QString &text, const QColor &colour)
{
    // This is a copy of the view's cursor: moving it to the end leaves the user's own cursor and
    // selection where they are. Edits through a cursor also work on a read-only view.
    QTextCursor cursor = m_loggerView->textCursor();
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colour);
    cursor.insertText(text, format);
}

void ZQLogController::appendLogMsg(const QString &text)
{
    // The time is taken in the calling thread, before queuing, so it tells when the message was
    // logged and not when it was displayed. Both values go into one arg call, so a "%1" inside the
    // text is left as it is.
    const QString line = QStringLiteral("%1  :  %2\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd  hh-mm-ss")), text);
    // With this as the context, a call still queued when the controller is destroyed is discarded.
    QMetaObject::invokeMethod(this, [this, line] { append(line, QColor(Qt::green)); }, Qt::QueuedConnection);
}

void ZQLogController::printLogMsg(const QString &text)
{
    // No line break is added, so successive texts run on in the same line unless the caller
    // supplies one.
    QMetaObject::invokeMethod(this, [this, text] { append(text, QColor::fromRgbF(0.6f, 1.0f, 0.0f)); }, Qt::QueuedConnection);
}

void ZQLogController::clearLog()
{
    m_loggerView->clear();
}

void ZQLogController::showLogView()
{
    m_window->show();
    // show does not bring forward a window that is already visible behind others.
    m_window->raise();
}

QWidget *ZQLogController::window() const { return m_window; }
QTextEdit *ZQLogController::loggerView() const { return m_loggerView; }
