#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageResponse>
#include <QString>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>

class AsyncLogoImageProvider;
class LogoImageResponse;
class WorkerPool;

namespace vantorel {
class Participant;
} // namespace vantorel

// One mention pill: a rounded label in the person's colour with their logo at the left and
// the name, drawn by a task once the logo has loaded (at once without logo). Nothing is
// requested or drawn before start(), so that whoever waits for `finished` can connect first:
// a pill without logo, or with one already loaded, may be drawn before start() returns.
// Destroying the response ends its logo request and waits for the drawing.
class MentionImageResponse : public QQuickImageResponse {
public:
    // Without participant or logo provider the pill is red and has no logo. A text wider than
    // 1024 pixels at the text size is elided.
    MentionImageResponse(const QString& text, int textSize,
                         std::shared_ptr<vantorel::Participant> participant,
                         AsyncLogoImageProvider* logoProvider);
    // Requests the logo, or draws at once without one; called once.
    void start();
    ~MentionImageResponse() override;
    MentionImageResponse(const MentionImageResponse&) = delete;
    MentionImageResponse& operator=(const MentionImageResponse&) = delete;

    QQuickTextureFactory* textureFactory() const override;
    // The drawn pill; null until finished.
    QImage result() const;
    // Where every pill is drawn.
    static WorkerPool& drawingPool();

private:
    // Starts the drawing task, once however often it is called.
    void startDrawing();
    void draw();

    const QString text_;
    const int textSize_;
    const double devicePixelRatio_;
    double textWidth_ = 0;
    double height_ = 0;
    const std::shared_ptr<vantorel::Participant> participant_;
    AsyncLogoImageProvider* const logoProvider_;
    QColor colour_ = Qt::red;
    std::unique_ptr<LogoImageResponse> logo_;
    std::atomic<bool> started_ = false;
    std::future<void> task_;
    // Written by the task before it finishes.
    mutable std::mutex resultMutex_;
    QImage result_;
};
