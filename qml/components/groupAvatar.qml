import QtQuick
import ".."
import "../components"

// A room of several people: three overlapping discs, the count on the front one. Rings in the
// background colour between the discs read as gaps on a page of that colour.
Item {
    id: group

    property int numberOfParticipants: 0
    property int diameter: 32
    property int pixelSize: 14
    property int offset: 2
    property color backgroundColor: Theme.defaultColor
    readonly property real frontCentre: (diameter + offset) / 2
    readonly property bool stacked: numberOfParticipants > 0

    width: diameter + 2.5 * offset
    height: diameter + offset

    component Disc: Circle {
        property real shift: 0
        x: group.frontCentre + shift - diameter / 2
        y: group.frontCentre - diameter / 2
    }

    Disc {
        objectName: "thirdDisc"
        shift: 2 * group.offset
        diameter: group.diameter
        color: Theme.activeColor
        visible: group.stacked
    }
    Disc {
        shift: group.offset
        diameter: group.diameter + group.offset
        color: group.backgroundColor
        visible: group.stacked
    }
    Disc {
        objectName: "secondDisc"
        shift: group.offset
        diameter: group.diameter
        color: Theme.activeColor
        visible: group.stacked
    }
    Disc {
        objectName: "frontRing"
        diameter: group.diameter + group.offset
        color: group.backgroundColor
        visible: group.stacked
    }
    Disc {
        objectName: "frontDisc"
        diameter: group.diameter
        color: Theme.activeColor

        CopyableText {
            objectName: "count"
            anchors.centerIn: parent
            text: group.numberOfParticipants
            color: "white"
            font.bold: true
            font.pixelSize: group.pixelSize
        }
    }
}
