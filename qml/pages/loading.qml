import QtQuick
import ".."
import "../components"

// The page of the states in which the program cannot be used yet: a turning spinner above
// the text its creator gives, the product's word-mark below, and the account deletion that
// F4 reveals.
Rectangle {
    id: loadingRoot

    required property string text
    property bool logo: true

    color: Theme.defaultColor

    Image {
        id: spinner
        anchors.bottom: loadingText.top
        anchors.bottomMargin: 42
        anchors.horizontalCenter: parent.horizontalCenter
        source: "../../images/spinner.png"
        sourceSize.width: 120

        SpinnerTurn on rotation {
            shown: loadingRoot
        }
    }

    CopyableText {
        id: loadingText
        anchors.centerIn: parent
        width: parent.width
        text: loadingRoot.text
        font.pixelSize: Theme.textSize24
        color: Theme.white
        horizontalAlignment: TextEdit.AlignHCenter
    }

    Image {
        id: loadingImage
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 120
        anchors.horizontalCenter: parent.horizontalCenter
        source: "../../icons/logo-wide.svg"
        sourceSize.width: 400
        // Hidden, it keeps its place: the deletion button sits there.
        opacity: loadingRoot.logo ? 1 : 0
    }

    DeleteAccountButton {
        id: deleteAccountButton
        anchors.top: loadingImage.top
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
