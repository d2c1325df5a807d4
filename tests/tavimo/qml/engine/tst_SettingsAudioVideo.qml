import QtQuick
import QtTest
import "qrc:/qml/pages"

// The audio and video tab over the program's connectivity service, whose engine reports the
// audio devices "Headset" (recording) and "Speakers" (playing), the cameras "Front" and
// "Static picture" and the capture sizes vga, hd (active) and qvga, of which it takes only
// qvga. The main window's settings element is stood in for by "settings".
Item {
    id: host
    width: 560
    height: 700

    QtObject {
        id: settings
        property string staticImagePath
        property int writes: 0
        onStaticImagePathChanged: writes++
    }

    Component {
        id: tabComponent
        TabSettingsAudioVideo {}
    }

    TestCase {
        id: testCase
        name: "SettingsAudioVideo"
        when: windowShown

        readonly property var service: Manager.connectivityService

        function createTab() {
            const tab = createTemporaryObject(tabComponent, host)
            verify(tab)
            return tab
        }

        function selector(tab, name) {
            return findChild(tab, name)
        }

        function rowTexts(combo) {
            const texts = []
            for (let i = 0; i < combo.count; ++i)
                texts.push(combo.textAt(i))
            return texts
        }

        // As the user picks a row.
        function pick(combo, index) {
            combo.currentIndex = index
            combo.activated(index)
        }

        function init() {
            Device.announceAudioDevices(["Headset", "Speakers"], "Speakers", "Headset")
            settings.staticImagePath = ""
            if (service.selectedCamera !== "Front")
                service.selectedCamera = "Front"
            tryCompare(service, "selectedCamera", "Front", 30000)
            settings.writes = 0
        }

        function test_theAudioListsShowTheDevicesWithTheActiveOnesSelected() {
            const tab = createTab()
            const output = selector(tab, "audioOutputDevices")
            const input = selector(tab, "audioInputDevices")
            tryCompare(output, "currentText", "Speakers", 30000)
            compare(rowTexts(output), ["Headset", "Speakers"])
            compare(input.currentText, "Headset")
            compare(rowTexts(input), ["Headset", "Speakers"])
            compare(tab.childWidth, 560 - 32)
            compare(findChild(tab, "refreshAudioDevicesButton").parent.width, tab.childWidth)
        }

        function test_aDeviceChangeRenewsBothListsAlsoWhileHidden() {
            const tab = createTab()
            tab.visible = false
            const output = selector(tab, "audioOutputDevices")
            const input = selector(tab, "audioInputDevices")
            Device.announceAudioDevices(["USB Headset", "Speakers", "Webcam"], "USB Headset", "Webcam")
            tryCompare(output, "currentText", "USB Headset", 30000)
            compare(rowTexts(output), ["USB Headset", "Speakers", "Webcam"])
            compare(input.currentText, "Webcam")
            Device.announceAudioDevices([], "", "")
            tryCompare(output, "currentIndex", -1, 30000)
            compare(rowTexts(output), ["Did not find any audio output devices"])
            compare(rowTexts(input), ["Did not find any audio input devices"])
            compare(input.currentIndex, -1)
        }

        function test_theRowsCarryTheirObjectNames_data() {
            return [
                {tag: "output", selector: "audioOutputDevices", row: "audioOutputDevice_", text: "audioOutputDeviceName"},
                {tag: "input", selector: "audioInputDevices", row: "audioInputDevice_", text: "audioInputDeviceName"},
                {tag: "camera", selector: "cameraSelector", row: "camera_", text: "cameraName"},
                {tag: "resolution", selector: "videoResolutionSelector", row: "videoResolution_",
                 text: "videoResolutionName"},
            ]
        }
        function test_theRowsCarryTheirObjectNames(data) {
            const tab = createTab()
            const combo = selector(tab, data.selector)
            tryVerify(() => combo.count >= 2, 30000)
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
            for (let i = 0; i < combo.count; ++i) {
                const row = findChild(combo.popup.contentItem, data.row + i)
                verify(row, data.row + i)
                compare(row.contentItem.objectName, data.text)
                compare(row.contentItem.text, combo.textAt(i))
            }
            combo.popup.close()
        }

        function test_theVideoSelectorsShowTheServicesChoices() {
            const tab = createTab()
            const cameras = selector(tab, "cameraSelector")
            const sizes = selector(tab, "videoResolutionSelector")
            compare(rowTexts(cameras), ["Front", "Static picture"])
            compare(cameras.currentText, "Front")
            compare(sizes.count, 3)
            compare(sizes.currentValue, "hd")
            compare(sizes.currentText, service.videoResolutions[sizes.currentIndex].presentationName)
        }

        function test_aRefusedResolutionSnapsBackAndAnAcceptedOneStays() {
            const tab = createTab()
            const sizes = selector(tab, "videoResolutionSelector")
            compare(sizes.currentValue, "hd")
            pick(sizes, sizes.indexOfValue("vga"))
            compare(sizes.currentValue, "vga")
            tryCompare(sizes, "currentValue", "hd", 30000)
            compare(service.selectedVideoResolution, "hd")
            pick(sizes, sizes.indexOfValue("qvga"))
            tryCompare(service, "selectedVideoResolution", "qvga", 30000)
            compare(sizes.currentValue, "qvga")
        }

        function test_aStoredPictureIsHandedBackAtStartAndNotWrittenBack() {
            settings.staticImagePath = "/tmp/stored-picture.jpg"
            settings.writes = 0
            const tab = createTab()
            compare(service.staticImagePath, "/tmp/stored-picture.jpg")
            tryCompare(service, "selectedCamera", "Static picture", 30000)
            const cameras = selector(tab, "cameraSelector")
            tryCompare(cameras, "currentText", "Static picture")
            compare(settings.writes, 0)
            // An ordinary camera clears the picture; the tab stores the empty path.
            pick(cameras, cameras.find("Front"))
            compare(settings.staticImagePath, "")
            compare(settings.writes, 1)
            tryCompare(service, "selectedCamera", "Front", 30000)
        }

        function test_anEmptyStoredPathLeavesTheCameraAlone() {
            const tab = createTab()
            compare(service.staticImagePath, "")
            compare(settings.writes, 0)
            wait(200)
            compare(service.selectedCamera, "Front")
            compare(selector(tab, "cameraSelector").currentText, "Front")
        }

        function test_looksAsItShould() {
            const tab = createTab()
            tryCompare(selector(tab, "audioOutputDevices"), "currentText", "Speakers", 30000)
            waitForRendering(tab)
            compare(Pictures.compare(tab, "settings-audio-video"), "")
        }
    }
}
