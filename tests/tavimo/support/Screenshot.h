#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QQuickWindow;

// Pixel tests of QML items: a scene of a fixed size is rendered at scale 1 (off screen by Qt
// Quick's software renderer, or under Xvfb where it needs OpenGL) and compared with a reference
// picture in data/screenshots/. With TAVIMO_UPDATE_SCREENSHOTS=1 in the environment the
// references are written instead, by the one command
//   TAVIMO_UPDATE_SCREENSHOTS=1 ctest --test-dir build/asan -L tavimo -R '<test>'
// (then look at the written pictures before committing them).
//
// The pixels are the same on every machine because the harness, not the test, sees to it that
// a picture is taken only of a settled scene. Every picture goes through grabSettled (render,
// the Quick Test files' Pictures.compare and the page scenes' grab use it), which waits until:
// - the fonts are the tests' own: ctest runs every desktop test with the fontconfig set-up of
//   tests/tavimo/CMakeLists.txt (FONTCONFIG_FILE), in which only DejaVu Sans, Sans Mono and
//   Serif exist, so that the program's fixed-width font is DejaVu Sans Mono and no other font
//   of the machine is a fallback; a run without it fails with that reason, not with pixels;
// - the caret does not blink: the cursor flash time is 0, so a focused field shows its caret
//   steadily (a test that wants none moves the focus away);
// - nothing loads: no image, loader or font loader of the scene is in the Loading state;
// - no animation or transition runs, except endless ones (a turning spinner), which the
//   test hides from the picture, and repeating timers (a call's clock), whose text the test
//   keeps steady;
// - no polish, layout or queued work is left: two pictures taken an event-loop turn and a
//   frame apart are equal.
// It waits for that up to kSettleSeconds; a scene that does not settle fails its check, with
// what was still pending in a warning before the failure.
namespace screenshot {

inline constexpr int kSettleSeconds = 30;
// How long a test waits for its window to be shown (or made active): tests that draw through
// the processor's OpenGL run side by side, each on an X server of its own, and on a busy
// machine the first frame of such a window takes many seconds.
inline constexpr int kWindowShownMilliseconds = 60'000;

// Renders the QML document (which may import Tavimo) in a window of the given size.
QImage render(const QByteArray& qml, const QSize& size);

// The window's picture once its scene has settled; a null image when it did not settle in
// time (the reason is logged as a warning).
QImage grabSettled(QQuickWindow& window);

// Empty when the image matches the reference <name>.png within a small tolerance per
// colour channel; otherwise what differs. The image is then kept as <name>.actual.png in
// the working folder.
QString compareWithReference(const QImage& image, const QString& name);

} // namespace screenshot
