#pragma once
// The tag editor sheet: the output file name, display name, artist, comments and genre of one
// task-list item (a file, file group, slideshow or DVD). The output name is shown with the
// profile's file-name suffix in place of its extension and stored with the suffix appended
// unless it already ends in it (any case). Done stores and asks the rows to redraw; Apply to
// All stores and posts "KWNotificationApplytoAllNodeInfo" with the item's KWNodeInfo, and the
// sheet stays open; Cancel stores nothing.
//
// The item is held through a weak reference: an item removed while the sheet is open is
// neither kept alive nor written.
//
// GUI thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

class KWNodeInfo;
class QDialog;
class QLineEdit;
class QPushButton;
class ZQBasicMediaNode;

class KWNodeTagController : public QObject {
    Q_OBJECT
public:
    explicit KWNodeTagController(QObject *parent = nullptr);
    ~KWNodeTagController() override;

    void setMediaNode(const std::shared_ptr<ZQBasicMediaNode> &item) { m_mediaNode = item; }
    std::shared_ptr<ZQBasicMediaNode> mediaNode() const { return m_mediaNode.lock(); }
    // Fills the fields from the item and opens the sheet on the window.
    void displayTagEditorOnWindow(QWidget *window);
    void onDone();
    void onCancel();
    void onApple2All();

    // The item's tags; null for an item without them (or none).
    static std::shared_ptr<KWNodeInfo> nodeInfoOf(const std::shared_ptr<ZQBasicMediaNode> &item);
    // The file-name suffix of the item's profile; null without a profile.
    static QString profileSuffixOf(const std::shared_ptr<ZQBasicMediaNode> &item);

    QDialog *panel() const;
    QLineEdit *outputNameField() const;
    QLineEdit *nameField() const;
    QLineEdit *artistField() const;
    QLineEdit *commentsField() const;
    QLineEdit *genreField() const;

private:
    void ensurePanel();
    void configTextFieldWithNodeInfo();
    void updateNodeInfo();

    std::weak_ptr<ZQBasicMediaNode> m_mediaNode;
    QPointer<QDialog> m_panel;
    QPointer<QLineEdit> m_outputname;
    QPointer<QLineEdit> m_name;
    QPointer<QLineEdit> m_artist;
    QPointer<QLineEdit> m_comments;
    QPointer<QLineEdit> m_genre;
};
