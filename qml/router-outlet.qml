import QtQuick
import QtQuick.Controls
import "./components"
import "./pages"
import PageType
import PageTag
import ContactType

// The main area's pages: a stack view that mirrors the router's page stack. Pushes and pops
// reach the view at once with their transitions; a replaced stack is rebuilt one event-loop
// turn later, without transitions. The outlet never changes the router's stack itself.
Page {
    id: outlet

    readonly property var roomStack: Manager.router.roomStack

    // The document of a page of the router's stack and its initial properties, or null for a
    // kind of page that has none.
    function createPage(page) {
        switch (page.pageType) {
        case PageType.StatelessPage:
            return [page.qmlPath, { pageTag: page.pageTag }]
        case PageType.Room:
            return ["qrc:/qml/pages/chat.qml", { activeRoom: page.activeRoom }]
        case PageType.Contact:
            // The conference-domain page shows the domain itself, which its page object holds.
            return page.pageTag === PageTag.DomainContact
                    ? [page.qmlPath, { conferenceDomain: page.contact }]
                    : [page.qmlPath, { contactId: page.contactId }]
        case PageType.Company:
            return ["qrc:/qml/pages/department-list.qml",
                    { companyName: page.companyName, contactType: ContactType.DEPARTMENT_TYPE }]
        case PageType.Department:
            return ["qrc:/qml/pages/contact-list.qml",
                    { companyName: page.companyName, departmentName: page.departmentName }]
        case PageType.GroupCall:
            return ["qrc:/qml/pages/group-call-history.qml", { groupCallModel: page.groupCallModel }]
        default:
            console.error("nopage:" + JSON.stringify(page))
            return null
        }
    }

    function modelAsArray(model) {
        const pages = []
        for (let index = 0; index < model.length; ++index)
            pages.push(model.at(index))
        return pages
    }

    function pushed(page) {
        const created = createPage(page)
        if (created === null)
            return
        console.log("Pushing " + created[0])
        stack.push(created[0], created[1])
    }

    function popped() {
        stack.pop()
    }

    // Several resets in one turn become one, with the last list.
    function resetWrap(pages) {
        deferredReset.pages = pages
        deferredReset.restart()
    }

    function reset(pages) {
        stack.clear(StackView.Immediate)
        for (const page of pages) {
            const created = createPage(page)
            if (created !== null)
                stack.push(created[0], created[1], StackView.Immediate)
        }
    }

    objectName: "routerPage"

    header: NavigationBar {
        visible: outlet.roomStack.length > 1 || outlet.roomStack.peek?.pageType === PageType.StatelessPage
    }

    background: RoundRectangle {}

    // Runs at the next turn of the event loop.
    Timer {
        id: deferredReset

        property var pages: []

        interval: 0
        onTriggered: outlet.reset(pages)
    }

    StackView {
        id: stack
        objectName: "routerStack"
        anchors.fill: parent
        focus: true
    }

    Component.onCompleted: {
        roomStack.Pushed.connect(pushed)
        roomStack.Popped.connect(popped)
        roomStack.Reset.connect(resetWrap)
        reset(modelAsArray(roomStack))
    }

    Component.onDestruction: {
        roomStack.Pushed.disconnect(pushed)
        roomStack.Popped.disconnect(popped)
        roomStack.Reset.disconnect(resetWrap)
    }
}
