import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"
import "qrc:/qml/pages"

// The settings window's page in a popup as the side menu holds it, over the program's
// services: its header, the two tabs and the state it keeps while the popup is closed.
Item {
    id: host
    width: 560
    height: 900

    QtObject {
        id: settings
        property string staticImagePath
    }

    Popup {
        id: settingsPopup
        width: 560
        height: host.height
        padding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        SettingsInfoPage {
            id: settingsInfo
            height: settingsPopup.height
            onClose: settingsPopup.close()
        }
    }

    SignalSpy {
        id: closes
        target: settingsInfo
        signalName: "close"
    }

    TestCase {
        name: "SettingsPage"
        when: windowShown

        function openSettings(tabIndex) {
            if (tabIndex !== undefined)
                settingsInfo.setActiveTab(tabIndex)
            settingsPopup.open()
            tryCompare(settingsPopup, "opened", true)
        }

        function init() {
            closes.clear()
        }

        function cleanup() {
            settingsPopup.close()
            tryCompare(settingsPopup, "visible", false)
        }

        function tabButton(index) {
            return findChild(settingsInfo, "tab_" + index)
        }

        function test_theCloseButtonSitsWhereThePlatformPutsIt_data() {
            return [
                {tag: "here", leftSideClose: false, closeX: 560 - 20 - 36, titleX: 16},
                {tag: "macOS", leftSideClose: true, closeX: 20, titleX: 20 + 36 + 16},
            ]
        }
        function test_theCloseButtonSitsWhereThePlatformPutsIt(data) {
            compare(settingsInfo.leftSideClose, false)
            settingsInfo.leftSideClose = data.leftSideClose
            openSettings(0)
            const close = findChild(settingsInfo, "closeButton")
            const title = findChild(settingsInfo, "settingsTitle")
            compare(close.width, 36)
            compare(close.height, 36)
            compare(close.y, 15)
            compare(close.x, data.closeX)
            compare(title.x, data.titleX)
            fuzzyCompare(title.y + title.height / 2, close.y + close.height / 2, 0.5)
            compare(title.text, "Settings")
            settingsInfo.leftSideClose = Qt.binding(() => Qt.platform.os === "osx")
        }

        function test_theOpenerChoosesTheTab_data() {
            return [
                {tag: "settings button after Audio/Video", shownLast: 1, opened: 0},
                {tag: "call window after General", shownLast: 0, opened: 1},
            ]
        }
        function test_theOpenerChoosesTheTab(data) {
            openSettings(data.shownLast)
            settingsPopup.close()
            openSettings(data.opened)
            compare(findChild(settingsInfo, "tab_0").current, data.opened === 0)
            compare(findChild(settingsInfo, "audioOutputDevices").visible, data.opened === 1)
            compare(findChild(settingsInfo, "appVersion").visible, data.opened === 0)
        }

        function test_aClickOnATabSwapsTheColoursAtOnce() {
            openSettings(0)
            compare(tabButton(0).background.color, Theme.iconColor)
            compare(tabButton(0).contentItem.color, Theme.white)
            compare(tabButton(1).background.color, Theme.greyLight)
            compare(tabButton(1).contentItem.color, Theme.hintTextColor)
            mouseClick(tabButton(1))
            compare(tabButton(1).background.color, Theme.iconColor)
            compare(tabButton(1).contentItem.color, Theme.white)
            compare(tabButton(0).background.color, Theme.greyLight)
            compare(tabButton(0).contentItem.color, Theme.hintTextColor)
            verify(findChild(settingsInfo, "audioOutputDevices").visible)
        }

        function test_theCloseButtonAsksToClose() {
            openSettings(0)
            mouseClick(findChild(settingsInfo, "closeButton"))
            compare(closes.count, 1)
            tryCompare(settingsPopup, "visible", false)
        }

        function test_closingAndOpeningKeepsTheTabAndTheSelections() {
            openSettings(1)
            Device.announceAudioDevices(["Headset", "Speakers"], "Speakers", "Headset")
            const output = findChild(settingsInfo, "audioOutputDevices")
            tryCompare(output, "currentText", "Speakers", 30000)
            // What the user looked at last.
            output.currentIndex = output.find("Headset")
            const shown = output.currentText
            settingsPopup.close()
            tryCompare(settingsPopup, "visible", false)
            openSettings()
            compare(findChild(settingsInfo, "tab_1").current, true)
            compare(findChild(settingsInfo, "audioOutputDevices"), output)
            compare(output.currentText, shown)
        }
    }
}
