/*
 * Draws a mention pill in steps: the constructor measures the text, start asks for the logo, the
 * logo's end queues the drawing, and the drawing task stores the image and emits finished. Colour,
 * logo and sizes are set before the task is queued and read by it without a lock, so they must not
 * change afterwards. Only the result, which other threads may ask for, has a mutex.
 */
#include "MentionImageResponse.h"

#include "AsyncLogoImageProvider.h"
#include "LogoImageResponse.h"
#include "communication-sdk/Color.h"
#include "communication-sdk/Participant.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/text/QMLHelpers.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <utility>

namespace {

// The pill's image says it has this ratio whatever screen it was drawn for.
constexpr double kResultPixelRatio = 8;
// Lifts the text: its box starts 2.25 above the pill and, being higher by as much, still ends at
// the pill's lower edge.
constexpr double kTextTop = -2.25;
// Names longer than this are elided: the name in a mention's mark-up is the sender's choice.
constexpr double kMaxTextWidth = 1024;

// Without a QGuiApplication there is no screen ratio to ask for, and qGuiApp must not be used.
double applicationPixelRatio() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
               ? qGuiApp->devicePixelRatio()
               : 1.0;
}

QFont pillFont(int textSize) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(textSize);
    return font;
}

QColor colourOf(const vantorel::Participant& participant) {
    const std::shared_ptr<vantorel::Color> colour = participant.getColor();
    return colour ? QColor(colour->r, colour->g, colour->b) : QColor();
}

} // namespace

// One thread: a pill is drawn in a moment, and Qt's text drawing on several threads shares the
// font files' caches under locks of Qt's own, which ThreadSanitizer cannot follow.
WorkerPool& MentionImageResponse::drawingPool() {
    static WorkerPool pool(1);
    return pool;
}

MentionImageResponse::MentionImageResponse(const QString& text, int textSize,
                                           std::shared_ptr<vantorel::Participant> participant,
                                           AsyncLogoImageProvider* logoProvider)
    : text_(QFontMetricsF(pillFont(textSize)).elidedText(text, Qt::ElideRight, kMaxTextWidth)),
      textSize_(textSize), devicePixelRatio_(applicationPixelRatio()), participant_(std::move(participant)),
      logoProvider_(logoProvider) {
    // Measured on the elided text, so a long name cannot widen the pill past the limit.
    const QFontMetricsF metrics(pillFont(textSize_));
    textWidth_ = metrics.horizontalAdvance(text_);
    height_ = 0.9 * metrics.height();
    qDebug() << "Height = " << height_;
}

void MentionImageResponse::start() {
    if (logoProvider_ == nullptr || !participant_) {
        startDrawing();
        return;
    }
    // The logo is asked for in device pixels: a height of 16.2 at ratio 1.5 gives 16 · 1.5 = 24.
    const int side = static_cast<int>(std::lround(std::floor(height_) * devicePixelRatio_));
    logo_.reset(logoProvider_->requestLogo(participant_, QSize(side, side)));
    colour_ = colourOf(*participant_);
    connect(logo_.get(), &QQuickImageResponse::finished, this, &MentionImageResponse::startDrawing);
    // The logo may have finished before the connection was made, and its signal would then not
    // come.
    if (logo_->isFinished()) {
        startDrawing();
    }
}

MentionImageResponse::~MentionImageResponse() {
    // The drawing reads the members, so it has to end before they go. The logo response is
    // destroyed after this, which ends its own wait.
    if (task_.valid()) {
        task_.wait();
    }
}

void MentionImageResponse::startDrawing() {
    // The check in start and the logo's signal can both lead here; the exchange lets only the
    // first one through.
    if (started_.exchange(true)) {
        return;
    }
    auto ended = std::make_shared<std::promise<void>>();
    task_ = ended->get_future();
    drawingPool().start([this, ended] {
        draw();
        ended->set_value();
    });
}

void MentionImageResponse::draw() {
    QImage logo;
    if (logo_) {
        const std::unique_ptr<QQuickTextureFactory> factory(logo_->textureFactory());
        logo = factory ? factory->image() : QImage();
    }
    // Text 50 wide in a pill 18 high gives 50 + 10 = 60 without logo, 5 on either side, and 50 +
    // 18 + 5 = 73 with one, where the logo's square takes the left 18.
    const double width = logo.isNull() ? textWidth_ + 10 : textWidth_ + height_ + 5;
    QImage pill(QSize(static_cast<int>(std::floor(width)) + 1, static_cast<int>(std::floor(height_))) *
                    devicePixelRatio_,
                QImage::Format_ARGB32_Premultiplied);
    // Makes the painter work in logical units, the ones the text was measured in.
    pill.setDevicePixelRatio(devicePixelRatio_);
    pill.fill(Qt::transparent);

    QPainter painter(&pill);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawRoundedRect(QRectF(0, 0, width, height_), height_ / 2, height_ / 2);
    painter.setPen(QMLHelpers::isLight(colour_) ? Qt::black : Qt::white);
    painter.setFont(pillFont(textSize_));
    const double textLeft = logo.isNull() ? 5 : height_;
    painter.drawText(QRectF(textLeft, kTextTop, textWidth_, height_ - kTextTop), text_, QTextOption());
    if (!logo.isNull()) {
        painter.drawImage(QRectF(0, 0, height_, height_), logo);
    }
    painter.end();

    // Changed only after painting, as it would alter the painter's scale; the pixels stay the
    // same.
    pill.setDevicePixelRatio(kResultPixelRatio);
    {
        const std::lock_guard lock(resultMutex_);
        result_ = pill;
    }
    // Comes after the result is stored, since receivers ask for the texture in answer to it.
    emit finished();
}

QImage MentionImageResponse::result() const {
    const std::lock_guard lock(resultMutex_);
    return result_;
}

QQuickTextureFactory* MentionImageResponse::textureFactory() const {
    const QImage pill = result();
    return pill.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(pill);
}
