/*
 * Shows the chart document's mode, zoom and picture size in three status labels. The constructor
 * connects the document's changed signal to show and calls show once, so the labels are right from
 * the start.
 */
#include "viewer/DocumentStatus.h"

#include "images/ChartDocument.h"
#include "images/ImageDisplay.h"
#include "tree/TextFit.h"
#include "viewer/ImagePane.h"

#include <QLabel>

DocumentStatus::DocumentStatus(const ChartDocument *doc, const ImagePane *pane, QLabel *mode, QLabel *zoom,
                               QLabel *size, QObject *parent)
    : QObject(parent), m_doc(doc), m_pane(pane), m_mode(mode), m_zoom(zoom), m_size(size)
{
    connect(doc, &ChartDocument::changed, this, &DocumentStatus::show);
    show();
}

void DocumentStatus::show()
{
    const QString shown = m_doc->fileShown();
    // The mode and zoom labels are shown only while a file name is on show.
    const bool on = !shown.isEmpty();
    m_mode->setText(on ? ImageDisplay::kindName(m_doc->mode()) + QStringLiteral(": ") + TextFit::capLength(shown)
                       : QString());
    m_mode->setVisible(on);
    // A zoom that cannot be rounded into qint16, or is not finite, reads as 0 %.
    const qint16 percent = ImageDisplay::roundZoom(m_doc->zoom()).value_or(0);
    m_zoom->setText(on ? QString::number(percent) + QStringLiteral(" %") : QString());
    m_zoom->setVisible(on);
    // The size label depends only on the pane, not on the file name.
    const bool picture = m_pane->hasImage() && !m_pane->isHidden();
    m_size->setText(picture ? QStringLiteral("%1 × %2 px").arg(m_pane->bitmapWidth()).arg(m_pane->bitmapHeight())
                            : QString());
    m_size->setVisible(picture);
}
