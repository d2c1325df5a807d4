import QtQuick
import ".."
import "../components"

// One call of the recent calls or of a group call's history: its direction and outcome as an
// icon, its start, the other party and its length. A click is left to the host.
RoundRectangle {
    id: entry

    required property bool normalCall
    required property bool outgoingCall
    required property string name
    required property var start
    required property var duration

    signal clicked()

    function getIcon() {
        const direction = outgoingCall ? "made" : "received"
        return "../../images/call-" + direction + (normalCall ? "" : "-missed") + ".svg"
    }

    // Every hour of the length counts, also beyond a day: a time of day would start again
    // at 00 after 24 hours.
    function lengthText(milliseconds) {
        const seconds = Math.floor(Math.max(0, Number(milliseconds) || 0) / 1000)
        const twoDigits = value => String(value).padStart(2, "0")
        return twoDigits(Math.floor(seconds / 3600)) + ":" + twoDigits(Math.floor(seconds / 60) % 60) + ":"
            + twoDigits(seconds % 60)
    }

    height: 44
    color: Theme.greyLight

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: entry.clicked()
    }

    Image {
        id: icon
        objectName: "callIcon"
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        source: entry.getIcon()
        sourceSize.height: 32
        layer.enabled: !entry.normalCall
        layer.effect: ShaderEffect {
            property color tint: Theme.activeColor
            fragmentShader: "qrc:/shaders/colorize.frag.qsb"
        }
    }

    Text {
        id: startText
        objectName: "callStart"
        anchors.left: icon.right
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: Qt.formatTime(new Date(entry.start), "hh:mm")
    }

    Text {
        objectName: "callName"
        anchors.left: startText.right
        anchors.leftMargin: 20
        anchors.right: durationText.left
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        font.bold: true
        text: entry.name
    }

    Text {
        id: durationText
        objectName: "callDuration"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: entry.lengthText(entry.duration)
    }
}
