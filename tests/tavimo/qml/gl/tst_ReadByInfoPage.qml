import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"
import "qrc:/qml/pages"

// Who read a message, over a list with the roles and counts of the program's read-by lists;
// the stand-in manager gives the message by its id and records the member page opened. The
// members carry the names and registration that the rows show; their avatars come from the
// stand-in manager's people of the same ids.
Rectangle {
    id: frame
    width: 560
    height: 500
    color: Theme.white

    component ReadByList: ListModel {
        property int readByCount: 0
        property int unreadByCount: 0
    }

    Component {
        id: listOf
        ReadByList {}
    }

    Component {
        id: memberOf
        QtObject {
            property string id
            property string screenName
            property bool isRegistered: true
            objectName: id
        }
    }

    Component {
        id: messageOf
        QtObject {
            property var readBy
        }
    }

    Component {
        id: pageOf
        ReadByInfoPage {
            width: frame.width
            height: frame.height
        }
    }

    SignalSpy {
        id: closes
        signalName: "close"
    }

    TestCase {
        name: "ReadByInfoPage"
        when: windowShown

        function init() {
            Manager.reset()
            closes.clear()
        }

        // The message "m1" with its readers first, then the others.
        function pageFor(readers, others) {
            const list = listOf.createObject(frame, { readByCount: readers.length, unreadByCount: others.length })
            for (const [names, state] of [[readers, "read"], [others, "unread"]]) {
                for (const name of names) {
                    const id = name.toLowerCase() + "@example.org"
                    const person = Manager.getContact(id)
                    person.initials = name[0] + "D"
                    person.color = state === "read" ? "#2f7d6d" : "#8a5cb8"
                    const member = memberOf.createObject(frame, { id: id, screenName: name + " Demo" })
                    list.append({ hasRead: state, contact: member, name: member.screenName })
                }
            }
            Manager.messages = { m1: messageOf.createObject(frame, { readBy: list }) }
            const page = createTemporaryObject(pageOf, frame, { messageId: "m1" })
            closes.target = page
            const view = findChild(page, "readByListview")
            view.forceLayout()
            waitForRendering(page)
            return page
        }

        function headers(page) {
            const found = []
            const collect = item => {
                if (item.objectName === "notReadByHeader" && item.visible)
                    found.push(item.text)
                for (let i = 0; i < (item.children?.length ?? 0); ++i)
                    collect(item.children[i])
            }
            collect(findChild(page, "readByListview").contentItem)
            return [...new Set(found)]
        }

        function test_sectionsAndCounts_data() {
            return [
                { tag: "nobody read it", readers: [], others: ["Bob", "Carol"],
                  headers: ["NOT READ BY(2)"], rows: ["unread", "unread"] },
                { tag: "everybody read it", readers: ["Bob", "Carol"], others: [],
                  headers: ["READ BY(2)"], rows: ["read", "read"] },
                { tag: "mixed", readers: ["Bob"], others: ["Carol"],
                  headers: ["READ BY(1)", "NOT READ BY(1)"], rows: ["read", "unread"] },
            ]
        }
        function test_sectionsAndCounts(data) {
            const page = pageFor(data.readers, data.others)
            compare(findChild(page, "readByTitle").text, "MESSAGE READ BY")
            verify(findChild(page, "readByTitle").font.bold)
            compare(headers(page), data.headers)
            const view = findChild(page, "readByListview")
            compare(view.count, data.rows.length)
            const names = data.readers.concat(data.others)
            for (let row = 0; row < data.rows.length; ++row) {
                compare(view.itemAtIndex(row).readStatus, data.rows[row])
                compare(findChild(view.itemAtIndex(row), "nameTxt").text, names[row] + " Demo")
            }
        }

        // Members chose their names: mark-up in them shows as typed.
        function test_namesShowAsTyped_data() {
            return [
                { tag: "picture", name: "<img src=\"http://127.0.0.1:9/p.png\">Bob" },
                { tag: "provider", name: "<img src=\"image://logo/ab12/bob@example.org\" width=4000>" },
                { tag: "bold", name: "<b>Bob</b>" },
                { tag: "entities", name: "&lt;Bob&gt; &amp;" },
            ]
        }
        function test_namesShowAsTyped(data) {
            const page = pageFor(["Bob"], [])
            const member = findChild(page, "readByListview").itemAtIndex(0)
            member.contact.screenName = data.name
            const name = findChild(member, "nameTxt")
            compare(name.text, data.name)
            compare(name.textFormat, Text.PlainText)
        }

        function test_anUnknownMessageShowsNoRows() {
            const page = createTemporaryObject(pageOf, frame, { messageId: "gone" })
            compare(findChild(page, "readByListview").count, 0)
            verify(findChild(page, "readByTitle").visible)
        }

        function test_aMemberClickOpensTheMemberAndCloses() {
            const page = pageFor(["Bob"], ["Carol"])
            const row = findChild(page, "readByListview").itemAtIndex(1)
            mouseClick(row.infoMa)
            compare(Manager.pushedContact, "carol@example.org")
            compare(closes.count, 1)
        }

        function test_theCloseButtonCloses_data() {
            return [
                { tag: "right", left: false },
                { tag: "left", left: true },
            ]
        }
        function test_theCloseButtonCloses(data) {
            const page = pageFor(["Bob"], [])
            page.leftSideClose = data.left
            const button = findChild(page, "closeButton")
            compare(button.x, data.left ? 20 : page.width - button.width - 20)
            compare(findChild(page, "readByTitle").x > button.x, data.left)
            mouseClick(button)
            compare(closes.count, 1)
        }

        function test_picture() {
            const page = pageFor(["Bob"], ["Carol"])
            const difference = Pictures.compare(page, "read-by-page")
            verify(difference === "", difference)
        }
    }
}
