import QtQuick
import QtTest
import "qrc:/qml"

// The layout of the ready state over the real services, as the main window holds it.
Rectangle {
    id: window
    width: 1024
    height: 700
    color: Theme.defaultColor

    ApplicationLayout {
        id: app
    }

    QtObject {
        id: migration
        property bool downloading: true
        property int totalAttachments: 10
        property int attachmentsTransferred: 3
        property int cancellations: 0
        function cancelMigration() {
            ++cancellations
        }
    }

    QtObject {
        id: updates
        property int checks: 0
        function isUpdaterSupported() {
            return true
        }
        function getAppVersion() {
            return "1.0.0"
        }
        function keepRunningOnClose() {
            return false
        }
        function getUpdaterUrl() {
            ++checks
            return "https://updates.example.org/feed.json"
        }
    }

    QtObject {
        id: calls
        property var activeCall: ({})
    }

    TestCase {
        name: "ApplicationLayout"
        when: windowShown

        property var outlet: findChild(app, "routerOutlet")

        function init() {
            Manager.provisioningService = null
            Manager.systemService = null
            Manager.callService = null
            Manager.router.OpenOverview()
            tryCompare(findChild(app, "routerStack"), "depth", 1)
        }

        function test_withoutAProvisioningServiceTheStripTakesNoRoom() {
            const strip = findChild(app, "attachmentMigrationProgressBar")
            verify(!strip.visible)
            compare(strip.height, 0)
            compare(findChild(app, "mainPage").y, 20)
            compare(findChild(app, "mainPage").x, 300)
            compare(findChild(app, "mainPage").width, window.width - 300 - 20)
        }

        function test_theLinkPreviewShowsTheHoveredLinkAtTheLowerLeft() {
            const preview = findChild(app, "linkPreview")
            verify(!preview.visible)
            preview.hoverLink = "https://example.org/a"
            verify(preview.visible)
            compare(preview.x, -4)
            compare(preview.y + preview.height, window.height + 4)
            compare(preview.height, 24)
            preview.hoverLink = ""
            verify(!preview.visible)
        }

        function test_openingARoomHidesTheNavigationBarAndAContactShowsIt() {
            verify(outlet.header.visible)
            Manager.router.OpenRoom(Manager.roomService.roomList[0])
            verify(!outlet.header.visible)
            Manager.router.PushContact(Manager.contactService.getContact("bob@example.org"))
            verify(outlet.header.visible)
        }

        function test_withoutACallThePopupIsHidden() {
            verify(!findChild(app, "callPopup").visible)
        }

        function test_theMigrationStripShowsTheTransfer_data() {
            return [
                { tag: "importing", downloading: true, total: 10, transferred: 3,
                  text: "Importing attachments 3/10", left: Theme.defaultColorActive, right: Theme.white },
                { tag: "exporting", downloading: false, total: 10, transferred: 3,
                  text: "Exporting attachments 3/10", left: Theme.white, right: Theme.defaultColorActive },
            ]
        }
        function test_theMigrationStripShowsTheTransfer(data) {
            migration.downloading = data.downloading
            migration.totalAttachments = data.total
            migration.attachmentsTransferred = data.transferred
            Manager.provisioningService = migration
            const strip = findChild(app, "attachmentMigrationProgressBar")
            verify(strip.visible)
            compare(strip.height, 30)
            compare(findChild(app, "mainPage").y, 50)
            compare(findChild(app, "migrationText").text, data.text)
            compare(strip.progress, 0.3)
            compare(strip.leftColor, data.left)
            compare(strip.rightColor, data.right)
            compare(strip.children[0].width, strip.width * 0.3)
        }

        // No transfer reported yet: the progress is not a number and nothing is filled.
        function test_aTotalOfZeroFillsNothing() {
            migration.totalAttachments = 0
            migration.attachmentsTransferred = 0
            Manager.provisioningService = migration
            const strip = findChild(app, "attachmentMigrationProgressBar")
            verify(isNaN(strip.progress))
            verify(!(strip.children[0].width > 0))
            compare(findChild(app, "migrationText").text.endsWith("attachments 0/0"), true)
        }

        function test_theCancelButtonSaysCancelOnlyWhileHoveredAndCancels() {
            migration.cancellations = 0
            Manager.provisioningService = migration
            const cancel = findChild(app, "cancelMigration")
            mouseMove(app, 600, 400)
            compare(cancel.text, "")
            mouseMove(cancel)
            tryCompare(cancel, "text", "Cancel")
            mouseClick(cancel)
            compare(migration.cancellations, 1)
        }

        function test_theUpdateCheckRunsAtOnceWithAnUpdater() {
            const timer = findChild(app, "updateCheck")
            verify(!timer.running)
            updates.checks = 0
            Manager.systemService = updates
            verify(timer.running)
            verify(timer.repeat)
            compare(timer.interval, 14400000)
            tryCompare(updates, "checks", 1)
        }

        function test_theCallPopupIsAnchoredByItsOwnPlacement_data() {
            return [
                { tag: "restored", original: true, minimized: false, centred: true, bottom: false },
                { tag: "minimised", original: true, minimized: true, centred: false, bottom: true },
                { tag: "dragged", original: false, minimized: false, centred: false, bottom: false },
            ]
        }
        function test_theCallPopupIsAnchoredByItsOwnPlacement(data) {
            const popup = findChild(app, "callPopup")
            const main = findChild(app, "mainPage")
            Manager.callService = calls
            verify(popup.visible)
            popup.hasOriginalPosition = data.original
            popup.minimized = data.minimized
            waitForRendering(app)
            if (data.centred) {
                compare(popup.x + popup.width / 2, main.x + main.width / 2)
                compare(popup.y + popup.height / 2, main.y + main.height / 2)
            } else if (data.bottom) {
                compare(popup.x + popup.width / 2, main.x + main.width / 2)
                compare(popup.y + popup.height, main.y + main.height - 24)
            } else {
                // Dragged: where the user put it, minimised or not.
                popup.x = 7
                popup.y = 9
                popup.minimized = true
                waitForRendering(app)
                compare(popup.x, 7)
                compare(popup.y, 9)
            }
            popup.hasOriginalPosition = true
            popup.minimized = false
        }

        function cardsIn(item) {
            let found = item.objectName === "unreadActivityItem" ? [item] : []
            for (let index = 0; index < item.children.length; ++index)
                found = found.concat(cardsIn(item.children[index]))
            return found
        }

        function test_thePictureOfTheReadyState() {
            tryCompare(Manager.roomService.roomList, "length", 2, 60000)
            const planning = Manager.roomService.roomList.find(room => room.subject === "Planning")
            tryCompare(planning, "unreadMessageCount", 3, 60000)
            // The Overview's crumb slides in once the row has laid it out.
            const crumbs = findChild(app, "crumbs")
            waitForRendering(app)
            tryVerify(() => crumbs.count === 1 && crumbs.itemAt(0).opacity === 1 && crumbs.itemAt(0).x === 0)
            // The unread cards tell their ages against a fixed time, two days after the
            // messages, so that the picture is the same on any day.
            const list = findChild(app, "unreadList")
            tryCompare(list, "count", 3)
            for (const card of cardsIn(list.contentItem))
                card.now = new Date(Date.UTC(2026, 10, 16, 12))
            waitForRendering(app)
            const difference = Pictures.compare(app, "application-layout")
            verify(difference === "", difference)
        }
    }
}
