import QtQuick
import ".."
import "../components"

// The recipient field: the recipients picked so far as removable chips, oldest first, and a
// search line below them whose text the host uses to filter its own lists. The selection holds
// copies of the picked rows (id, screenName, type), never the rows themselves, which belong to
// the host's views; it never holds an id twice nor more than maxSelected records.
// The field's focus is its search line's.
FocusScope {
    id: field

    property int fontSize: 20
    property int maxSelected: 1
    property var selectedRecipients: []

    signal recipientsChanged()
    signal textChanged(string text)

    // Adds a copy of the row, dropping the oldest records beyond maxSelected. Refused (false)
    // for a row already picked and while maxSelected is below 1, where no record could be kept.
    function addRecipient(recipient) {
        if (selectedRecipients.some(record => record.id === recipient.id))
            return false
        if (maxSelected < 1) {
            console.warn("No recipient can be added: at most %1 may be picked".arg(maxSelected))
            return false
        }
        console.debug(selectedRecipients.length + " >= " + maxSelected)
        const kept = selectedRecipients.slice(Math.max(0, selectedRecipients.length - maxSelected + 1))
        kept.push({ id: recipient.id, screenName: recipient.screenName, type: recipient.type })
        selectedRecipients = kept
        recipientsChanged()
        input.text = ""
        return true
    }

    function removeRecipient(index) {
        const kept = selectedRecipients.slice()
        kept.splice(index, 1)
        selectedRecipients = kept
        recipientsChanged()
    }

    function clear() {
        selectedRecipients = []
        recipientsChanged()
    }

    height: box.height

    RoundRectangle {
        id: box
        objectName: "box"
        width: field.width
        height: flow.height + 16
        border.width: 1
        border.color: input.activeFocus ? Theme.defaultColorActive : Theme.grey

        Flow {
            id: flow
            objectName: "flow"
            x: 8
            y: 8
            width: box.width - 16
            spacing: 4

            Repeater {
                objectName: "chips"
                model: field.selectedRecipients

                ParticipantSearchSelected {
                    required property var modelData
                    required property int index
                    objectName: "chip_" + index
                    contactName: modelData.screenName ?? ""
                    contactId: modelData.id ?? ""
                    height: searchRow.height
                    fontSize: field.fontSize
                    maxWidth: flow.width
                    onClick: field.removeRecipient(index)
                }
            }

            Item {
                id: searchRow
                objectName: "searchRow"
                width: flow.width - 16
                height: 32

                Image {
                    id: searchIcon
                    objectName: "searchIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    sourceSize.width: 24
                    sourceSize.height: 24
                    source: "../../images/search.svg"
                    visible: input.text === ""
                }

                TextInput {
                    id: input
                    objectName: "searchInput"
                    anchors.left: searchIcon.right
                    anchors.leftMargin: 4
                    anchors.right: parent.right
                    anchors.verticalCenter: searchIcon.verticalCenter
                    height: 32
                    focus: true
                    clip: true
                    selectByMouse: true
                    color: Theme.defaultColor
                    font.pixelSize: field.fontSize
                    verticalAlignment: TextInput.AlignVCenter
                    onTextChanged: field.textChanged(text)

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.IBeamCursor
                        acceptedButtons: Qt.NoButton
                    }
                }

                Text {
                    objectName: "hint"
                    anchors.left: input.left
                    anchors.verticalCenter: input.verticalCenter
                    text: qsTr("Search your contacts")
                    color: Theme.grey
                    font.pixelSize: field.fontSize
                    visible: input.text === ""
                }
            }
        }
    }
}
