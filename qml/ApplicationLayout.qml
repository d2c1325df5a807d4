import QtQuick
import "."

// The application layout of the ready state (its menu, pages and strips come with the
// layout itself).
Rectangle {
    color: Theme.defaultColor80
}
