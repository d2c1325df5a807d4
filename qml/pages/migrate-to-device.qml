import QtQuick
import ".."

// The migration question of a new device (its questions and buttons come with the
// migration pages).
Rectangle {
    color: Theme.defaultColor
}
