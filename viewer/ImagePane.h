#pragma once
// The image pane: shows one image at a zoom in percent with scroll bars.
// (Placeholder until the image pane lands.)
#include <QWidget>

class ImagePane : public QWidget
{
    Q_OBJECT
public:
    explicit ImagePane(QWidget *parent = nullptr) : QWidget(parent) {}
};
