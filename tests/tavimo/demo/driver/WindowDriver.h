#pragma once

// Drives the program's own window for a test, through one JSON request a line on the
// standard input, answered in order by one JSON line on the standard output that holds
// "reply" (anything else there is not an answer). Items are found by object name among the
// window's visible items; clicks and keys go to the window as input events. Requests:
//   {"command":"enrolled","timeout":ms}               the enrolment ended in the ready state
//   {"command":"activate","timeout":ms}               the window is the active one
//   {"command":"wait","objectName":n,"property":p,"value":v,"timeout":ms}
//                                                     a visible item n whose p reads v
//   {"command":"waitContains","objectName":n,"property":p,"value":v,"timeout":ms}
//                                                     a visible item n whose p holds v
//   {"command":"waitMatches","objectName":n,"property":p,"value":v,"timeout":ms}
//                                                     a visible item n whose p matches the
//                                                     regular expression v
//   {"command":"waitGone","objectName":n,"timeout":ms} no visible item n
//   {"command":"waitText","text":t,"timeout":ms}      a visible item shows the text t
//   {"command":"mark","objectName":n,"property":p}    from now on, the values that p of the
//                                                     items n takes are kept (PropertyTrail)
//   {"command":"waitPassed","objectName":n,"property":p,"value":v,"timeout":ms}
//                                                     p of an item n has read v since the mark,
//                                                     however briefly
//   {"command":"click","objectName":n}                a left click in the middle of n
//   {"command":"hover","objectName":n}                the pointer moved onto the middle of n
//                                                     and left resting there
//   {"command":"drop","objectName":n,"file":f}        the file f dragged from a file manager
//                                                     and dropped on the middle of n
//   {"command":"copyFile","file":f}                   the clipboard holds the file f as a file
//                                                     manager's copy gives it
//   {"command":"chooseFile","file":f,"timeout":ms}    in the open file dialog, the path f typed
//                                                     over its file name, then Return, until the
//                                                     dialog has closed
//   {"command":"saveFile","file":f,"filter":t,"timeout":ms}
//                                                     in the open Qt Quick file dialog, the
//                                                     name filter t picked from its list, the
//                                                     path f typed over its file name, then
//                                                     its button that takes it clicked, until the
//                                                     dialog has closed
//   {"command":"type","text":t}                       the keys of the text
//   {"command":"key","key":k}                         a press of the key named as QKeySequence
//                                                     names it ("Return", "Shift+Return")
//   {"command":"picture","file":f}                    the window saved as a picture
// The property p "shownText" is an item's text as a reader sees it (mark-up read as its format
// reads it, a text edit's plain text).
// A name n may be a path "outer/inner": an item inner inside an item outer ("room_0/name").
// An answer is {"reply":true,"ok":true} or {"reply":true,"ok":false,"error":"..."}, the
// error naming what was awaited or not found. The end of the input ends the program.

#include <QJsonObject>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class DemoProgramWindow;
class PropertyTrail;
class QQuickItem;
class QQuickWindow;

class WindowDriver : public QObject {
    Q_OBJECT
public:
    explicit WindowDriver(DemoProgramWindow& program, QObject* parent = nullptr);
    ~WindowDriver() override;

private:
    using Check = std::function<bool()>;
    // Where an item was seen, and how many frames had been laid out then.
    struct Sight {
        const QQuickItem* item = nullptr;
        QPointF middle;
        int frame = 0;
    };

    void readRequests();
    void handleNext();
    void handle(const QJsonObject& request);
    // Answers once the check holds, or with the failure after the time-out.
    void answerWhen(const Check& check, int timeoutMilliseconds, const QString& awaited);
    // The same, with what was awaited told as it stands at the failure.
    void answerWhen(const Check& check, int timeoutMilliseconds, const std::function<QString()>& awaited);
    // Answers once a visible item of the name has the property's text matching, or with the
    // failure naming the relation ("is", "holds") and the value.
    void answerWhenItem(const QString& objectName, const QString& property, const QString& relation,
                        const QString& value, const std::function<bool(const QString&)>& matches,
                        int timeoutMilliseconds);
    void mark(const QString& objectName, const QString& property);
    void answerWhenPassed(const QString& objectName, const QString& property, const QString& value,
                          int timeoutMilliseconds);
    // The trail of the mark; null, with the failure answered, when there was none.
    const PropertyTrail* markedTrail(const QString& objectName, const QString& property);
    void click(const QString& objectName);
    void hover(const QString& objectName);
    // Once n shows at rest (see click), acts at its middle in window coordinates and answers;
    // a failure names what was to be done ("clicked").
    void pointAtSettled(const QString& objectName, const QString& done,
                        const std::function<void(QPoint)>& act);
    // Whether the item, seen before as the sight tells (which this updates), is at rest to be
    // pointed at: no page slides and the same item's middle stayed put while a frame was laid
    // out.
    bool atRest(const QQuickItem* item, std::optional<Sight>& seen);
    // Sends the drag of a file manager's file over the point and drops it there.
    void drop(QPoint middle, const QString& file);
    void chooseFile(const QString& file, int timeoutMilliseconds);
    void saveFile(const QString& file, const QString& filter, int timeoutMilliseconds);
    // In the open Qt Quick file dialog whose file name field is given: the step of saveFile
    // that the dialog's state calls for, taken; true once the filter reads the wanted one.
    bool pickFilter(QQuickItem* fileName, const QString& filter, std::optional<Sight>& seen);
    void clickAt(const QQuickItem* item);
    // Whether a stack view of the window is running a page's transition.
    bool pageSliding() const;
    void type(const QString& text);
    void pressKey(const QString& keyName);
    void answer(bool ok, const QString& error = {});
    // The first visible item of the window that has the name, or the path of names; null when
    // none has.
    QQuickItem* visibleItem(const QString& objectName) const;
    QQuickItem* visibleItemWhere(const std::function<bool(QQuickItem*)>& wanted) const;

    DemoProgramWindow& program_;
    QQuickWindow& window_;
    QSocketNotifier input_;
    QByteArray pending_;
    bool busy_ = false;
    QTimer poll_;
    Check check_;
    std::function<QString()> awaited_;
    qint64 deadline_ = 0;
    // Frames whose items the window has polished, counted from the driver's start.
    int framesLaidOut_ = 0;
    // By "<object name>.<property>".
    std::map<QString, std::unique_ptr<PropertyTrail>> trails_;
};
