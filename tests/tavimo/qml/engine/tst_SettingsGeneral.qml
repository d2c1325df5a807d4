import QtQuick
import QtTest
import Tavimo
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
        signalName: "started"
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
            verify(system.getSystemName() !== "")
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
            // The blink's animation, the rectangle's only child.
            const animation = blink.resources[0]
            verify(!animation.running)
            compare(text(tab, "accountPhonebook"),
                    "Phonebook timestamp: " + Qt.formatDateTime(Manager.contactService.phonebookTimestamp))
            blinks.target = animation
            blinks.clear()
            // Another time than any earlier renewal of this run.
            const renewed = new Date(Date.UTC(2025, 11, 24, 18, 0))
            Device.renewPhonebook(renewed.getTime() / 1000)
            tryCompare(findChild(tab, "accountPhonebook"), "text", "Phonebook timestamp: " + Qt.formatDateTime(renewed),
                       30000)
            compare(blinks.count, 1)
            tryCompare(animation, "running", false, 5000)
            compare(blink.color, Theme.white)
            blinks.target = null
        }

        function test_theLatestVersionFollowsEveryFinishedCheck() {
            const tab = createTab()
            const latest = findChild(tab, "latestVersion")
            compare(latest.text, "Latest version: not checked")
            // A check started elsewhere (the main page's timer); this build's checker knows no
            // newer version.
            Updater.checkForUpdates("https://updates.example.org/feed")
            compare(latest.text, "Latest version: ")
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
            tryCompare(findChild(tab, "accountPhonebookAttention").resources[0], "running", false, 5000)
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
