import QtQuick
import Tavimo
import ".."
import "../components"

// The row of letter tiles above a phone-book list: "ALL", then each first letter of the
// list's names. Choosing a tile only announces the letter; the host filters its own list.
Item {
    id: selector

    required property int contactType
    property var list
    property string departmentName: ""
    property int selectedIndex: -1

    signal sortChanged(string sort)

    // Highlights "ALL" and leaves the host's filter as it is (a typed search is in force).
    function resetIndex() {
        selectedIndex = -1
    }

    function reset() {
        selectedIndex = -1
        sortChanged("")
    }

    // The model takes a new department only with a new list: both are handed over together,
    // whichever of them came last.
    function indexList() {
        letterModel.departmentFilter = departmentName
        letterModel.list = list ?? null
    }

    implicitHeight: tiles.implicitHeight
    onContactTypeChanged: reset()
    onListChanged: indexList()
    onDepartmentNameChanged: indexList()
    // The host's first kind counts as a change from the kind 0 (teams), as later ones do: the
    // host's filter starts from the empty letter.
    Component.onCompleted: {
        indexList()
        if (contactType !== 0)
            reset()
    }

    AlphabetModel {
        id: letterModel
    }

    ContactSortFilterProxyModel {
        id: letters
        sourceModel: letterModel
        sortRole: AlphabetModel.LetterRole
    }

    // The letter model changes one row at a time, so the first row of a range is the row.
    Connections {
        target: letters

        function onRowsRemoved(parent, first) {
            if (first === selector.selectedIndex)
                selector.reset()
            else if (selector.selectedIndex > first)
                selector.selectedIndex -= 1
        }

        function onRowsInserted(parent, first) {
            if (selector.selectedIndex >= 0 && first <= selector.selectedIndex)
                selector.selectedIndex += 1
        }
    }

    component Tile: RoundRectangle {
        id: tile

        required property string label
        property bool selected: false

        signal chosen()

        width: 32
        height: 32
        color: selected ? Theme.defaultColor : Theme.white80

        Text {
            anchors.centerIn: parent
            text: tile.label
            font.pixelSize: 16
            color: tile.selected ? Theme.white80 : Theme.defaultColor
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.chosen()
        }
    }

    Flow {
        id: tiles
        width: selector.width
        spacing: 4

        Tile {
            objectName: "letter_all"
            label: qsTr("ALL")
            selected: selector.selectedIndex === -1
            onChosen: selector.reset()
        }

        Repeater {
            model: letters

            Tile {
                required property int index
                required property string letter

                objectName: "letter_" + index
                label: letter
                selected: selector.selectedIndex === index
                onChosen: {
                    selector.selectedIndex = index
                    selector.sortChanged(letter)
                }
            }
        }
    }
}
