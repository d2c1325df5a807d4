import QtQuick
import QtTest
import "qrc:/qml/pages"

// Deleting the account through the general tab, with the user's Yes: the engine destroys its
// data, the settings window is told to close and the program starts afresh, where it asks
// for an invitation. Alone in its file: it removes the account of this run.
Item {
    id: host
    width: 560
    height: 800

    Component {
        id: tabComponent
        TabSettingsGeneral {}
    }

    SignalSpy {
        id: closeSettings
        target: Manager
        signalName: "NotifyCloseAppConfiguration"
    }

    TestCase {
        name: "SettingsDeleteAccount"
        when: windowShown

        function databases(files) {
            return files.filter(file => file.endsWith(".db") || file.endsWith(".sqlite"))
        }

        function test_yesRemovesTheAccountAndTheNextStartAsksForAnInvitation() {
            verify(databases(Device.storageFiles()).length > 0, Device.storageFiles().join(" "))
            const tab = createTemporaryObject(tabComponent, host)
            Device.answerQuestions(true)
            mouseClick(findChild(tab, "deleteAccountButton"))
            compare(Device.questionsAsked(), 1)
            compare(closeSettings.count, 1)
            compare(Device.restarts(), 1)
            compare(databases(Device.storageFiles()), [])
            // The window goes with the program that restarts.
            tab.destroy()
            wait(0)
            verify(Device.startAfreshAsksForInvitation())
        }
    }
}
