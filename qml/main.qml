import QtQuick
import QtQuick.Window
import Tavimo
import "./pages"

// The program's one top-level window: the page of each application state, the layout of
// the ready state beneath the state pages, and the window's geometry kept across runs as
// long as the desktop keeps its size.
QuickWindow {
    id: mainWindow
    objectName: "mainWindow"

    readonly property int initialScreenWidth: 1140
    readonly property int initialScreenHeight: 900

    function appStateChanged(state) {
        console.debug("appStateChanged(" + state + ")")
        secondaryPageLoader.sourceComponent = undefined
        switch (state) {
        case AppState.FAILED_PROVISIONING:
        case AppState.NOT_PROVISIONED:
            secondaryPageLoader.sourceComponent = missingInvitePage
            break
        case AppState.LOADING:
            secondaryPageLoader.sourceComponent = loadingPage
            break
        case AppState.OFFLINE:
        case AppState.REVOKED:
            secondaryPageLoader.sourceComponent = offlinePage
            break
        case AppState.READY:
            if (!mainPageLoader.sourceComponent) {
                mainPageLoader.sourceComponent = mainPage
                mainPageLoader.focus = true
            }
            break
        case AppState.RESTARTING:
            mainPageLoader.sourceComponent = undefined
            secondaryPageLoader.sourceComponent = loadingPage
            break
        case AppState.MAINTENANCE:
            secondaryPageLoader.sourceComponent = maintenancePage
            break
        case AppState.CAN_MIGRATE_TO_DEVICE:
            secondaryPageLoader.sourceComponent = migrateToPage
            break
        case AppState.CAN_MIGRATE_FROM_DEVICE:
            secondaryPageLoader.sourceComponent = migrateFromPage
            secondaryPageLoader.focus = true
            break
        case AppState.MIGRATING_FROM_DEVICE:
            secondaryPageLoader.sourceComponent = migratingExportPage
            break
        default:
            console.debug("Unhandled app state " + state)
            break
        }
    }

    // The stored geometry applies only on a desktop of the size it was stored on; a window
    // placed anew takes the initial size, centred on the screen that holds the pointer.
    function ensureValidWindowPosition() {
        // The settings store gives its values back as text.
        const applies = Number(settings.desktopAvailableWidth) === Screen.desktopAvailableWidth
                      && Number(settings.desktopAvailableHeight) === Screen.desktopAvailableHeight
        const size = applies ? Qt.size(settings.width, settings.height)
                             : Qt.size(initialScreenWidth, initialScreenHeight)
        const place = applies ? Qt.point(settings.x, settings.y)
                              : centredPosition(size.width, size.height)
        x = place.x
        y = place.y
        width = size.width
        height = size.height
    }

    function saveScreenLayout() {
        settings.desktopAvailableWidth = Screen.desktopAvailableWidth
        settings.desktopAvailableHeight = Screen.desktopAvailableHeight
        settings.save()
    }

    // Shown once its place and size are set (Component.onCompleted): a window mapped at its
    // smallest size and resized at once came back black where that size had been.
    visible: false
    color: Theme.defaultColor
    minimumWidth: 920
    minimumHeight: 567
    title: Manager.windowTitle
    // Without a tray area nothing could bring a hidden window back: closing quits.
    hideOnCloseAllowed: Manager.hasTray
    blockScreenshots: Manager.features?.featureBlockScreenshots ?? false

    // The suspend waits on the GUI thread right after this signal: the SDK is put to sleep
    // before the handler returns.
    onWillSuspend: Manager.backgroundMode()
    onWakeup: Manager.foregroundMode()
    onLockScreenChanged: locked => Manager.lockScreenChanged(locked)

    Component.onCompleted: {
        ensureValidWindowPosition()
        visible = true
        Manager.AppStateChanged.connect(appStateChanged)
        Manager.NotificationTrayOpenClicked.connect(bringToFront)
        Manager.NotifyMessageClicked.connect(bringToFront)
        Manager.performCppConnections(mainWindow)
        appStateChanged(Manager.appState)
        console.debug("App is visible!")
    }
    // Closing quits where no tray keeps the program: the geometry is saved before the window
    // goes, at its size and place on the screen.
    onClosing: saveScreenLayout()
    Component.onDestruction: saveScreenLayout()

    Settings {
        id: settings

        property alias x: mainWindow.x
        property alias y: mainWindow.y
        property alias width: mainWindow.width
        property alias height: mainWindow.height
        property var desktopAvailableWidth
        property var desktopAvailableHeight
        property string staticImagePath
        property string downloadAttachmentLocation
    }

    Loader {
        id: mainPageLoader
        objectName: "mainPageL"
        anchors.fill: parent
    }

    Loader {
        id: secondaryPageLoader
        anchors.fill: parent
    }

    Component {
        id: mainPage

        ApplicationLayout {
            objectName: "mainPage"
        }
    }

    Component {
        id: loadingPage

        LoadingPage {
            objectName: "loadingPage"
            text: qsTr("Please wait while the application is loading...")
        }
    }

    Component {
        id: offlinePage

        OfflinePage {
            objectName: "offlinePage"
        }
    }

    Component {
        id: missingInvitePage

        MissingInvitePage {
            objectName: "missingInvitePage"
        }
    }

    Component {
        id: maintenancePage

        MaintenancePage {
            objectName: "maintenancePage"
        }
    }

    Component {
        id: migrateToPage

        MigrateToPage {
            objectName: "migrateToPage"
        }
    }

    Component {
        id: migrateFromPage

        MigrateFromPage {
            objectName: "migrateFromPage"
        }
    }

    Component {
        id: migratingExportPage

        LoadingPage {
            objectName: "migratingExportPage"
            text: qsTr("Transferring to new device\nPlease don't close the application or turn off the computer")
            logo: false
        }
    }
}
