import QtQuick
import "../components"

// An edition's invitation page: the edition's application icon beside the invitation, at its
// own 512 x 512 (a raster picture asked for a larger height is not scaled up).
InvitationLayout {
    Image {
        source: "../../icons/icon.png"
        sourceSize.height: 520
    }
}
