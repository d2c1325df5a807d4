import QtQuick
import "."

// Stand-in until the page itself is built.
StandInPage {
    required property string companyName
    required property string departmentName

    name: "Department"
}
