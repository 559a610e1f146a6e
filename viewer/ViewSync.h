#pragma once
// Locks the views of several image panes together: when one pane's zoom or
// scroll position changes, the others take the same zoom and scroll to the same
// place in percent of their image, so charts of different sizes line up.
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

class ImagePane;

class ViewSync : public QObject
{
    Q_OBJECT
public:
    explicit ViewSync(QObject *parent = nullptr);

    // Locked or not; locking lines the others up with the first pane.
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }

    // Panes that follow one another while locked; a deleted pane drops out.
    void addPane(ImagePane *pane);
    void removePane(ImagePane *pane);
    QList<ImagePane *> panes() const;

    // The centre of a pane's view in fractions of its image (0..1 each way).
    static QPointF viewCentre(const ImagePane &pane);
    // Scrolls a pane so that the centre of its view is at centre.
    static void setViewCentre(ImagePane &pane, const QPointF &centre);

private:
    void follow(ImagePane *leader);

    QList<QPointer<ImagePane>> m_panes;
    bool m_locked = false;
    bool m_following = false;  // the others are being moved
};
