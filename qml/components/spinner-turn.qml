import QtQuick

// A spinner's endless turn, only while someone can see it: an item's own visibility says
// nothing of its window, and a hidden or minimised window would still wake the program for
// every step of the turn.
RotationAnimation {
    // The item whose showing the turn follows.
    required property Item shown

    from: 0
    to: 360
    duration: 1500
    loops: Animation.Infinite
    running: shown.visible && shown.Window.visibility !== Window.Hidden
             && shown.Window.visibility !== Window.Minimized
}
