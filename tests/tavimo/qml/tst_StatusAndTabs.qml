import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

Item {
    width: 500
    height: 300

    StatusInfo {
        id: statusInfo
    }

    ModelTabBar {
        id: tabBar
        y: 40
        width: 360
        model: ["Contacts", "Teams", "Organization"]
    }

    UserStatusItem {
        id: statusItem
        y: 100
    }

    TestCase {
        name: "StatusAndTabs"
        when: windowShown

        function init() {
            statusInfo.status = "Online"
            statusItem.status = ""
            statusItem.selected = false
            tabBar.currentIndex = 0
        }

        function test_aDefaultStatusInfoShowsOnlineInTheOnlineColour() {
            compare(findChild(statusInfo, "statusWord").text, "Online")
            compare(findChild(statusInfo, "statusWord").color, Theme.onlineColor)
            compare(findChild(statusInfo, "statusDot").color, Theme.onlineColor)
            verify(findChild(statusInfo, "statusWord").font.bold)
        }

        // The word is compared exactly: another case or an empty text is black.
        function test_statusColoursByExactWord_data() {
            return [
                { tag: "Online", status: "Online", color: Theme.onlineColor },
                { tag: "Away", status: "Away", color: Theme.awayColor },
                { tag: "Busy", status: "Busy", color: Theme.activeColor },
                { tag: "Offline", status: "Offline", color: Theme.grey },
                { tag: "online", status: "online", color: "#000000" },
                { tag: "empty", status: "", color: "#000000" },
            ]
        }
        function test_statusColoursByExactWord(data) {
            statusInfo.status = data.status
            verify(Qt.colorEqual(statusInfo.getStatusColor(data.status), data.color))
            compare(findChild(statusInfo, "statusDot").color, data.color)
            compare(findChild(statusInfo, "statusWord").color, data.color)
            statusItem.status = data.status
            verify(Qt.colorEqual(statusItem.getStatusColor(), data.color))
            compare(findChild(statusItem, "statusDot").color, data.color)
            compare(findChild(statusItem, "statusText").text, data.status)
        }

        function test_theTabBarHasOneNamedTabPerTextTheFirstCurrent() {
            compare(tabBar.count, 3)
            compare(tabBar.focusPolicy, Qt.NoFocus)
            for (let index = 0; index < 3; ++index)
                verify(findChild(tabBar, "tabButton_" + index) !== null, index)
            compare(findChild(tabBar, "tabButton_0").background.color, Theme.iconColor)
            compare(findChild(tabBar, "tabButton_1").background.color, Theme.greyLight)
            compare(findChild(tabBar, "tabButton_1").contentItem.color, Theme.hintTextColor)
        }

        function test_clickingATabMakesItTheActiveOne() {
            const third = findChild(tabBar, "tabButton_2")
            mouseClick(third)
            compare(tabBar.currentIndex, 2)
            compare(third.background.color, Theme.iconColor)
            compare(third.contentItem.color, Theme.white)
            compare(findChild(tabBar, "tabButton_0").background.color, Theme.greyLight)
            compare(findChild(tabBar, "tabButton_0").contentItem.color, Theme.hintTextColor)
        }

        function test_aSelectedStatusRowIsDarkWithWhiteText() {
            statusItem.status = "Away"
            statusItem.selected = true
            verify(findChild(statusItem, "selectedBackground").visible)
            compare(findChild(statusItem, "statusText").color, Theme.white)
            statusItem.selected = false
            verify(!findChild(statusItem, "selectedBackground").visible)
            compare(findChild(statusItem, "statusText").color, Theme.defaultColor)
        }
    }
}
