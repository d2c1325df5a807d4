/*
 * Each change of the input starts, restarts or stops one timer, and the output takes the input's
 * value when that timer fires.
 */
#include "tavimo/items/QmlDelay.h"

#include <QTimerEvent>

QmlDelay::QmlDelay(QObject* parent) : QObject(parent) {}

void QmlDelay::setInput(bool input) {
    if (input == input_) {
        return;
    }
    input_ = input;
    emit InputValueChanged();
    if (input_ == output_) {
        timer_.stop();
        return;
    }
    timer_.start(input_ ? raiseDelay_ : fallDelay_, Qt::CoarseTimer, this);
}

void QmlDelay::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until stopped, and one change needs one shot.
    timer_.stop();
    output_ = input_;
    emit OutputChanged();
}
