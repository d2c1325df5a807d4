import QtQuick
import QtQuick.Controls
import Tavimo
import ".."
import "../components"

// The settings window's second tab: the devices for sound out and in, the camera and its
// capture size. Every choice goes to the connectivity service; the tab keeps only the static
// picture's path, in the main window's settings ("settings"), and hands it back to the
// service at every start.
Column {
    id: tabSettingsAudioVideo

    readonly property int childWidth: Math.trunc(width - 2 * padding)

    function update() {
        const service = Manager.connectivityService
        outputDeviceModel.list = service.getAudioOutputDevices()
        audioOutputDevices.currentIndex = audioOutputDevices.find(service.getActiveOutputDevice())
        inputDeviceModel.list = service.getAudioInputDevices()
        audioInputDevices.currentIndex = audioInputDevices.find(service.getActiveInputDevice())
    }

    function storeStaticSettings() {
        settings.staticImagePath = Manager.connectivityService.staticImagePath
    }

    // The video selectors show the service's choices; their models were renewed first.
    function selectVideoDevices() {
        const service = Manager.connectivityService
        cameraSelector.currentIndex = cameraSelector.find(service.selectedCamera)
        videoResolutionSelector.currentIndex = videoResolutionSelector.indexOfValue(service.selectedVideoResolution)
    }

    width: parent ? parent.width : 0
    padding: 16
    spacing: 16

    Component.onCompleted: {
        const service = Manager.connectivityService
        if (!service)
            return
        service.AudioDevicesUpdated.connect(update)
        service.VideoDevicesUpdated.connect(update)
        // Before the connection below: the service's answer is no new choice to store.
        service.staticImagePath = settings.staticImagePath
        service.staticImagePathUpdated.connect(storeStaticSettings)
        update()
        // After the selectors' model bindings, which follow the same signal.
        service.VideoDevicesUpdated.connect(selectVideoDevices)
        selectVideoDevices()
    }
    Component.onDestruction: {
        const service = Manager.connectivityService
        if (!service)
            return
        service.AudioDevicesUpdated.disconnect(update)
        service.VideoDevicesUpdated.disconnect(update)
        service.staticImagePathUpdated.disconnect(storeStaticSettings)
        service.VideoDevicesUpdated.disconnect(selectVideoDevices)
    }

    AudioDeviceModel {
        id: outputDeviceModel
    }
    AudioDeviceModel {
        id: inputDeviceModel
    }

    component DeviceSelector: ComboBox {
        id: selector

        required property GroupBox box
        required property string rowName
        required property string rowTextName

        // A row's text: the role of an item model, the property of a list of objects, or the
        // entry of a list of texts.
        function rowText(row) {
            if (textRole === "")
                return row.modelData
            return row[textRole] ?? row.modelData[textRole]
        }

        background: Rectangle {
            implicitWidth: selector.box.width - 2 * selector.box.padding
            implicitHeight: 40
            border.color: Theme.grey
        }
        // Named as a component: inside an inline component the implicit one is not made.
        delegate: Component {
            ItemDelegate {
                id: row
                required property var model
                required property int index
                objectName: selector.rowName + index
                width: selector.width
                highlighted: selector.highlightedIndex === index
                contentItem: Text {
                    objectName: selector.rowTextName
                    text: selector.rowText(row.model)
                    font.family: selector.font.family
                    font.pixelSize: selector.font.pixelSize
                    font.bold: row.highlighted
                }
            }
        }
    }

    GroupBox {
        id: audioOutputDevice
        title: qsTr("Audio Output Device")
        width: tabSettingsAudioVideo.childWidth

        DeviceSelector {
            id: audioOutputDevices
            objectName: "audioOutputDevices"
            box: audioOutputDevice
            rowName: "audioOutputDevice_"
            rowTextName: "audioOutputDeviceName"
            model: outputDeviceModel
            textRole: "name"
            onActivated: Manager.connectivityService?.setActiveOutputDevice(currentText)
        }
    }

    GroupBox {
        id: audioInputDevice
        title: qsTr("Audio Input Device")
        width: tabSettingsAudioVideo.childWidth

        DeviceSelector {
            id: audioInputDevices
            objectName: "audioInputDevices"
            box: audioInputDevice
            rowName: "audioInputDevice_"
            rowTextName: "audioInputDeviceName"
            model: inputDeviceModel
            textRole: "name"
            onActivated: Manager.connectivityService?.setActiveInputDevice(currentText)
        }
    }

    Item {
        width: tabSettingsAudioVideo.childWidth
        height: refreshAudioDevicesButton.height

        ButtonPrimary {
            id: refreshAudioDevicesButton
            objectName: "refreshAudioDevicesButton"
            anchors.right: parent.right
            text: qsTr("Refresh")
            onClicked: {
                console.log("User refreshed audio devices")
                Manager.connectivityService?.refreshAudioDevices()
            }
        }
    }

    GroupBox {
        id: cameras
        title: qsTr("Camera")
        width: tabSettingsAudioVideo.childWidth

        DeviceSelector {
            id: cameraSelector
            objectName: "cameraSelector"
            box: cameras
            rowName: "camera_"
            rowTextName: "cameraName"
            model: Manager.connectivityService ? Manager.connectivityService.cameras : []
            onActivated: Manager.connectivityService.selectedCamera = currentText
        }
    }

    GroupBox {
        id: videoResolution
        title: qsTr("Video Resolution")
        width: tabSettingsAudioVideo.childWidth

        DeviceSelector {
            id: videoResolutionSelector
            objectName: "videoResolutionSelector"
            box: videoResolution
            rowName: "videoResolution_"
            rowTextName: "videoResolutionName"
            model: Manager.connectivityService ? Manager.connectivityService.videoResolutions : []
            textRole: "presentationName"
            valueRole: "id"
            onActivated: Manager.connectivityService.selectedVideoResolution = currentValue
        }
    }

    Item {
        width: tabSettingsAudioVideo.childWidth
        height: refreshCamerasButton.height

        ButtonPrimary {
            id: refreshCamerasButton
            objectName: "refreshCamerasButton"
            anchors.right: parent.right
            text: qsTr("Refresh")
            onClicked: {
                console.log("User refreshed video devices")
                Manager.connectivityService?.refreshCameras()
            }
        }
    }
}
