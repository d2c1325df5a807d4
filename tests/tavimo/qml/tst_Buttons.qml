import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The text buttons' looks, driven by the mouse, and the hidden account-deletion button.
Rectangle {
    width: 640
    height: 400
    color: "white"

    Column {
        x: 10
        y: 10
        spacing: 10

        ButtonPrimary {
            id: primary
            text: "Send"
            width: 120
            height: 40
        }
        ButtonSecondary {
            id: secondary
            text: "Later"
            width: 120
            height: 40
        }
        ButtonOutline {
            id: outline
            text: "Skip"
            width: 120
            height: 40
        }
        StandardButton {
            id: standard
            text: "Today"
            width: 120
            height: 40
        }
    }

    DeleteAccountButton {
        id: deleteAccount
        x: 200
        y: 10
    }

    SignalSpy {
        id: primaryClicks
        target: primary
        signalName: "clicked"
    }

    TestCase {
        name: "Buttons"
        when: windowShown

        function init() {
            for (const button of [primary, secondary, outline, standard]) {
                button.enabled = true
                mouseRelease(button, 60, 20)
            }
            standard.selected = false
            // Out of every button: the next hover starts from outside.
            mouseMove(primary.parent.parent, 630, 390)
            tryCompare(secondary, "hovered", false)
            tryCompare(standard, "hovered", false)
            primaryClicks.clear()
        }

        // The replaced background's colour (the control's type names a plain item).
        function fill(button) {
            return button.background.color
        }

        function test_looks_data() {
            return [
                {tag: "primary", button: primary, states: ["normal", "pressed", "disabled"]},
                {tag: "secondary", button: secondary, states: ["normal", "hovered", "pressed", "disabled"]},
                {tag: "outline", button: outline, states: ["normal", "pressed", "disabled"]},
                {tag: "standard", button: standard, states: ["normal", "hovered", "selected", "disabled"]}
            ]
        }

        // Each state as the user brings it about, its animations run to their end.
        function test_looks(data) {
            for (const state of data.states) {
                init()
                const button = data.button
                if (state === "hovered")
                    mouseMove(button, 60, 20)
                else if (state === "pressed")
                    mousePress(button, 60, 20)
                else if (state === "disabled")
                    button.enabled = false
                else if (state === "selected")
                    button.selected = true
                if (state === "hovered")
                    tryCompare(button, "hovered", true)
                wait(250)
                const difference = Pictures.compare(button, "button-" + data.tag + "-" + state)
                verify(difference === "", state + ": " + difference)
            }
        }

        function test_primary() {
            compare(fill(primary), Theme.iconColor)
            mousePress(primary, 60, 20)
            compare(primary.background.opacity, 0.8)
            mouseRelease(primary, 60, 20)
            compare(primaryClicks.count, 1)
            primary.enabled = false
            compare(fill(primary), Theme.grey)
            compare(primary.palette.buttonText, Theme.white)
            mousePress(primary, 60, 20)
            compare(primary.background.opacity, 1)
        }

        function test_secondaryOpacityFollowsHoverAndPress() {
            mouseMove(secondary, 60, 20)
            tryCompare(secondary.background, "opacity", 0.8)
            mousePress(secondary, 60, 20)
            tryCompare(secondary.background, "opacity", 0.4)
            mouseRelease(secondary, 60, 20)
            tryCompare(secondary.background, "opacity", 0.8)
        }

        function test_aDisabledSecondaryIgnoresHoverAndPress() {
            secondary.enabled = false
            mouseMove(secondary, 60, 20)
            mousePress(secondary, 60, 20)
            wait(150)
            compare(secondary.background.opacity, 1)
            compare(fill(secondary), Theme.greyLight)
            compare(secondary.palette.buttonText, Theme.grey)
        }

        function test_aButtonInsideADisabledItemIsDisabled() {
            primary.parent.enabled = false
            compare(fill(primary), Theme.grey)
            primary.parent.enabled = true
        }

        function test_aHoveredSelectedStandardButtonFadesToSelectedWhenLeft() {
            standard.selected = true
            mouseMove(standard, 60, 20)
            tryCompare(standard.background, "color", Theme.white60)
            mouseMove(primary.parent.parent, 630, 390)
            tryCompare(standard.background, "color", Theme.selectColor, 1000)
        }

        function test_deleteAccountButtonShowsAfterF4() {
            compare(deleteAccount.visible, false)
            compare(deleteAccount.width, 400)
            compare(deleteAccount.height, 150)
            compare(deleteAccount.font.pixelSize, 45)
            keyClick(Qt.Key_F4)
            compare(deleteAccount.visible, true)
            keyClick(Qt.Key_F4)
            compare(deleteAccount.visible, true)
            Manager.reset()
            mouseClick(deleteAccount)
            compare(Manager.deleteAccountRequests, 1)
            compare(deleteAccount.visible, true)
        }
    }
}
