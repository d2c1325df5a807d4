#pragma once

#include <QWindow>
#include <QtQml/qqml.h>

class VideoControls;

// The native top-level window the media engine draws a video call into: the remote video's
// area of 640×480, the own camera's 80×80 preview in its bottom-right corner, and, once
// attached, the bar of controls beneath them. It exists natively from construction on and
// starts hidden.
class VideoWindow : public QWindow {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit VideoWindow(QWindow* parent = nullptr);

    // Before the application object exists: a Wayland session runs the program on XWayland,
    // so that video calls have X11 windows, unless the user chose a platform.
    static void requestX11Platform();

    // The controls become a child beneath the video area, as wide as it; the window grows by
    // their height.
    void attachControls(VideoControls* controls);
    void setPreviewVisible(bool visible);
    QWindow* videoArea() const { return videoArea_; }
    QWindow* previewArea() const { return previewArea_; }
    // The handles the media engine draws into. On X11 the engine takes the window id itself
    // as its handle (it asks the X server about the value it is given), so the handle is the
    // id, not the address of a record holding it. None on any other platform.
    void* videoHandle() const;
    void* previewHandle() const;

private:
    QWindow* videoArea_;
    QWindow* previewArea_;
};
