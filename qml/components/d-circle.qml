import QtQuick

// A filled circle of a given diameter (status dots, avatar discs, badges).
Rectangle {
    property real diameter: 20

    width: diameter
    height: diameter
    // A rectangle limits its corner radius to half its shorter side, so this stays a circle
    // also where a user sets width and height of their own.
    radius: diameter
}
