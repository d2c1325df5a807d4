import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/pages"

// The general tab over the program's system and contact services of an enrolled account.
Item {
    id: host
    width: 560
    height: 800

    Component {
        id: tabComponent
        TabSettingsGeneral {}
    }

    SignalSpy {
        id: blinks
        signalName: "colorChanged"
    }

    TestCase {
        name: "SettingsGeneral"
        when: windowShown

        function createTab() {
            const tab = createTemporaryObject(tabComponent, host)
            verify(tab)
            return tab
        }

        function text(tab, name) {
            return findChild(tab, name).text
        }

        function test_theInformationComesFromTheServices() {
            const tab = createTab()
            const system = Manager.systemService
            verify(system.getScreenName() !== "")
            compare(text(tab, "accountName"), system.getScreenName())
            compare(text(tab, "accountSystem"), system.getSystemName())
            compare(text(tab, "appVersion"), system.getAppName() + " " + system.getAppVersion())
            compare(text(tab, "sdkVersion"), "Core version: " + system.getCoreVersion())
            verify(/^Certificate expiry: \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/.test(text(tab, "appCerts")), text(tab, "appCerts"))
            // No update address is configured: no update box.
            verify(!findChild(tab, "checkUpdates").visible)
        }

        function test_thePhonebookTimeBlinksWhenRenewedButNotAtCreation() {
            const tab = createTab()
            const blink = findChild(tab, "accountPhonebookAttention")
            blinks.target = blink
            blinks.clear()
            compare(text(tab, "accountPhonebook"),
                    "Phonebook timestamp: " + Qt.formatDateTime(Manager.contactService.phonebookTimestamp))
            // A blink lasts 664 ms: one started at creation would show within this time.
            wait(800)
            compare(blinks.count, 0)
            const renewed = new Date(Date.UTC(2026, 0, 5, 9, 30))
            Device.renewPhonebook(renewed.getTime() / 1000)
            tryCompare(findChild(tab, "accountPhonebook"), "text", "Phonebook timestamp: " + Qt.formatDateTime(renewed),
                       30000)
            tryVerify(() => blinks.count > 0)
            tryCompare(blink, "color", Theme.white, 2000)
            blinks.target = null
        }

        function test_oneTranslationHidesTheLanguageSelector() {
            const tab = createTab()
            const selector = findChild(tab, "languageSelector")
            compare(selector.count, 1)
            verify(!selector.visible)
        }

        function test_keepRunningIsStoredAtOnce() {
            const tab = createTab()
            const box = findChild(tab, "closeBehavior")
            compare(box.checked, true)
            compare(Manager.systemService.keepRunningOnClose(), true)
            mouseClick(box)
            compare(Device.storedSetting("KeepRunningOnClose"), false)
            compare(Manager.systemService.keepRunningOnClose(), false)
            // A tab made later starts from the stored choice.
            compare(findChild(createTab(), "closeBehavior").checked, false)
            mouseClick(box)
            compare(Device.storedSetting("KeepRunningOnClose"), true)
        }

        function test_answeringNoToTheDeletionChangesNothing() {
            const tab = createTab()
            const files = Device.storageFiles()
            Device.answerQuestions(false)
            mouseClick(findChild(tab, "deleteAccountButton"))
            compare(Device.questionsAsked(), 1)
            compare(Device.restarts(), 0)
            compare(Device.storageFiles(), files)
            verify(Manager.connectivityService !== null)
        }

        function test_looksAsItShould() {
            const tab = createTab()
            Device.renewPhonebook(Date.UTC(2026, 0, 5, 9, 30) / 1000)
            tryVerify(() => text(tab, "accountPhonebook").includes("2026"), 30000)
            // The texts that differ between runs: the test certificate's and the build's.
            findChild(tab, "appCerts").text = "Certificate expiry: 2027-01-05 09:30"
            findChild(tab, "sdkVersion").text = "Core version: 1.0.0"
            findChild(tab, "appVersion").text = "Tavimo Desktop 1.0.0"
            tab.height = 640
            waitForRendering(tab)
            compare(Pictures.compare(tab, "settings-general"), "")
        }
    }
}
