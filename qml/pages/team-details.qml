import QtQuick
import "."

// Stand-in until the page itself is built.
StandInPage {
    required property string contactId

    name: "Team"
}
