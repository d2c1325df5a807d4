import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavimo
import ".."
import "../components"

// The settings window's first tab: what the program is, who the account is, the language
// and close behaviour, deleting the account and, where an update address is configured, the
// update check. The information texts are read once, when the tab is created.
Item {
    id: tabSettingsGeneral

    function initialize() {
        const system = Manager.systemService
        if (!system)
            return
        accountName.text = system.getScreenName()
        accountSystem.text = system.getSystemName()
        appVersion.text = system.getAppName() + " " + system.getAppVersion()
        sdkVersion.text = "Core version: %1".arg(system.getCoreVersion())
        appCerts.text = "Certificate expiry: %1".arg(system.getCertificateExpiry())
    }

    width: parent ? parent.width : 0

    Component.onCompleted: {
        internal.phonebookShown = true
        initialize()
    }

    QtObject {
        id: internal
        // The phone book text's first value is no renewal: only later changes blink.
        property bool phonebookShown: false
    }

    Rectangle {
        id: topLine
        implicitHeight: 1
        color: Theme.iconColor
        anchors.top: parent.top
        anchors.topMargin: 25
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
    }

    GroupBox {
        id: appInformation
        title: qsTr("App information")
        anchors.top: topLine.bottom
        anchors.topMargin: 25
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20

        ColumnLayout {
            anchors.fill: parent

            CopyableText {
                id: appVersion
                objectName: "appVersion"
                text: qsTr("Failed to get app name and version number")
                font.pixelSize: Theme.largeTextSize
            }
            CopyableText {
                id: sdkVersion
                objectName: "sdkVersion"
                text: qsTr("Failed to get core version")
                font.pixelSize: Theme.textSize
            }
            CopyableText {
                id: appCerts
                objectName: "appCerts"
                text: qsTr("Certificate information")
                font.pixelSize: Theme.textSize
            }
        }
    }

    GroupBox {
        id: accountInformation
        title: qsTr("Account information")
        anchors.top: appInformation.bottom
        anchors.topMargin: 25
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20

        ColumnLayout {
            anchors.fill: parent

            CopyableText {
                id: accountName
                objectName: "accountName"
                text: qsTr("Account Name")
                font.pixelSize: Theme.textSize
            }
            CopyableText {
                id: accountSystem
                objectName: "accountSystem"
                text: qsTr("Account System")
                font.pixelSize: Theme.textSize
            }
            CopyableText {
                id: accountPhonebook
                objectName: "accountPhonebook"
                text: Manager.contactService
                      ? qsTr("Phonebook timestamp: %1").arg(Qt.formatDateTime(Manager.contactService.phonebookTimestamp))
                      : ""
                font.pixelSize: Theme.textSize
                onTextChanged: {
                    if (internal.phonebookShown)
                        accountPhonebookAttention.trigger()
                }

                BackgroundBlink {
                    id: accountPhonebookAttention
                    objectName: "accountPhonebookAttention"
                    anchors.fill: parent
                    z: -1
                    restColor: Theme.white
                    attentionColor: Theme.attentionColor
                    radius: height / 2
                }
            }
        }
    }

    GroupBox {
        id: application
        title: qsTr("Application")
        anchors.top: accountInformation.bottom
        anchors.topMargin: 25
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20

        ColumnLayout {
            anchors.fill: parent

            ComboBox {
                id: languageSelector
                objectName: "languageSelector"
                model: LanguageSettings.translations
                textRole: "presentationName"
                valueRole: "value"
                visible: count > 1
                background: Rectangle {
                    implicitWidth: application.availableWidth
                    implicitHeight: 40
                    border.color: Theme.grey
                }
                Component.onCompleted: currentIndex = indexOfValue(LanguageSettings.selectedValue)
                onActivated: LanguageSettings.selectedValue = currentValue
            }
            CheckBox {
                id: closeBehavior
                objectName: "closeBehavior"
                text: qsTr("On close, keep the application running")
                font.pixelSize: Theme.textSize
                checked: Manager.systemService ? Manager.systemService.keepRunningOnClose() : false
                onClicked: Manager.systemService.setKeepRunningOnClose(checkState === Qt.Checked)
            }
        }
    }

    Rectangle {
        id: bottomLine
        implicitHeight: 1
        color: Theme.iconColor
        anchors.top: application.bottom
        anchors.topMargin: 25
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
    }

    GroupBox {
        id: deleteAccount
        anchors.top: bottomLine.bottom
        anchors.topMargin: 25
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right

            ButtonPrimary {
                id: deleteAccountButton
                objectName: "deleteAccountButton"
                text: qsTr("Delete Account")
                onClicked: {
                    console.log("User clicked delete account")
                    Manager.askUserDeleteAccount()
                }
            }
            CopyableText {
                id: deleteAccountDescription
                Layout.preferredWidth: 500
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.largeTextSize
                text: qsTr("Deleting the account will remove all chat messages and phonebooks.\nThe application will need an invitation to be functional again.")
            }
        }
    }

    GroupBox {
        id: checkUpdates
        objectName: "checkUpdates"
        visible: Manager.systemService ? Manager.systemService.isUpdaterSupported() : false
        anchors.top: deleteAccount.bottom
        anchors.topMargin: 25
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right

            ButtonPrimary {
                id: checkUpdatesButton
                text: qsTr("Check for updates")
                onClicked: {
                    const url = Manager.systemService.getUpdaterUrl()
                    console.log("Checking for updates " + url)
                    Updater.checkForUpdates(url)
                }
            }
            Text {
                id: currentVersion
                text: "Current version: %1".arg(Manager.systemService ? Manager.systemService.getAppVersion() : "")
            }
            Text {
                id: latestVersion
                objectName: "latestVersion"
                text: "Latest version: not checked"
            }
        }
    }

    Connections {
        target: Updater
        function onCheckingFinished(url) {
            latestVersion.text = "Latest version: %1".arg(Updater.getLatestVersion(url))
        }
    }
}
