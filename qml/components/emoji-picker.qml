import QtQuick
import Tavimo
import ".."

// The panel from which the user picks an emoji: a search field over the favourites and the
// groups of the catalogue ("emojiModel"). Resting on an emoji with skin-tone forms shows them
// above it; choosing one sets that skin tone for every group. The picker never hides itself:
// `click` and `close` are its user's to handle.
//
// Opening must not stall on the nearly two thousand images: the content is made once,
// asynchronously, on the first reset() and kept; images load asynchronously and their sources
// are handed out 48 per category every 33 ms (the six by eight seen first), a shade only once its
// emoji's image is there.
FocusScope {
    id: root
    objectName: "emojiPicker"

    property int emojiColumns: 0
    property real emojiSize: Theme.textSize24
    // What the search field holds: every category keeps the emoji whose name, group or
    // subgroup contains it, taken literally and without regard to case.
    property string filterText: ""

    // The content, once made (the root reaches inside it through its aliases).
    readonly property var pickerContent: emojiLoader.item

    signal click(string emoji)
    signal close()

    function reset(fillColor, borderColor, hoverColor, variantHoverColor) {
        if (pickerContent)
            pickerContent.searchText = ""
        internal.fillColor = fillColor
        internal.borderColor = borderColor
        internal.hoverColor = hoverColor
        internal.variantHoverColor = variantHoverColor
        internal.hoverItem = null
        emojiLoader.sourceComponent = emojiLoadable
    }

    QtObject {
        id: internal

        property color fillColor: "red"
        property color borderColor: "red"
        property color hoverColor: "red"
        property color variantHoverColor: "red"
        property var hoverItem: null
        property bool hoverDelayFinsihed: false
        readonly property bool hoverDisplay: hoverDelayFinsihed || (root.pickerContent?.hoverPopupMouse ?? false)

        // The exit is deferred: the entry into the next cell lands first, so the hover moves
        // from cell to cell without passing through none.
        function onDelayedExit(clearItem) {
            if (hoverItem === clearItem)
                hoverItem = null
        }

        onHoverItemChanged: {
            hoverDelayFinsihed = false
            if (!hoverItem || !hoverItem.model.hasVariations) {
                hoverTimer.stop()
                return
            }
            hoverTimer.restart()
            root.pickerContent.variantSelectorModel = hoverItem.model.variations
        }
    }

    Timer {
        id: hoverTimer
        objectName: "hoverTimer"
        interval: 500
        onTriggered: {
            console.debug("Timer")
            root.pickerContent.hoverMenuContainer.moveTo(internal.hoverItem)
            internal.hoverDelayFinsihed = true
        }
    }

    Loader {
        id: emojiLoader
        objectName: "emojiLoader"
        anchors.fill: parent
        focus: true
        asynchronous: true
    }

    Component {
        id: emojiLoadable

        Item {
            id: content
            objectName: "emojiPickerContentItem"
            // An item loaded asynchronously does not take the loader's size by itself.
            width: emojiLoader.width
            height: emojiLoader.height

            property alias hoverPopupMouse: hoverMenuContent.highlightHover
            property alias searchText: searchField.text
            property alias variantSelectorModel: variantSelectorGrid.model
            property alias hoverMenuContainer: hoverMenuContainer

            Timer {
                id: progressiveLoadTimer
                objectName: "progressiveLoadTimer"

                property int i: 1
                readonly property int loadCount: i * 48

                interval: 33
                repeat: true
                running: i < 100
                onTriggered: i += 1
            }

            Rectangle {
                id: emojiPickerContent
                objectName: "emojiPickerPanel"
                anchors.fill: parent
                radius: Theme.textSize16 / 2
                color: internal.fillColor
                border.width: 2
                border.color: internal.borderColor

                Item {
                    id: searchBar
                    objectName: "emojiSearchBar"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    height: 32

                    TextEdit {
                        id: searchField
                        objectName: "emojiSearchText"
                        anchors.fill: parent
                        anchors.margins: 4
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        focus: true
                        verticalAlignment: TextEdit.AlignVCenter
                        textFormat: TextEdit.PlainText
                        color: emojiPickerBorder.border.color
                        font.pixelSize: Theme.largeTextSize
                        onTextChanged: root.filterText = text
                        // Containers above see the key too (the popup closes on it).
                        Keys.onEscapePressed: event => {
                            root.close()
                            event.accepted = false
                        }

                        Item {
                            objectName: "emojiSearchPlaceholder"
                            anchors.fill: parent
                            visible: searchField.text === ""

                            Text {
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Search")
                                font.pixelSize: Theme.largeTextSize
                                font.weight: Font.DemiBold
                                color: emojiPickerBorder.border.color
                            }

                            Image {
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.bottom: parent.bottom
                                fillMode: Image.PreserveAspectFit
                                source: "../../images/search.svg"
                            }
                        }
                    }
                }

                ListView {
                    id: categoryList
                    objectName: "categoryList"

                    readonly property real gridSize: width / Math.max(1, root.emojiColumns)

                    anchors.top: searchBar.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: emojiPickerContent.border.width
                    anchors.topMargin: 0
                    clip: true
                    model: emojiModel
                    onContentYChanged: hoverMenuContent.highlightHover = false

                    delegate: Item {
                        id: categoryItem

                        required property var category
                        required property var categoryModel

                        objectName: "emojiCategory_" + category
                        width: ListView.view.width
                        height: emojiRepeater.count > 0 ? childrenRect.height : 0
                        visible: emojiRepeater.count > 0

                        LiteralSearchProxyModel {
                            id: categoryProxy
                            sourceModel: categoryItem.categoryModel
                            roleName: "allNamesTextRole"
                            searchText: root.filterText
                        }

                        Text {
                            id: categoryHeader
                            x: 4
                            y: 4
                            width: parent.width - 8
                            text: categoryItem.category
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.largeTextSize
                            color: internal.borderColor
                        }

                        Grid {
                            objectName: "emojiGrid"
                            anchors.top: categoryHeader.bottom
                            width: parent.width
                            columns: Math.max(1, root.emojiColumns)

                            Repeater {
                                id: emojiRepeater
                                model: categoryProxy
                                delegate: emojiCell
                            }
                        }
                    }
                }

                Component {
                    id: emojiCell

                    Rectangle {
                        id: cell

                        required property var model
                        required property int index
                        required property string allNamesTextRole

                        objectName: "emoji_" + model.display
                        width: categoryList.gridSize
                        height: categoryList.gridSize
                        radius: 8
                        color: internal.fillColor
                        states: State {
                            name: "highlighted"
                            when: cellArea.containsMouse || (internal.hoverDelayFinsihed && internal.hoverItem === cell)
                            PropertyChanges {
                                cell.color: internal.hoverColor
                            }
                        }
                        transitions: Transition {
                            ColorAnimation {
                                duration: 100
                            }
                        }

                        Image {
                            id: emojiImage
                            objectName: "emojiImage"
                            anchors.centerIn: parent
                            width: root.emojiSize
                            height: root.emojiSize
                            sourceSize.width: root.emojiSize
                            sourceSize.height: root.emojiSize
                            z: 1
                            asynchronous: true
                            horizontalAlignment: Image.AlignHCenter
                            verticalAlignment: Image.AlignVCenter
                            source: cell.index < progressiveLoadTimer.loadCount || status === Image.Ready
                                    ? QMLHelpers.singleUnicodeEmojiToImagePath(cell.model.display) : ""
                            // Loaded, the image no longer waits on the hand-out.
                            onStatusChanged: {
                                if (status === Image.Ready)
                                    source = Qt.binding(() => QMLHelpers.singleUnicodeEmojiToImagePath(cell.model.display))
                            }
                        }

                        Image {
                            objectName: "emojiShade"
                            x: emojiImage.x + 4
                            y: emojiImage.y - 2
                            width: root.emojiSize
                            height: root.emojiSize
                            sourceSize.width: root.emojiSize
                            sourceSize.height: root.emojiSize
                            asynchronous: true
                            visible: cell.model.hasVariations
                            source: visible && emojiImage.status === Image.Ready
                                    ? QMLHelpers.singleUnicodeEmojiToImagePath(cell.model.variationsPreview) : ""
                        }

                        MouseArea {
                            id: cellArea
                            anchors.fill: parent
                            hoverEnabled: true
                            acceptedButtons: Qt.LeftButton
                            onEntered: internal.hoverItem = cell
                            onExited: Qt.callLater(internal.onDelayedExit, cell)
                            onClicked: {
                                const emoji = cell.model.display
                                root.click(emoji)
                                emojiModel.IncrementUsage(emoji)
                            }
                        }
                    }
                }
            }

            // Drawn again over the list, whose rectangular clip cuts across the round corners.
            Rectangle {
                id: emojiPickerBorder
                anchors.fill: parent
                radius: emojiPickerContent.radius
                color: "transparent"
                border.width: 2
                border.color: internal.borderColor
            }

            // The skin-tone forms hang from this line's top, over the rows above the emoji.
            Item {
                id: hoverMenuContainer
                objectName: "hoverMenuContainer"

                function moveTo(item) {
                    y = item.mapToItem(content, 0, 0).y
                }

                x: 2
                width: content.width - 4
                height: 1
                visible: internal.hoverDisplay

                Rectangle {
                    id: hoverMenuContent
                    objectName: "hoverMenuContent"

                    property var highlightVariant: null
                    property bool highlightHover: false

                    function updateHighlightHover() {
                        highlightHover = highlightVariant !== null
                    }

                    anchors.bottom: parent.top
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width
                    height: variantSelectorGrid.contentHeight
                    radius: 8
                    color: internal.hoverColor
                    onHighlightVariantChanged: highlightHoverLater.restart()

                    Timer {
                        id: highlightHoverLater
                        interval: 0
                        onTriggered: hoverMenuContent.updateHighlightHover()
                    }

                    MouseArea {
                        id: popupArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: hoverMenuContainer.visible
                        onEntered: hoverMenuContent.highlightVariant = popupArea
                        onExited: {
                            if (hoverMenuContent.highlightVariant === popupArea)
                                hoverMenuContent.highlightVariant = null
                        }
                    }

                    GridView {
                        id: variantSelectorGrid
                        objectName: "variantSelectorGrid"
                        anchors.fill: parent
                        cellWidth: categoryList.gridSize
                        cellHeight: categoryList.gridSize
                        interactive: false

                        delegate: Rectangle {
                            id: variantCell

                            required property var modelData
                            required property int index

                            objectName: "variant_" + index
                            width: categoryList.gridSize
                            height: categoryList.gridSize
                            radius: 8
                            color: internal.hoverColor
                            states: State {
                                name: "highlighted"
                                when: variantArea.containsMouse
                                PropertyChanges {
                                    variantCell.color: internal.variantHoverColor
                                }
                            }
                            transitions: Transition {
                                ColorAnimation {
                                    duration: 100
                                }
                            }

                            Image {
                                anchors.centerIn: parent
                                width: root.emojiSize
                                height: root.emojiSize
                                sourceSize.width: root.emojiSize
                                sourceSize.height: root.emojiSize
                                z: 1
                                source: QMLHelpers.singleUnicodeEmojiToImagePath(variantCell.modelData)
                            }

                            MouseArea {
                                id: variantArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onEntered: hoverMenuContent.highlightVariant = variantArea
                                onExited: {
                                    if (hoverMenuContent.highlightVariant === variantArea)
                                        hoverMenuContent.highlightVariant = null
                                }
                                onClicked: {
                                    const form = variantCell.modelData
                                    const formIndex = variantCell.index
                                    console.debug("Clicked on variant " + form + "@" + formIndex)
                                    root.click(form)
                                    // The tone first: the use stores it along at once.
                                    Qt.callLater(() => {
                                        emojiModel.variant = formIndex
                                        emojiModel.IncrementUsage(form)
                                    })
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
