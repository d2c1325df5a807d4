import QtQuick
import ".."
import "../components"

// The day of the messages below it, or the mark of the first new message in the highlight
// colour. Nothing below its text: the next row follows at once.
ChatGenericDivider {
    id: dateDivider

    property date date
    property bool isNewMessageDivider: false

    // The long form of "en-US" whatever the interface's language: dividers read alike in every
    // room export and screenshot.
    function dateToString(d) {
        if (isNewMessageDivider)
            return "first new message"
        return d.toLocaleDateString(Qt.locale("en-US"))
    }

    height: childrenRect.height
    dividerText: dateToString(date)
    dividerColor: isNewMessageDivider ? Theme.activeColor : Theme.grey
    textColor: isNewMessageDivider ? Theme.activeColor : Theme.defaultColor60
}
