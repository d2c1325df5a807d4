import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The container in a parent 700 high, with the chat page's margins unless a case sets others.
Item {
    id: frame
    width: 500
    height: 700

    Item {
        id: list
        width: 500
        height: 700

        Rectangle {
            id: button
            x: 20
            y: 100
            width: 24
            height: 24
        }
    }

    PopupFollowMenu {
        id: menu
        scrollMarginTop: -6
        scrollMarginBottom: 30

        Rectangle {
            id: content
            width: 200
            height: 300
        }
    }

    SignalSpy {
        id: closedSpy
        target: menu
        signalName: "closed"
    }

    TestCase {
        name: "PopupFollowMenu"
        when: windowShown

        function init() {
            menu.close()
            closedSpy.clear()
            menu.scrollMarginTop = -6
            menu.scrollMarginBottom = 30
            content.height = 300
            button.y = 100
            menu.anchorPosition = -18
        }

        function test_itStartsClosedAndTakesItsContentsSize() {
            verify(!menu.visible)
            compare(menu.width, 200)
            compare(menu.height, 300)
            compare(menu.objectName, "popupFollowMenu")
        }

        // The worked example: the range is -270 to -6.
        function test_opensBelowWhereItFits() {
            menu.open(button)
            verify(menu.visible)
            compare(menu.anchorPosition, -6)
            compare(menu.y, 94)
            compare(menu.x, 14)
        }

        function test_opensUpwardsWhereItWouldLeaveTheParent() {
            button.y = 500
            menu.open(button)
            compare(menu.anchorPosition, -270)
            compare(menu.y, 230)
        }

        function test_followingKeepsTheAnchorUntilAnEdgeMovesIt() {
            menu.open(button)
            button.y = 150
            menu.recomputeY()
            compare(menu.y, 144)
            // The bottom would reach 744: the anchor moves up by 44.
            button.y = 450
            menu.recomputeY()
            compare(menu.anchorPosition, -50)
            compare(menu.y, 400)
            // At its lowest limit it moves with the button, out of the parent.
            button.y = 900
            menu.recomputeY()
            compare(menu.anchorPosition, -270)
            compare(menu.y, 630)
        }

        function test_theAnchorNeverExceedsTheTopMarginEvenAboveTheParent() {
            button.y = 2
            menu.open(button)
            compare(menu.anchorPosition, -6)
            compare(menu.y, -4)
        }

        function test_withZeroMarginsTheRangeIsMinusTheHeightToZero() {
            menu.scrollMarginTop = 0
            menu.scrollMarginBottom = 0
            compare(menu.clampYAnchor(10), 0)
            compare(menu.clampYAnchor(-400), -300)
            compare(menu.clampYAnchor(-120), -120)
        }

        // 20 high, with a range from 10 to -6: empty, so the anchor is -6 wherever the item is.
        function test_aShortContainerAlwaysSitsAtTheTopMargin() {
            content.height = 20
            compare(menu.clampYAnchor(-100), -6)
            compare(menu.clampYAnchor(100), -6)
            button.y = 690
            menu.open(button)
            compare(menu.anchorPosition, -6)
            compare(menu.y, 684)
        }

        function test_recomputingWhileClosedLeavesThePosition() {
            menu.open(button)
            menu.close()
            button.y = 300
            menu.recomputeY()
            compare(menu.y, 94)
            verify(!menu.visible)
        }

        function test_aWideContainerIsMovedLeftIntoItsParent() {
            button.x = 400
            menu.open(button)
            compare(menu.x, 300)
            button.x = 20
        }

        function test_closingTwiceEmitsTwice() {
            menu.open(button)
            menu.close()
            menu.close()
            compare(closedSpy.count, 2)
            compare(menu.followItem, null)
        }
    }
}
