import QtQuick
import QtTest
import ContactType
import "qrc:/qml"
import "qrc:/qml/components"

// The room member row with its remove button: the button reports its click and opens no page,
// and the row's own click ends where the button begins, also while the button is hidden.
Item {
    width: 400
    height: 100

    QtObject {
        id: ann
        objectName: "ann"
        property string id: "ann"
        property string screenName: "Ann"
        property int type: ContactType.CONTACT_TYPE
        property bool isRegistered: true
    }

    ChatEditItem {
        id: row
        width: 300
        contact: ann
        removeButtonVisible: true
    }

    SignalSpy {
        id: removals
        target: row
        signalName: "removeItemClicked"
    }

    SignalSpy {
        id: closes
        target: row
        signalName: "closeFromInfoItem"
    }

    TestCase {
        name: "ChatEditItem"
        when: windowShown

        function init() {
            Manager.reset()
            removals.clear()
            closes.clear()
            row.removeButtonVisible = true
        }

        function test_theRemoveButtonOnlyReports() {
            const button = findChild(row, "removeFromRoom")
            compare(button.x + button.width, row.width)
            mouseClick(button)
            compare(removals.count, 1)
            compare(closes.count, 0)
            compare(Manager.pushedPage, "")
        }

        function test_theRowsClickEndsBeforeTheButtonAlsoWhenHidden_data() {
            return [{ tag: "shown", visible: true }, { tag: "hidden", visible: false }]
        }
        function test_theRowsClickEndsBeforeTheButtonAlsoWhenHidden(data) {
            row.removeButtonVisible = data.visible
            const area = findChild(row, "infoMa")
            compare(area.width, row.width - 24)
            compare(findChild(row, "removeFromRoom").visible, data.visible)
            mouseClick(row, row.width - 10, row.height / 2)
            compare(Manager.pushedPage, "")
            mouseClick(row, 10, row.height / 2)
            compare(Manager.pushedPage, "contact ann")
            compare(closes.count, 1)
            compare(removals.count, 0)
        }
    }
}
