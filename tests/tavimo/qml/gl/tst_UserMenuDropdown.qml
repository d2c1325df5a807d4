import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

Item {
    id: frame
    width: 400
    height: 260

    UserMenuDropdown {
        id: dropdown
    }

    TestCase {
        name: "UserMenuDropdown"
        when: windowShown

        function test_thePanelListsFourStatusesOnlineMarked() {
            const column = findChild(dropdown, "statusColumn")
            compare(column.height, 124)
            const marked = Array.from(["Online", "Away", "Busy", "Offline"]).filter(
                status => findChild(dropdown, "status_" + status).selected)
            compare(marked, ["Online"])
        }

        function test_clickingBusyKeepsOnlineMarked() {
            mouseClick(findChild(dropdown, "status_Busy"))
            verify(findChild(dropdown, "status_Online").selected)
            verify(!findChild(dropdown, "status_Busy").selected)
        }

        function test_clickingSettingsChangesNothing() {
            mouseClick(findChild(dropdown, "settingsEntry"))
            verify(findChild(dropdown, "status_Online").selected)
        }

        // Rows keep their width; the separator and the settings entry take the panel's.
        function test_rowsKeepTheirWidthTheRestTakesThePanels() {
            compare(dropdown.width, frame.width - 28)
            compare(findChild(dropdown, "status_Away").width, 240)
            compare(findChild(dropdown, "separator").width, dropdown.width)
            compare(findChild(dropdown, "settingsEntry").width, dropdown.width)
            compare(findChild(dropdown, "settingsEntry").y, findChild(dropdown, "statusColumn").y + 124 + 10)
        }
    }
}
