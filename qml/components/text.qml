import QtQuick
import ".."

// Text in the theme's default colour and size, elided at the right. Files that import this
// folder without a qualifier get it under Qt Quick's name; here, Text is Qt Quick's own.
Text {
    color: Theme.defaultColor
    font.pixelSize: Theme.textSize16
    elide: Text.ElideRight
}
