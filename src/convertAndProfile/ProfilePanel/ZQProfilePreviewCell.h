#pragma once
// One row of the profile preview list, 80 points high: the profile's title, description and
// summary line, a "Recommended" line for recommended profiles, and a three-stop speed/quality
// slider (phases 0..2) between "Fast"/"LQ" and "Slow"/"HQ". Moving the slider stores its stop as
// the row's phase and emits qualityModelChanged. A selected row is filled blue with white text.
// The DVD and music variants leave out parts of it (their own classes).

#include <QtWidgets/QWidget>

class QLabel;
class QSlider;

class ZQProfilePreviewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellHeight = 80;

    explicit ZQProfilePreviewCell(QWidget *parent = nullptr);
    ~ZQProfilePreviewCell() override;

    // A null text shows the empty text.
    void setProfileTitle(const QString &title);
    void setDescribe(const QString &text);
    void setBottomOtherInfomationText(const QString &text);
    // Moves the slider to the phase (held within 0..2) and stores it.
    void setConvert_model(int phase);
    int convert_model() const { return m_convertModel; }
    void setRecommend(bool recommended);
    bool isRecommend() const { return m_recommended; }
    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QLabel *profileTitle() const { return m_profileTitle; }
    QLabel *describe() const { return m_describe; }
    // Null in the DVD variant.
    QLabel *otherInfo() const { return m_otherInfo; }
    // Null in the DVD and music variants.
    QSlider *levelSilder() const { return m_levelSilder; }
    // Null unless the row is recommended.
    QLabel *recommandLabel() const { return m_recommandLabel; }

Q_SIGNALS:
    // The slider moved to another stop: the row's phase changed.
    void qualityModelChanged(ZQProfilePreviewCell *cell);

protected:
    // The parts a variant shows.
    enum class Layout { Standard, DVD, Music };
    ZQProfilePreviewCell(Layout layout, QWidget *parent);

    void paintEvent(QPaintEvent *event) override;

private:
    void makeInit();
    void sliderTrackEvent(int value);
    void placeFields();
    void applyColors();
    // A rectangle given from the cell's bottom-left corner, in widget coordinates.
    static QRect fromBottom(int x, int y, int width, int height);
    QLabel *makeLabel(const QRect &bottomRect, int pointSize, bool bold = false);

    Layout m_layout = Layout::Standard;
    QLabel *m_profileTitle = nullptr;
    QLabel *m_describe = nullptr;
    QLabel *m_otherInfo = nullptr;
    QSlider *m_levelSilder = nullptr;
    QLabel *m_speedLabelLeft = nullptr;
    QLabel *m_speedLabelRight = nullptr;
    QLabel *m_qualtyLabelLeft = nullptr;
    QLabel *m_qualtyLabelRight = nullptr;
    QLabel *m_recommandLabel = nullptr;
    bool m_selected = false;
    bool m_recommended = false;
    int m_index = 0;
    int m_convertModel = 0;
};
