import QtQuick

// A rectangle with the interface's corner radius (backgrounds of buttons, panels, entries).
Rectangle {
    radius: 4
}
