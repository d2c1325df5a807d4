import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An entry of a spin wheel: the current entry opaque, the others fading towards the edge.
Text {
    required property var modelData
    // The wheel's attached displacement is worked out from the entry's index.
    required property int index

    text: modelData
    color: Tumbler.tumbler.Material.foreground
    font: Tumbler.tumbler.font
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    opacity: 1.0 - Math.abs(Tumbler.displacement) / (Tumbler.tumbler.visibleItemCount / 2)
}
