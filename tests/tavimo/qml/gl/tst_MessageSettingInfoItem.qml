import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The composer's chip: its size follows icon, text and cross; the cross reports only itself.
Item {
    id: frame
    width: 400
    height: 100

    Component {
        id: chipOf
        MessageSettingInfoItem {
            x: 10
            y: 10
        }
    }

    SignalSpy {
        id: clicks
        signalName: "click"
    }

    SignalSpy {
        id: closes
        signalName: "close"
    }

    TestCase {
        name: "MessageSettingInfoItem"
        when: windowShown

        function chip(properties) {
            const made = createTemporaryObject(chipOf, frame, properties)
            clicks.clear()
            closes.clear()
            clicks.target = made
            closes.target = made
            return made
        }

        function part(item, name) {
            return findChild(item, name)
        }

        function test_theSizeFollowsItsParts_data() {
            return [
                {tag: "icon and text", icon: "../../images/time.svg", text: "1h 30m"},
                {tag: "no text", icon: "../../images/time.svg", text: ""},
                {tag: "no icon", icon: "", text: "report.pdf"}
            ]
        }

        function test_theSizeFollowsItsParts(data) {
            const item = chip({iconUrl: data.icon, text: data.text})
            const icon = part(item, "messageSettingInfoItemIcon")
            const label = part(item, "messageSettingInfoItemText")
            const cross = part(item, "messageSettingInfoItemClose")
            tryVerify(() => data.icon === "" || icon.status === Image.Ready, 5000, "the icon is loaded")
            compare(icon.width, data.icon === "" ? 0 : 24)
            compare(label.x, data.icon === "" ? 12 : 36)
            compare(item.width, 6 + icon.width + 6 + label.width + 6 + cross.width + 6)
            compare(item.height, label.height + 12)
            compare(cross.width, 24)
        }

        function test_aLongerTextWidensTheChipByItsExtraWidth() {
            const narrow = chip({iconUrl: "../../images/attachment.svg", text: "a.pdf"})
            const shortWidth = narrow.width
            const shortText = part(narrow, "messageSettingInfoItemText").width
            narrow.text = "a much longer file name.pdf"
            compare(narrow.width - shortWidth, part(narrow, "messageSettingInfoItemText").width - shortText)
            verify(narrow.width > shortWidth)
        }

        function test_onlyTheCrossCloses_data() {
            return [
                {tag: "icon", part: "messageSettingInfoItemIcon", clicks: 1, closes: 0},
                {tag: "text", part: "messageSettingInfoItemText", clicks: 1, closes: 0},
                {tag: "cross", part: "messageSettingInfoItemClose", clicks: 0, closes: 1}
            ]
        }

        function test_onlyTheCrossCloses(data) {
            const item = chip({iconUrl: "../../images/time.svg", text: "1h 30m"})
            tryCompare(part(item, "messageSettingInfoItemIcon"), "status", Image.Ready)
            mouseClick(part(item, data.part))
            compare(clicks.count, data.clicks)
            compare(closes.count, data.closes)
        }

        // Text from the sender of a file shows as it is.
        function test_theTextIsPlain() {
            const item = chip({text: "<img src=\"image://mention/x\"><b>a</b>.pdf"})
            const label = part(item, "messageSettingInfoItemText")
            compare(label.textFormat, Text.PlainText)
        }

        function test_picture() {
            const item = chip({iconUrl: "../../images/attachment.svg", text: "report.pdf"})
            tryCompare(part(item, "messageSettingInfoItemIcon"), "status", Image.Ready)
            const difference = Pictures.compare(item, "message-setting-info-item")
            verify(difference === "", difference)
        }
    }
}
