import QtQuick
import ".."

// Text in the theme's default colour and size, elided at the right, and plain: names, subjects
// and messages that other people chose never become mark-up that loads an address. Files that
// import this folder without a qualifier get it under Qt Quick's name; here, Text is Qt
// Quick's own.
Text {
    textFormat: Text.PlainText
    color: Theme.defaultColor
    font.pixelSize: Theme.textSize16
    elide: Text.ElideRight
}
