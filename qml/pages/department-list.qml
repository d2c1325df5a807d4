import QtQuick
import "."

// Stand-in until the page itself is built.
StandInPage {
    required property string companyName
    required property int contactType

    name: "Departments"
}
