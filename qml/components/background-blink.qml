import QtQuick

// A background that draws the eye to its element: trigger() flashes the attention colour
// twice and returns to the rest colour, whose binding stays in force throughout.
Rectangle {
    id: blink

    property color restColor
    property color attentionColor

    // A blink already running is not restarted: a second call within it changes nothing.
    function trigger() {
        if (!flashes.running)
            flashes.start()
    }

    color: restColor

    SequentialAnimation {
        id: flashes
        loops: 2

        ColorAnimation {
            target: blink
            property: "color"
            from: blink.restColor
            to: blink.attentionColor
            duration: 166
        }
        ColorAnimation {
            target: blink
            property: "color"
            from: blink.attentionColor
            to: blink.restColor
            duration: 166
        }
        // The animation wrote the colour: bind it to the rest colour again.
        onStopped: blink.color = Qt.binding(() => blink.restColor)
    }
}
