#pragma once

#include <QImage>
#include <QList>
#include <QObject>

// One clickable icon of the video window's bar, showing one of its images (for example one
// for on and one for off).
class Control : public QObject {
    Q_OBJECT
public:
    // At least one image; the first is shown.
    Control(QList<QImage> images, QObject* parent = nullptr);

    const QImage& currentImage() const { return images_.at(active_); }
    int activeImage() const { return active_; }

public slots:
    void click();
    // An index outside the images, or the one shown, changes nothing.
    void setActiveImage(int index);

signals:
    void clicked();
    void imageChanged();

private:
    QList<QImage> images_;
    int active_ = 0;
};
