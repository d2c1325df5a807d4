#include "tavimo/models/calls/VideoWindow.h"

#include "tavimo/models/calls/VideoControls.h"

#include <QGuiApplication>

namespace {

constexpr int kVideoWidth = 640;
constexpr int kVideoHeight = 480;
constexpr int kPreviewSide = 80;

// The media engine draws with X11 and asks the X server about the id it is given: an id of
// another platform (Wayland, the offscreen platform) would take the process down with it.
void* handleOf(const QWindow* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    return reinterpret_cast<void*>(window->winId());
}

} // namespace

VideoWindow::VideoWindow(QWindow* parent)
    : QWindow(parent), videoArea_(new QWindow(this)), previewArea_(new QWindow(this)) {
    setFlags(Qt::WindowStaysOnTopHint);
    videoArea_->setWidth(kVideoWidth);
    videoArea_->setHeight(kVideoHeight);
    videoArea_->setVisible(true);
    previewArea_->setWidth(kPreviewSide);
    previewArea_->setHeight(kPreviewSide);
    previewArea_->setX(kVideoWidth - kPreviewSide);
    previewArea_->setY(kVideoHeight - kPreviewSide);
    previewArea_->setVisible(true);
    // Shown once so that the window and its areas exist natively before the engine asks.
    show();
    resize(kVideoWidth, kVideoHeight);
    hide();
}

void VideoWindow::requestX11Platform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qgetenv("XDG_SESSION_TYPE") == "wayland") {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

void VideoWindow::attachControls(VideoControls* controls) {
    controls->setParent(this);
    controls->setWidth(kVideoWidth);
    controls->setY(kVideoHeight);
    controls->show();
    show();
    resize(kVideoWidth, kVideoHeight + controls->height());
    hide();
}

void VideoWindow::setPreviewVisible(bool visible) {
    previewArea_->setVisible(visible);
}

void* VideoWindow::videoHandle() const {
    return handleOf(videoArea_);
}

void* VideoWindow::previewHandle() const {
    return handleOf(previewArea_);
}
