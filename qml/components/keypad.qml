import QtQuick
import QtQuick.Controls
import ".."

// The tone keypad of a call through a conference bridge: every symbol added to the display,
// by a key or typed, goes out at once as one tone. Symbols cannot be taken back, so the display
// shows every tone sent since it was last emptied; it is emptied and hidden when the view that
// holds it is hidden.
Rectangle {
    id: keypadRoot

    function updateDisplay(digit) {
        display.insert(display.length, digit)
    }

    function checkClearAndHide() {
        if (parent && !parent.visible) {
            display.clear()
            keypadRoot.visible = false
        }
    }

    width: 192
    height: 256
    radius: 4
    color: Theme.defaultColor
    clip: true
    visible: false
    focus: true
    Keys.forwardTo: [display]

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 16

        Rectangle {
            width: grid.width
            height: 24
            radius: 4
            color: "#e0e0e0"

            TextInput {
                id: display
                objectName: "display"
                anchors.centerIn: parent
                width: parent.width
                leftPadding: Math.max(10, (parent.width - contentWidth) / 2)
                rightPadding: leftPadding
                clip: true
                validator: RegularExpressionValidator { regularExpression: /[0-9*#]+/ }
                Keys.onPressed: event => event.accepted = event.key === Qt.Key_Backspace
                onTextChanged: {
                    if (text !== "")
                        Manager.callService.pushButtonPressed(text.charAt(text.length - 1))
                }
            }
        }

        Grid {
            id: grid
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 3
            spacing: 8

            Repeater {
                model: ["7", "8", "9", "4", "5", "6", "1", "2", "3", "*", "0", "#"]

                RoundButton {
                    required property string modelData

                    objectName: "key_" + modelData
                    text: modelData
                    // Typing goes on into the display after a key was pressed.
                    focusPolicy: Qt.NoFocus
                    onPressed: keypadRoot.updateDisplay(modelData)
                }
            }
        }
    }

    Component.onCompleted: parent?.visibleChanged.connect(checkClearAndHide)
    Component.onDestruction: parent?.visibleChanged.disconnect(checkClearAndHide)
}
