import QtQuick
import "."

// Stand-in until the page itself is built.
StandInPage {

    name: "Contacts"
}
