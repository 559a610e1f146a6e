#pragma once
// The status bar's image panels as observers of the chart document: the mode
// with the file on show, the zoom, and the picture's size in pixels; each is
// hidden while no picture is on show.
#include <QObject>

class ChartDocument;
class ImagePane;
class QLabel;

class DocumentStatus : public QObject
{
    Q_OBJECT
public:
    // Follows doc from now on; the picture's size is read from pane.
    DocumentStatus(const ChartDocument *doc, const ImagePane *pane, QLabel *mode, QLabel *zoom, QLabel *size,
                   QObject *parent);

private:
    void show();

    const ChartDocument *m_doc;
    const ImagePane *m_pane;
    QLabel *m_mode;
    QLabel *m_zoom;
    QLabel *m_size;
};
