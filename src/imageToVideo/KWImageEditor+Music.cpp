// The slideshow editor's background music: the music table, adding and removing tracks, and the
// photo duration that follows the music's length.

#include "imageToVideo/KWImageEditor.h"

#include "Utilities/KWFormat.h"
#include "Utilities/Utilities.h"
#include "model/KWGraphicsNode.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QTableWidget>

namespace {

// The new item has no owner until setItem hands it to the table.
QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

} // namespace

void KWImageEditor::reloadMusicTable()
{
    const int rows = m_graphicsNode ? int(m_graphicsNode->audioTracks().size()) : 0;
    m_audioList->clearContents();
    m_audioList->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        // A null track still gets a row, with an empty name and zero duration, so table rows and
        // track positions stay equal; buttonCellClick relies on that.
        const auto &track = m_graphicsNode->audioTracks().at(row);
        const QString path = track ? track->audioPath() : QString();
        m_audioList->setItem(row, 0, cell(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)));
        m_audioList->setItem(row, 1, cell(KWFormatDuration(track ? track->audioDuration() : 0)));
        auto *remove = cell(QStringLiteral("x"), Qt::AlignCenter);
        remove->setToolTip(tr("Remove this music"));
        m_audioList->setItem(row, 2, remove);
    }
}

void KWImageEditor::addMovieMusic()
{
    if (!m_graphicsNode)
        return;
    auto *panel = new QFileDialog(m_panel, tr("Add Background Music"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilter(tr("Music (*.mp3 *.m4a)"));
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        addMusicPanelDidEndReturnCode(result == QDialog::Accepted ? 1 : 0, panel->selectedFiles());
    });
    m_addMusicPanel = panel;
    panel->open();
}

void KWImageEditor::addMusicPanelDidEndReturnCode(int code, const QStringList &files)
{
    // The panel is not blocking, so the slideshow may have been dropped while it was open.
    if (code != 1 || !m_graphicsNode)
        return;
    for (const QString &file : files)
        m_graphicsNode->audioTracks().append(
            KWGraphicsAudio::graphicsAudio(QDir::cleanPath(QFileInfo(file).absoluteFilePath())));
    musicDidChange();
}

void KWImageEditor::buttonCellClick()
{
    if (!m_graphicsNode)
        return;
    const QList<QTableWidgetSelectionRange> ranges = m_audioList->selectedRanges();
    if (ranges.isEmpty())
        return;
    // The table allows one selected row, so the first range names it. The row is also the track's
    // position in the list.
    const int row = ranges.first().topRow();
    if (row < 0 || row >= m_graphicsNode->audioTracks().size())
        return;
    m_graphicsNode->audioTracks().removeAt(row);
    musicDidChange();
}

// Needs a slideshow, which both callers have checked. The track list must already be changed,
// since the table, the total and the new photo duration are all worked out from it.
void KWImageEditor::musicDidChange()
{
    reloadMusicTable();
    Q_EMIT totalAudioDurationChanged();
    setStateOfAutoCaltulate(!m_graphicsNode->audioTracks().isEmpty());
    autoCalculate();
}

void KWImageEditor::setStateOfAutoCaltulate(bool on)
{
    m_stateOfAutoCaltulate = on;
    Q_EMIT stateOfAutoCaltulateChanged();
}

void KWImageEditor::autoCalculate()
{
    if (!m_graphicsNode)
        return;
    const float best = m_graphicsNode->bestDisplayDuration();
    // The exact value is stored and only its text is rounded: 3.27 stays 3.27 in the setting while
    // the box shows "3.3". Storing comes before the signals below, because the total they refresh
    // is read from the slideshow.
    m_graphicsNode->setting()->setInterval(best);
    const QString text = KWFormat("%.1f", double(best));
    setDisplayDurations(QStringList{text} + defaultDurations());
    // setValueOfDuration is not used here, as it would write the rounded text back as the interval
    // and restart the preview.
    setValueOfDurationText(text);
}
