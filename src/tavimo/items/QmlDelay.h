#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// A boolean that follows its input after a delay: raiseDelay when the input became true,
// fallDelay when it became false. A pulse of the input that returns to the output's value
// before the delay ends never reaches the output.
class QmlDelay : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Delay)
    Q_PROPERTY(bool input READ input WRITE setInput NOTIFY InputValueChanged)
    Q_PROPERTY(bool output READ output NOTIFY OutputChanged)
    Q_PROPERTY(int raiseDelay READ raiseDelay WRITE setRaiseDelay)
    Q_PROPERTY(int fallDelay READ fallDelay WRITE setFallDelay)
public:
    explicit QmlDelay(QObject* parent = nullptr);

    bool input() const { return input_; }
    void setInput(bool input);
    bool output() const { return output_; }
    int raiseDelay() const { return raiseDelay_; }
    void setRaiseDelay(int milliseconds) { raiseDelay_ = milliseconds; }
    int fallDelay() const { return fallDelay_; }
    void setFallDelay(int milliseconds) { fallDelay_ = milliseconds; }

signals:
    void InputValueChanged();
    void OutputChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool input_ = false;
    bool output_ = false;
    int raiseDelay_ = 0;
    int fallDelay_ = 0;
    QBasicTimer timer_;
};
