#include "convertAndProfile/ProfilePanel/ZQProfilePreviewCell.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>

namespace {

const QColor kSelectedFill = QColor::fromRgbF(0.2196, 0.4588, 0.8431);
const QColor kRecommendColor = QColor::fromRgbF(0, 0.7, 0.3);
// Light on the selected row's blue: a full green there is hardly legible.
const QColor kRecommendSelectedColor = QColor::fromRgbF(0.75, 1.0, 0.75);

void setTextColor(QLabel *label, const QColor &color)
{
    if (!label)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QString orEmpty(const QString &text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// The left column's texts end before the speed and quality column, which starts at x 320.
constexpr int kTextColumnWidth = 310;

// One line that ends with an ellipsis where it does not fit; the whole text is the tooltip.
void setElidedLine(QLabel *label, const QString &text)
{
    const QString shown = orEmpty(text);
    label->setText(label->fontMetrics().elidedText(shown, Qt::ElideRight, label->width()));
    label->setToolTip(shown);
}

} // namespace

ZQProfilePreviewCell::ZQProfilePreviewCell(QWidget *parent)
    : ZQProfilePreviewCell(Layout::Standard, parent)
{
}

ZQProfilePreviewCell::ZQProfilePreviewCell(Layout layout, QWidget *parent)
    : QWidget(parent), m_layout(layout)
{
    resize(width(), kCellHeight);
    makeInit();
}

ZQProfilePreviewCell::~ZQProfilePreviewCell() = default;

QRect ZQProfilePreviewCell::fromBottom(int x, int y, int width, int height)
{
    return QRect(x, kCellHeight - y - height, width, height);
}

QLabel *ZQProfilePreviewCell::makeLabel(const QRect &bottomRect, int pointSize, bool bold)
{
    auto *label = new QLabel(this);
    QFont font = label->font();
    font.setPixelSize(pointSize);   // one point of the layout is one pixel
    font.setBold(bold);
    label->setFont(font);
    label->setGeometry(bottomRect);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setText(QString(QLatin1String("")));
    return label;
}

void ZQProfilePreviewCell::makeInit()
{
    m_profileTitle = makeLabel(fromBottom(10, 40, kTextColumnWidth, 30), 14, true);
    m_describe = makeLabel(QRect(), 10);
    if (m_layout == Layout::DVD) {
        m_describe->setWordWrap(true);
        m_describe->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        m_otherInfo = makeLabel(fromBottom(10, 3, kTextColumnWidth, 14), 10);
    }
    if (m_layout == Layout::Standard) {
        m_levelSilder = new QSlider(Qt::Horizontal, this);
        m_levelSilder->setObjectName(QStringLiteral("levelSilder"));
        m_levelSilder->setRange(0, 2);
        m_levelSilder->setSingleStep(1);
        m_levelSilder->setPageStep(1);
        m_levelSilder->setTickInterval(1);
        m_levelSilder->setTickPosition(QSlider::TicksAbove);
        m_levelSilder->setGeometry(fromBottom(330, 25, 100, 26));
        m_levelSilder->setFocusPolicy(Qt::NoFocus);
        connect(m_levelSilder, &QSlider::valueChanged, this, &ZQProfilePreviewCell::sliderTrackEvent);

        m_speedLabelLeft = makeLabel(fromBottom(320, 5, 40, 12), 9);
        m_speedLabelLeft->setText(tr("Fast"));
        m_speedLabelRight = makeLabel(fromBottom(410, 5, 40, 12), 9);
        m_speedLabelRight->setText(tr("Slow"));
        m_speedLabelRight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_qualtyLabelLeft = makeLabel(fromBottom(320, 55, 40, 12), 9);
        m_qualtyLabelLeft->setText(tr("LQ"));
        m_qualtyLabelRight = makeLabel(fromBottom(410, 55, 40, 12), 9);
        m_qualtyLabelRight->setText(tr("HQ"));
        m_qualtyLabelRight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    placeFields();
    applyColors();
}

void ZQProfilePreviewCell::placeFields()
{
    if (m_layout == Layout::DVD)
        m_describe->setGeometry(m_recommended ? fromBottom(10, 2, 400, 30) : fromBottom(10, 10, 400, 30));
    else
        m_describe->setGeometry(m_recommended ? fromBottom(10, 18, kTextColumnWidth, 14)
                                              : fromBottom(10, 23, kTextColumnWidth, 14));
}

void ZQProfilePreviewCell::setProfileTitle(const QString &title)
{
    setElidedLine(m_profileTitle, title);
}

void ZQProfilePreviewCell::setDescribe(const QString &text)
{
    // One line ends with an ellipsis where it does not fit; the whole text is the tooltip.
    const QString shown = orEmpty(text);
    m_describe->setText(m_layout == Layout::DVD
                            ? shown
                            : m_describe->fontMetrics().elidedText(shown, Qt::ElideRight, m_describe->width()));
    m_describe->setToolTip(text);
}

void ZQProfilePreviewCell::setBottomOtherInfomationText(const QString &text)
{
    if (m_otherInfo)
        setElidedLine(m_otherInfo, text);
}

void ZQProfilePreviewCell::setConvert_model(int phase)
{
    m_convertModel = qBound(0, phase, 2);
    if (m_levelSilder) {
        const QSignalBlocker blocker(m_levelSilder);
        m_levelSilder->setValue(m_convertModel);
    }
}

void ZQProfilePreviewCell::sliderTrackEvent(int value)
{
    m_convertModel = value;
    Q_EMIT qualityModelChanged(this);
}

void ZQProfilePreviewCell::setRecommend(bool recommended)
{
    m_recommended = recommended;
    if (recommended && !m_recommandLabel) {
        m_recommandLabel = makeLabel(fromBottom(10, 33, kTextColumnWidth, 14), 10);
        m_recommandLabel->setText(tr("\u27a4 Recommended"));
        m_recommandLabel->show();
    } else if (!recommended && m_recommandLabel) {
        delete m_recommandLabel;
        m_recommandLabel = nullptr;
    }
    placeFields();
    applyColors();
}

void ZQProfilePreviewCell::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    applyColors();
    update();
}

void ZQProfilePreviewCell::applyColors()
{
    const QColor text = m_selected ? QColor(Qt::white) : QColor(Qt::black);
    for (QLabel *label : {m_profileTitle, m_describe, m_otherInfo, m_speedLabelLeft, m_speedLabelRight,
                          m_qualtyLabelLeft, m_qualtyLabelRight})
        setTextColor(label, text);
    setTextColor(m_recommandLabel, m_selected ? kRecommendSelectedColor : kRecommendColor);
}

void ZQProfilePreviewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_selected) {
        painter.fillRect(rect(), kSelectedFill);
        return;
    }
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(Qt::lightGray));
    painter.drawLine(0, 0, width(), 0);
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
