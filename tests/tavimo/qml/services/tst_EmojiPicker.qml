import QtQuick
import QtTest
import Tavimo
import "qrc:/qml"
import "qrc:/qml/components"

// The emoji picker over the catalogue that start-up publishes ("emojiModel", over the engine's
// value store), at the size its users give it.
Item {
    id: frame
    width: 400
    height: 500

    // A container that sees the keys the picker leaves unaccepted.
    Item {
        id: container
        property int escapes: 0
        x: 100
        y: 150
        width: picker.width
        height: picker.height
        Keys.onEscapePressed: escapes += 1

        EmojiPicker {
            id: picker
            width: 200
            height: 300
            emojiColumns: 6
        }
    }

    SignalSpy {
        id: clicks
        target: picker
        signalName: "click"
    }
    SignalSpy {
        id: closes
        target: picker
        signalName: "close"
    }

    TestCase {
        name: "EmojiPicker"
        when: windowShown

        readonly property string wavingHand: "\uD83D\uDC4B"
        readonly property string thumbsUp: "\uD83D\uDC4D"
        readonly property string grinning: "\uD83D\uDE00"
        readonly property string mediumSkin: "\uD83C\uDFFD"

        function content() {
            return findChild(picker, "emojiPickerContentItem")
        }

        function list() {
            return findChild(picker, "categoryList")
        }

        function open() {
            picker.focus = true
            picker.reset(Theme.white, Theme.defaultColor, Theme.defaultColor25, Theme.defaultColor60)
            tryVerify(() => content() !== null, 20000, "the content made")
            // A reset keeps where the list was scrolled to: the tests start from its top.
            list().positionViewAtBeginning()
            tryVerify(() => list().width > 0 && list().itemAtIndex(1) !== null, 20000, "the categories laid out")
        }

        // The category's delegate, brought into the list's view.
        function category(name) {
            const categories = list()
            for (let row = 0; row < categories.count; ++row) {
                categories.positionViewAtIndex(row, ListView.Beginning)
                categories.forceLayout()
                const item = categories.itemAtIndex(row)
                if (item && item.category === name)
                    return item
            }
            return null
        }

        function cellOf(name, text) {
            const item = category(name)
            verify(item, name)
            waitForRendering(list())
            return findChild(item, "emoji_" + text)
        }

        // The first cases run on a picker that was never reset.
        function test_a_nothingBeforeTheFirstReset() {
            verify(!content())
            compare(findChild(picker, "emojiLoader").status, Loader.Null)
            mouseClick(picker, 50, 100)
            keyClick(Qt.Key_Escape)
            compare(clicks.count, 0)
            compare(closes.count, 0)
        }

        function type(text) {
            for (const letter of text)
                keyClick(letter)
        }

        // The cells a category shows under the present search.
        function shownCells(categoryItem) {
            const cells = []
            const grid = findChild(categoryItem, "emojiGrid")
            for (let i = 0; i < grid.children.length; ++i) {
                if (grid.children[i].objectName.startsWith("emoji_"))
                    cells.push(grid.children[i])
            }
            return cells
        }

        // Before any use the favourites take no room; the first pick puts them at the top.
        function test_b_favouritesHiddenWhileEmptyThenFirstAfterAPick() {
            open()
            const favourites = list().itemAtIndex(0)
            compare(favourites.category, "Favourites")
            compare(shownCells(favourites).length, 0)
            verify(!favourites.visible)
            compare(favourites.height, 0)
            const grin = cellOf("Smileys & Emotion", grinning)
            mouseClick(grin)
            list().positionViewAtBeginning()
            tryVerify(() => list().itemAtIndex(0)?.visible, 5000, "the favourites shown")
            const shown = list().itemAtIndex(0)
            compare(shown.category, "Favourites")
            compare(shownCells(shown).map(cell => cell.model.display), [grinning]) // qmllint disable
            compare(shown.y, 0)
        }

        // A later reset keeps the content it made at first, and empties what was typed.
        function test_c_aSecondResetKeepsTheContentAndEmptiesTheSearch() {
            open()
            const made = content()
            type("zzzq")
            compare(picker.filterText, "zzzq")
            tryVerify(() => !category("Smileys & Emotion")?.visible, 5000, "the groups emptied by the search")
            open()
            verify(content() === made, "one content")
            compare(findChild(picker, "emojiSearchText").text, "")
            compare(picker.filterText, "")
            const smileys = category("Smileys & Emotion")
            verify(smileys.visible)
            compare(shownCells(smileys).length, smileys.categoryModel.rowCount())
        }

        // The group's name is in every one of its emoji's keys, in any case; other groups keep
        // what names the word.
        function test_d_aGroupWordKeepsTheWholeGroup_data() {
            return [
                { tag: "lower case", typed: "people" },
                { tag: "capitals", typed: "PEOPLE" },
            ]
        }
        function test_d_aGroupWordKeepsTheWholeGroup(data) {
            open()
            type(data.typed)
            compare(picker.filterText, data.typed)
            const people = category("People & Body")
            verify(people.visible)
            compare(shownCells(people).length, people.categoryModel.rowCount())
            for (const name of ["Smileys & Emotion", "Animals & Nature", "Objects"]) {
                const item = category(name)
                for (const cell of item ? shownCells(item) : [])
                    verify(cell.allNamesTextRole.toLowerCase().includes("people"), cell.allNamesTextRole)
            }
        }

        function test_e_escapeClosesOnceAndLeavesTheKeyToTheContainer() {
            open()
            closes.clear()
            container.escapes = 0
            verify(findChild(picker, "emojiSearchText").activeFocus)
            keyClick(Qt.Key_Escape)
            compare(closes.count, 1)
            compare(container.escapes, 1)
        }

        // Form 3 chosen on one emoji is shown for every emoji with forms, in every group; the
        // favourites keep what was used.
        function test_f_aChosenFormIsTheSkinToneOfEveryGroup() {
            open()
            emojiModel.variant = 0
            const hand = cellOf("People & Body", wavingHand)
            verify(hand)
            const forms = hand.model.variations
            compare(forms.length, 6)
            mouseMove(hand)
            const popup = findChild(picker, "hoverMenuContainer")
            tryVerify(() => popup.visible, 5000, "the skin-tone forms after the rest")
            const formCell = findChild(popup, "variant_3")
            verify(formCell)
            clicks.clear()
            mouseClick(formCell)
            compare(clicks.count, 1)
            compare(clicks.signalArguments[0][0], forms[3])
            tryCompare(emojiModel, "variant", 3)
            const thumbs = cellOf("People & Body", thumbsUp + mediumSkin)
            verify(thumbs, "thumbs up in the chosen tone")
            tryVerify(() => findChild(category("Favourites"), "emoji_" + forms[3]), 5000,
                      "the chosen form among the favourites")
            emojiModel.variant = 0
        }

        // Resting on an emoji without forms never opens the forms.
        function test_g_noFormsNoPopup() {
            open()
            const grin = cellOf("Smileys & Emotion", grinning)
            mouseMove(grin)
            wait(800)
            verify(!findChild(picker, "hoverMenuContainer").visible)
        }
    }
}
