import QtQuick
import QtTest
import "qrc:/qml/pages"

// The composer's tools over the real room service: a chip per attached file, the visibility of
// the next message set in its panel and shown as a chip, each removed by its chip's cross.
Item {
    id: frame
    width: 900
    height: 700

    Component {
        id: pageComponent

        ChatPage {}
    }

    QtObject {
        id: calls

        property var activeCall: null

        function canMakeVideoCall() {
            return false
        }
    }

    TestCase {
        name: "ChatComposerTools"
        when: windowShown

        property var page: null
        property var room: null

        function roomNamed(subject) {
            return Manager.roomService.roomList.find(room => room.subject === subject) ?? null
        }

        function child(name) {
            const found = findChild(page, name)
            verify(found, "the page has " + name)
            return found
        }

        function sample(name) {
            return String(Qt.resolvedUrl("../../data/" + name)).replace("file://", "")
        }

        // The attachment chips now in the tool row (replaced ones may wait for their deletion).
        function chips() {
            return Array.from(child("chatFunctionsRow").children).filter(item => item.objectName.startsWith("attachment_"))
        }

        function chipTexts() {
            return chips().map(chip => chip.text)
        }

        function initTestCase() {
            Manager.callService = calls
            // Bob has a device that takes messages: the room is writable and its composer shows.
            Manager.storeMessagingDevice("bob@example.org")
            Manager.storeRoom("room-composer", "Composer", ["bob@example.org"], 0, 0)
            Manager.roomService.searchForNewRooms()
            tryVerify(() => roomNamed("Composer") !== null, 60000, "the stored room Composer is listed")
        }

        function init() {
            room = roomNamed("Composer")
            Manager.router.OpenRoom(room)
            page = createTemporaryObject(pageComponent, frame, { activeRoom: room, width: frame.width,
                                                                 height: frame.height })
        }

        function cleanup() {
            while ((room.attachmentsToNextMessage ?? []).length > 0)
                room.removeAttachmentFromNextMessage(0)
            room.clearNextMessageExpiry()
        }

        function test_eachFileHasAChipAndItsCrossRemovesOnlyIt() {
            const files = ["images/square.svg", "images/wide.svg", "platform/two-screens.json"]
            for (const file of files)
                verify(room.addAttachmentToNextMessage(sample(file)), file + " is attached")
            tryCompare(page, "activeRoom", room)
            tryVerify(() => chipTexts().length === 3, 10000, "three chips")
            compare(chipTexts(), ["square.svg", "wide.svg", "two-screens.json"])
            const second = chips().find(chip => chip.objectName === "attachment_1")
            // The row places its items on its next layout pass.
            tryVerify(() => second.x > 0 || second.y > 0, 10000, "the second chip has its place in the row")
            mouseClick(findChild(second, "messageSettingInfoItemClose"))
            tryVerify(() => chipTexts().length === 2, 10000,
                      "two chips after the cross, not " + chipTexts() + " over " + room.attachmentsToNextMessage)
            compare(chipTexts(), ["square.svg", "two-screens.json"])
            compare(room.attachmentsToNextMessage, ["square.svg", "two-screens.json"])
        }

        function test_aVisibilityIsSetShownAndRemoved() {
            const clock = child("addMesssageExpireButton")
            const chip = child("expirySettingsInfoItem")
            // The buttons stand on one line, as high as the chip.
            tryCompare(child("chatFunctionsRow"), "height", chip.implicitHeight)
            verify(clock.visible)
            verify(!chip.visible)
            mouseClick(clock)
            tryVerify(() => findChild(page, "addMessageExpiryPage") !== null, 10000, "the expiry panel is open")
            const panel = findChild(page, "addMessageExpiryPage")
            panel.setDuration(1, 30)
            mouseClick(findChild(panel, "applyButton"))
            tryVerify(() => room.nextMessageExpiry !== null, 10000, "the room holds the visibility")
            compare(room.nextMessageExpiry.duration, 5400)
            compare(room.nextMessageExpiry.fromDate, 0)
            compare(room.nextMessageExpiry.toDate, 0)
            tryVerify(() => findChild(page, "addMessageExpiryPage") === null, 10000, "the panel closed")
            verify(!clock.visible)
            verify(chip.visible)
            compare(chip.text, room.nextMessageExpiry.getInfoShortText())
            verify(chip.text !== "")
            mouseClick(findChild(chip, "messageSettingInfoItemClose"))
            tryVerify(() => room.nextMessageExpiry === null, 10000, "the visibility is removed")
            verify(clock.visible)
            verify(!chip.visible)
        }
    }
}
