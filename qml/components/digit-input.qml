import QtQuick
import ".."

// A row of large digits, each on its own white tile: one masked text field, so that the
// cursor, deleting and pasting move across the digits as in any text field; the tiles are
// figures drawn over the gaps between the digit positions in the page's colour.
FocusScope {
    id: root

    required property int digits
    property real wMargin: 10
    property real hMargin: 10
    property real radius: 20
    property alias text: digitField.text

    width: internal.fullWidth
    height: internal.fullHeight

    QtObject {
        id: internal

        readonly property real letterWidth: digitField.width / (2 * root.digits - 1)
        readonly property real fullHeight: digitField.height + 2 * root.hMargin
        readonly property real fullWidth: digitField.width + 2 * root.wMargin
        readonly property real spacerWidth: letterWidth - 2 * root.wMargin
        readonly property real halfSpacer: spacerWidth / 2
        readonly property real halfDecorationWidth: halfSpacer + root.radius
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.white
    }

    TextInput {
        id: digitField
        objectName: "digitField"

        // Centred: the margins surround it on every side.
        x: root.wMargin
        y: root.hMargin
        width: implicitWidth
        height: implicitHeight
        focus: true
        // A required digit at every other position, a literal blank between two digits.
        inputMask: "9 ".repeat(root.digits).substring(0, 2 * root.digits - 1)
        // A copy of the shell's fixed-width font (family and style hint) at 72 pixels.
        font: {
            const fixed = fixedFont
            fixed.pixelSize = 72
            return fixed
        }
    }

    // Drawn on a canvas: the module of vector shapes is not part of this system's Qt.
    Canvas {
        id: decorationShape
        objectName: "decorationShape"

        readonly property var geometry: [root.digits, internal.letterWidth, internal.halfDecorationWidth, root.radius,
            width, height]

        x: -2
        y: 0
        // To the component's right edge: the white background left uncovered there would show
        // as a caret after the last tile.
        width: root.width - x
        height: root.height
        onGeometryChanged: requestPaint()

        // Figure `index`: an I centred on x = c, its bars along the top and bottom edges and
        // its stem `spacerWidth` wide, the corners beside the stem cut as quarter circles.
        function addFigure(context, index) {
            const c = 2 * internal.letterWidth * index - root.wMargin
            const h = internal.halfDecorationWidth
            const r = root.radius
            const bottom = height
            context.moveTo(c, 0)
            context.lineTo(c - h, 0)
            context.arc(c - h, r, r, -Math.PI / 2, 0, false)
            context.lineTo(c - h + r, bottom - r)
            context.arc(c - h, bottom - r, r, 0, Math.PI / 2, false)
            context.lineTo(c + h, bottom)
            context.arc(c + h, bottom - r, r, Math.PI / 2, Math.PI, false)
            context.lineTo(c + h - r, r)
            context.arc(c + h, r, r, Math.PI, 3 * Math.PI / 2, false)
            context.closePath()
        }

        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.fillStyle = Theme.defaultColor
            for (let index = 0; index <= root.digits; ++index) {
                context.beginPath()
                addFigure(context, index)
                context.fill()
            }
        }
    }
}
