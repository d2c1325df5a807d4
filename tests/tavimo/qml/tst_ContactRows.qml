import QtQuick
import QtTest
import ContactType
import "qrc:/qml"
import "qrc:/qml/components"

// The phone book's rows (person, team, company, department) and the room member row: what
// they show and which page a click opens.
Item {
    id: frame
    width: 500
    height: 400

    QtObject {
        id: entry
        objectName: "entry-object"
    }

    component Entry: QtObject {
        property string id
        property string screenName
        property int type: ContactType.CONTACT_TYPE
        property var isRegistered
    }

    Entry {
        id: registered
        objectName: "ann"
        screenName: "Ann"
        isRegistered: true
    }

    Entry {
        id: unregistered
        objectName: "bo"
        screenName: "Bo"
        isRegistered: false
    }

    Entry {
        id: planning
        objectName: "planning"
        screenName: "Planning"
        type: ContactType.TEAM_TYPE
    }

    readonly property string peerText: "<img src=\"http://127.0.0.1:9/x.png\"> image://logo/x &amp;"

    Column {
        spacing: 4

        ContactItem {
            id: person
            width: 300
        }

        TeamItem {
            id: team
            width: 200
        }

        CompanyItem {
            id: company
            width: 200
        }

        DepartmentItem {
            id: department
            companyName: "Acme"
        }

        ChatInfoItem {
            id: member
            width: 300
            contact: null
        }
    }

    // A row as a list makes it: its width follows the list's, which is set after the row is made.
    Component {
        id: listedRow

        Item {
            property alias row: row
            width: 0

            ContactItem {
                id: row
                width: parent.width - 40
                contactModel: ({ id: "bob@example.org", screenName: "Bob", company: "Acme",
                                 type: ContactType.CONTACT_TYPE })
            }
        }
    }

    SignalSpy {
        id: personClicks
        target: person
        signalName: "click"
    }

    SignalSpy {
        id: closes
        target: member
        signalName: "closeFromInfoItem"
    }

    TestCase {
        name: "ContactRows"
        when: windowShown

        function init() {
            Manager.reset()
            personClicks.clear()
            closes.clear()
            person.defaultClick = true
            person.contactModel = { id: "ann@example.org", screenName: "Ann", type: ContactType.CONTACT_TYPE,
                                    data: entry }
        }

        function part(item, name) {
            return findChild(item, name)
        }

        // The name and the information line sit right of the avatar, whose size is the row's
        // height, without the row's width and height chasing each other.
        function test_theRowLaysOutBesideItsAvatarWithoutABindingLoop() {
            failOnWarning(/Binding loop/)
            const holder = createTemporaryObject(listedRow, frame)
            holder.width = 380
            const row = holder.row
            const avatar = part(row, "avatar")
            tryVerify(() => row.height > 0, 5000, "the row to take its lines' height")
            compare(row.width, 340)
            compare(avatar.width, row.height + 8)
            for (const line of ["nameLine", "infoLine"])
                compare(part(row, line).x, avatar.width, line)
            compare(part(row, "nameLine").width, row.width - avatar.width)
        }

        function test_theInformationLineJoinsWhatTheRowHas_data() {
            return [
                { tag: "all three", row: { company: "Acme", department: "Sales", title: "Engineer" },
                  line: "Acme - Sales - Engineer" },
                { tag: "no company", row: { department: "Sales", title: "Engineer" }, line: " - Sales - Engineer" },
                { tag: "empty department", row: { company: "Acme", department: "", title: "Engineer" },
                  line: "Acme - Engineer" },
                { tag: "company only", row: { company: "Acme" }, line: "Acme" },
                { tag: "a team", row: { screenName: "Planning", type: ContactType.TEAM_TYPE }, line: "" },
                { tag: "no row", row: undefined, line: "" },
            ]
        }
        function test_theInformationLineJoinsWhatTheRowHas(data) {
            compare(person.getContactInfo(data.row), data.line)
            if (data.row === undefined)
                return
            person.contactModel = data.row
            compare(part(person, "infoLine").text, data.line)
        }

        function test_aClickOpensTheEntrysPageUnlessDefaultClickIsOff_data() {
            return [
                { tag: "person", type: ContactType.CONTACT_TYPE, defaultClick: true, page: "contact entry-object" },
                { tag: "conference endpoint", type: ContactType.CONFERENCE_TYPE, defaultClick: true,
                  page: "contact entry-object" },
                { tag: "domain conference", type: ContactType.DOMAIN_CONFERENCE_TYPE, defaultClick: true,
                  page: "domain entry-object" },
                { tag: "default click off", type: ContactType.CONTACT_TYPE, defaultClick: false, page: "" },
            ]
        }
        function test_aClickOpensTheEntrysPageUnlessDefaultClickIsOff(data) {
            person.contactModel = { id: "x", screenName: "X", type: data.type, data: entry }
            person.defaultClick = data.defaultClick
            mouseClick(part(person, "nameLine"))
            compare(Manager.pushedPage, data.page)
            compare(personClicks.count, data.defaultClick ? 0 : 1)
        }

        function test_peerTextsArePlain() {
            person.contactModel = { id: "x", screenName: peerText, company: peerText, type: ContactType.CONTACT_TYPE }
            team.contactModel = { screenName: peerText, teamMemberCount: 2 }
            member.contact = { id: "x", screenName: peerText, type: ContactType.CONTACT_TYPE }
            for (const shown of [part(person, "nameLine"), part(person, "infoLine"), part(team, "nameLine"),
                                 part(member, "nameTxt")]) {
                compare(shown.textFormat, Text.PlainText)
                verify(shown.text.startsWith("<img"))
            }
        }

        function test_countLinesTellOneFromMany_data() {
            return [
                { tag: "no member", row: { teamMemberCount: 0 }, team: "[0 team members]" },
                { tag: "one member", row: { teamMemberCount: 1 }, team: "[1 team member]" },
                { tag: "two members", row: { teamMemberCount: 2 }, team: "[2 team members]" },
                { tag: "one department", row: { departmentCount: 1 }, company: "[1 department]" },
                { tag: "three departments", row: { departmentCount: 3 }, company: "[3 departments]" },
            ]
        }
        function test_countLinesTellOneFromMany(data) {
            const item = data.team !== undefined ? team : company
            item.contactModel = data.row
            compare(part(item, "countLine").text, data.team ?? data.company)
        }

        function test_longNamesAreElidedInTeamsNotInCompanies() {
            const longName = "A very long name of a team that cannot fit into two hundred pixels"
            team.contactModel = { screenName: longName }
            company.contactModel = { screenName: longName }
            verify(part(team, "nameLine").truncated)
            compare(part(team, "nameLine").width, team.width - 32)
            verify(!part(company, "nameLine").truncated)
            verify(part(company, "nameLine").width > company.width)
        }

        function test_teamCompanyAndDepartmentClicksOpenTheirPages() {
            team.contactModel = { screenName: "Planning", data: entry }
            company.contactModel = { screenName: "Acme", data: entry }
            department.contactModel = { id: "Sales", screenName: "Sales", initials: "s" }
            mouseClick(part(team, "badge"))
            compare(Manager.pushedPage, "team entry-object")
            mouseClick(part(company, "countLine"))
            compare(Manager.pushedPage, "company entry-object")
            compare(part(department, "initials").text, "s")
            compare(part(department, "initials").font.capitalization, Font.AllUppercase)
            mouseClick(part(department, "nameLine"))
            compare(Manager.pushedPage, "department Acme/Sales")
        }

        function test_aMemberRowOpensThePersonOrTeamAndAsksToClose_data() {
            return [
                { tag: "registered person", contact: registered, page: "contact ann", grey: false },
                { tag: "unregistered person", contact: unregistered, page: "contact bo", grey: true },
                { tag: "team", contact: planning, page: "team planning", grey: true },
            ]
        }
        function test_aMemberRowOpensThePersonOrTeamAndAsksToClose(data) {
            member.contact = data.contact
            compare(part(member, "nameTxt").color, data.grey ? Theme.defaultColor60 : Theme.black)
            mouseClick(part(member, "nameTxt"))
            compare(Manager.pushedPage, data.page)
            compare(closes.count, 1)
        }

        function test_theAdministratorMarkShowsOnlyForAdministrators() {
            member.contact = registered
            member.isAdmin = false
            verify(!part(member, "adminIndication").visible)
            member.isAdmin = true
            verify(part(member, "adminIndication").visible)
            compare(part(member, "adminIndication").height, part(member, "nameTxt").height)
            member.contact = null
            compare(part(member, "nameTxt").text, "")
        }
    }
}
