import QtQuick
import "../components"

// One company of the organisation directory: its badge, its name and the number of its
// departments, never elided. A click anywhere opens its list of departments.
BadgeItem {
    id: companyItem

    property var contactModel: ({})

    function departmentCountText() {
        const count = contactModel.departmentCount ?? 0
        return count === 1 ? qsTr("[1 department]") : qsTr("[%1 departments]").arg(count)
    }

    name: contactModel.screenName ?? ""
    countText: departmentCountText()
    limitWidth: false
    onActivated: Manager.router.PushCompany(contactModel.data)
}
