import QtQuick
import QtTest
import Tavimo
import "qrc:/qml/pages"

// The pages of the states in which the program cannot be used: loading, offline,
// maintenance and the invitation, in a window of the main window's smallest size.
Item {
    id: scene

    width: 920
    height: 567

    Component {
        id: loadingComponent

        LoadingPage {
            width: 920
            height: 567
            text: "Please wait while the application is loading..."
        }
    }

    Component {
        id: offlineComponent

        OfflinePage {
            width: 920
            height: 567
        }
    }

    Component {
        id: maintenanceComponent

        MaintenancePage {
            width: 920
            height: 567
        }
    }

    Component {
        id: invitationComponent

        MissingInvitePage {
            width: 920
            height: 567
        }
    }

    TestCase {
        name: "StatePages"
        when: windowShown

        function descendant(item, predicate) {
            if (predicate(item))
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = descendant(item.children[i], predicate)
                if (found)
                    return found
            }
            return null
        }

        function withText(page, text) {
            return descendant(page, item => item.text === text)
        }

        // The spinner turns without end: the pictures are taken without it.
        function withoutSpinner(page) {
            const spinner = descendant(page, item => String(item.source ?? "").endsWith("spinner.png"))
            verify(spinner !== null, "a spinner")
            spinner.opacity = 0
        }

        function page(component) {
            const created = createTemporaryObject(component, scene)
            verify(created !== null)
            waitForRendering(created)
            return created
        }

        function init() {
            Manager.reset()
        }

        function test_theDeletionShowsOnlyAfterF4_data() {
            return [
                {tag: "loading", component: loadingComponent, button: true},
                {tag: "offline", component: offlineComponent, button: true},
                {tag: "maintenance", component: maintenanceComponent, button: false}
            ]
        }

        function test_theDeletionShowsOnlyAfterF4(data) {
            const shown = page(data.component)
            const button = withText(shown, "Delete account")
            compare(button !== null, data.button)
            if (!data.button)
                return
            verify(!button.visible)
            keyClick(Qt.Key_F4)
            verify(button.visible)
        }

        function test_theTransferTextShowsWithoutTheLogo() {
            const shown = createTemporaryObject(loadingComponent, scene, {logo: false})
            const logo = descendant(shown, item => String(item.source ?? "").endsWith("logo-wide.svg"))
            compare(logo.opacity, 0)
            const withLogo = createTemporaryObject(loadingComponent, scene)
            const shownLogo = descendant(withLogo, item => String(item.source ?? "").endsWith("logo-wide.svg"))
            compare(shownLogo.opacity, 1)
        }

        function test_theSpinnerStopsWhileItsWindowIsHidden() {
            const shown = page(loadingComponent)
            const spinner = descendant(shown, item => String(item.source ?? "").endsWith("spinner.png"))
            const window = shown.Window.window
            window.hide()
            const angle = spinner.rotation
            wait(300)
            compare(spinner.rotation, angle, "the spinner turned in a hidden window")
            window.show()
            tryVerify(() => spinner.rotation !== angle, 5000, "the spinner turns again once shown")
        }

        function test_pictures_data() {
            return [
                {tag: "loading", component: loadingComponent, picture: "loading-page"},
                {tag: "offline", component: offlineComponent, picture: "offline-page"},
                {tag: "maintenance", component: maintenanceComponent, picture: "maintenance-page"}
            ]
        }

        function test_pictures(data) {
            const shown = page(data.component)
            if (data.tag === "loading")
                withoutSpinner(shown)
            waitForRendering(shown)
            const difference = Pictures.compare(shown, data.picture)
            verify(difference === "", difference)
        }

        function test_theErrorLineFollowsTheFailedState() {
            Manager.appState = AppState.NOT_PROVISIONED
            const shown = page(invitationComponent)
            const errorLine = withText(shown, "An error occured during provisioning")
            verify(!errorLine.visible)
            let difference = Pictures.compare(shown, "invitation-page")
            verify(difference === "", difference)

            Manager.appState = AppState.FAILED_PROVISIONING
            verify(errorLine.visible)
            waitForRendering(shown)
            difference = Pictures.compare(shown, "invitation-page-failed")
            verify(difference === "", difference)
        }

        // The text goes on exactly as typed, blanks included; the page itself checks nothing.
        function test_returnAndStartHandOnTheInvitationAsTyped() {
            const shown = page(invitationComponent)
            const input = descendant(shown, item => item.hasOwnProperty("cursorPosition") && item.hasOwnProperty("acceptableInput"))
            verify(!input.activeFocus, "no focus before the user clicks")
            mouseClick(input)
            verify(input.activeFocus)
            keyClick(Qt.Key_Return)
            compare(Manager.provisioned, [""])
            for (const key of [Qt.Key_Space, Qt.Key_A, Qt.Key_Space])
                keyClick(key)
            keyClick(Qt.Key_Enter)
            compare(Manager.provisioned, ["", " a "])
            mouseClick(withText(shown, "Start").parent)
            compare(Manager.provisioned, ["", " a ", " a "])
        }

        function test_theLogFolderButtonShowsAfterF4() {
            const shown = page(invitationComponent)
            const button = withText(shown, "Open log directory")
            verify(!button.visible)
            keyClick(Qt.Key_F4)
            verify(button.visible)
            mouseClick(button)
            compare(Manager.logDirectoryRequests, 1)
        }
    }
}
