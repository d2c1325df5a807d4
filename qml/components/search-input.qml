import QtQuick
import ".."
import "../components"

// The one-line search field of the pages that filter a list as the user types. Every change
// of the text is announced at once, except the emptying that clear() does.
FocusScope {
    id: searchInput

    property string hintText: qsTr("Search your contacts")
    property bool showHint: true
    property bool showSearchIcon: true
    property alias textContent: input.text
    property bool textManuallyCleared: false

    signal textChanged(string text)

    function clear() {
        if (input.text === "")
            return
        textManuallyCleared = true
        input.text = ""
    }

    objectName: "search-input"

    RoundRectangle {
        objectName: "search-input-rectangle"
        anchors.fill: parent
        border.width: 1
        border.color: input.activeFocus ? Theme.defaultColorActive : Theme.grey
    }

    TextInput {
        id: input
        objectName: "searchInputTextEdit"
        anchors.fill: parent
        focus: true
        font.pixelSize: Theme.textSize16
        color: Theme.defaultColor
        verticalAlignment: TextInput.AlignVCenter
        padding: 0
        leftPadding: searchInput.showSearchIcon ? 36 : 10
        selectByMouse: true
        onTextChanged: {
            if (!searchInput.textManuallyCleared)
                searchInput.textChanged(text)
            searchInput.textManuallyCleared = false
        }
    }

    // The I-beam over the whole input; presses go through to it.
    MouseArea {
        anchors.fill: input
        cursorShape: Qt.IBeamCursor
        onPressed: mouse => mouse.accepted = false
    }

    Image {
        id: searchIcon
        visible: searchInput.showSearchIcon
        anchors.verticalCenter: parent.verticalCenter
        x: 10
        source: "../../images/search.svg"
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        x: searchInput.showSearchIcon ? searchIcon.x + searchIcon.width + 10 : 10
        text: searchInput.hintText
        color: Theme.hintTextColor
        visible: input.text === "" && searchInput.showHint
    }

    ButtonIcon {
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 8
        sourceUrl: "../../images/clear.svg"
        sourceHeight: 30
        visible: input.text !== ""
        onClick: input.text = ""
    }
}
