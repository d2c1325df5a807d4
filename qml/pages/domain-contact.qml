import QtQuick
import "."

// Stand-in until the page itself is built.
StandInPage {
    required property var conferenceDomain

    name: "Conference domain"
}
