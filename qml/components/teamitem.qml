import QtQuick
import "../components"

// One team of a phone-book list: its badge, its name and the number of its members. A click
// anywhere opens the team's page.
BadgeItem {
    id: teamItem

    property var contactModel: ({})

    function teamMemberCountText() {
        const count = contactModel.teamMemberCount ?? 0
        return count === 1 ? qsTr("[1 team member]") : qsTr("[%1 team members]").arg(count)
    }

    name: contactModel.screenName ?? ""
    countText: teamMemberCountText()
    onActivated: Manager.router.PushTeam(contactModel.data)
}
