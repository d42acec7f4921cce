#pragma once
// The about sheet (name and version, build date and time, the home page link and a contact link
// that composes a support mail with KWContactTitle() as subject, or tells the user when no mail
// program could be opened) and the log window (a text view
// to which timestamped lines are appended from any thread; nothing in the program shows it).
//
// GUI thread, except appendLogMsg and printLogMsg, which any thread may call.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QColor;
class QDialog;
class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;

inline const QString kZQHomePageAddress = QStringLiteral("https://www.quorvane.com/velmora/");
inline const QString kZQSupportAddress = QStringLiteral("support@quorvane.com");

class ZQAboutInfoController : public QObject {
    Q_OBJECT
public:
    explicit ZQAboutInfoController(QObject *parent = nullptr);
    ~ZQAboutInfoController() override;

    // The build date text: double spaces, then single spaces, become "-" ("Dec  5 2026" gives
    // "Dec-5-2026"), then a space and the time.
    static QString buildDateText(const QString &date, const QString &time);

    void showWithInWindow(QWidget *window);
    void OKClick();
    void homeClick();
    void contactClick();

    QDialog *aboutPanel() const;
    QLabel *titleAndVersion() const;
    QLabel *buildDate() const;
    QString buttonHomePageString() const { return kZQHomePageAddress; }
    QString buttonSupportString() const { return kZQSupportAddress; }

private:
    void ensurePanel();
    void updateStatus();
    // Tells the user that no mail program opened, with the support address to write to.
    void showNoMailProgramAlert();

    QPointer<QDialog> m_panel;
    QPointer<QLabel> m_titleAndVersion;
    QPointer<QLabel> m_buildDate;
};

class ZQLogController : public QObject {
    Q_OBJECT
public:
    explicit ZQLogController(QObject *parent = nullptr);
    ~ZQLogController() override;
    // No shared log window exists.
    static ZQLogController *instance() { return nullptr; }

    // "<time>  :  <text>\n" in the log colour; time as "yyyy-MM-dd  hh-mm-ss". Queued for the GUI
    // thread without waiting.
    void appendLogMsg(const QString &text);
    // The bare text in light green, queued likewise.
    void printLogMsg(const QString &text);
    void clearLog();
    void showLogView();
    QWidget *window() const;
    QTextEdit *loggerView() const;

private:
    void append(const QString &text, const QColor &colour);
    QPointer<QWidget> m_window;
    QPointer<QTextEdit> m_loggerView;
};
