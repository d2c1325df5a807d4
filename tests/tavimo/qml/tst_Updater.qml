import QtQuick
import QtTest
import Tavimo

TestCase {
    name: "Updater"

    function test_reportsTheVersionAndChecksNothing() {
        compare(Updater.version, "1.9.0.3315")
        Updater.checkForUpdates("https://updates.example.org/feed")
        compare(Updater.version, "1.9.0.3315")
    }
}
