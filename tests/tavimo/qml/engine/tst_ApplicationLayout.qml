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

    TestCase {
        name: "ApplicationLayout"
        when: windowShown

        property var outlet: findChild(app, "routerOutlet")

        function init() {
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

        function test_thePictureOfTheReadyState() {
            tryCompare(Manager.roomService.roomList, "length", 2, 60000)
            const planning = Manager.roomService.roomList.find(room => room.subject === "Planning")
            tryCompare(planning, "unreadMessageCount", 3, 60000)
            // The Overview's crumb slides in once the row has laid it out.
            const crumbs = findChild(app, "crumbs")
            waitForRendering(app)
            tryVerify(() => crumbs.count === 1 && crumbs.itemAt(0).opacity === 1 && crumbs.itemAt(0).x === 0)
            waitForRendering(app)
            const difference = Pictures.compare(app, "application-layout")
            verify(difference === "", difference)
        }
    }
}
