import QtQuick
import QtTest
import Tavimo

TestCase {
    name: "Delay"

    Delay {
        id: hover
        raiseDelay: 250
    }

    SignalSpy {
        id: outputChanged
        target: hover
        signalName: "OutputChanged"
    }

    function test_theOutputFollowsTheInputAfterTheRaiseDelay() {
        hover.input = true
        compare(hover.output, false)
        outputChanged.wait(10000)
        compare(hover.output, true)
        hover.input = false
        outputChanged.wait(10000)
        compare(hover.output, false)
    }
}
