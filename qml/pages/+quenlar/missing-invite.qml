import QtQuick
import "../components"

// The quenlar edition's invitation page: the edition's word-mark beside the invitation,
// drawn as wide as the picture's half of the page less 100.
InvitationLayout {
    Image {
        source: "../../icons/logo-wide.svg"
        sourceSize.width: parent.width - 100
    }
}
