import QtQuick
import QtQuick.Window
import QtQuick.Controls
import Tavimo
import "components" as Components
import "./pages"

// What the ready state shows: the migration transfer strip, the side menu, the main area with
// the routed pages, the call popup and the link preview. Temporary plain copies of
// attachments are the controller's to remove (at start and at exit), never here: a viewer may
// still have one open.
Item {
    id: app

    objectName: "app"
    anchors.fill: parent

    Timer {
        objectName: "updateCheck"
        interval: 14400000
        running: Manager.systemService?.isUpdaterSupported() ?? false
        repeat: running
        triggeredOnStart: running
        onTriggered: Updater.checkForUpdates(Manager.systemService.getUpdaterUrl())
    }

    ProgressBar {
        id: attachmentMigrationProgressBar

        readonly property var service: Manager.provisioningService ?? null
        property bool downloading: service?.downloading ?? false
        property int total: service?.totalAttachments ?? 1
        property int transferred: service?.attachmentsTransferred ?? 0

        objectName: "attachmentMigrationProgressBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: service !== null
        height: visible ? 30 : 0
        progress: transferred / total
        leftColor: downloading ? Theme.defaultColorActive : Theme.white
        rightColor: downloading ? Theme.white : Theme.defaultColorActive

        Text {
            objectName: "migrationText"
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: (attachmentMigrationProgressBar.downloading ? qsTr("Importing attachments %1/%2")
                                                               : qsTr("Exporting attachments %1/%2"))
                  .arg(attachmentMigrationProgressBar.transferred).arg(attachmentMigrationProgressBar.total)
        }

        Components.StandardButton {
            objectName: "cancelMigration"
            anchors.right: parent.right
            height: parent.height
            icon.source: "../images/close-dark.svg"
            text: hovered ? qsTr("Cancel") : ""
            onClicked: Manager.provisioningService.cancelMigration()
        }
    }

    Components.TavimoMenu {
        id: menu
        anchors.left: parent.left
        anchors.top: attachmentMigrationProgressBar.bottom
        anchors.bottom: parent.bottom
    }

    Components.RoundRectangle {
        id: mainPage
        objectName: "mainPage"
        anchors.left: menu.right
        anchors.top: attachmentMigrationProgressBar.bottom
        anchors.topMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        clip: true

        RouterOutlet {
            id: routerOutlet
            objectName: "routerOutlet"
            anchors.fill: parent
            focus: true
        }
    }

    CallPage {
        id: callPopup

        readonly property bool anchored: hasOriginalPosition

        objectName: "callPopup"
        visible: !!Manager.callService?.activeCall
        call: Manager.callService?.activeCall
        anchors.horizontalCenter: anchored ? mainPage.horizontalCenter : undefined
        anchors.verticalCenter: anchored && !minimized ? mainPage.verticalCenter : undefined
        anchors.bottom: anchored && minimized ? mainPage.bottom : undefined
        anchors.bottomMargin: 24
    }

    Rectangle {
        id: linkPreview

        property string hoverLink: ""

        objectName: "linkPreview"
        anchors.left: parent.left
        anchors.leftMargin: -radius
        anchors.bottom: parent.bottom
        anchors.bottomMargin: -radius
        visible: hoverLink !== ""
        radius: 4
        width: linkText.width + 12
        height: 20 + radius
        color: Theme.white
        border.color: Theme.defaultColor
        border.width: 1

        Text {
            id: linkText
            anchors.top: parent.top
            anchors.topMargin: 2
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 2 + linkPreview.radius
            anchors.left: parent.left
            anchors.leftMargin: 4 + linkPreview.radius
            text: linkPreview.hoverLink
        }
    }

    Component.onCompleted: console.log("App is interactive!")
}
