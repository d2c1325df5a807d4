/*
 * Turns navigation requests into page objects on one stack: the Open methods replace its content
 * with a single page, the Push methods add a page on top, and PopPage() takes pages off. Pages are
 * created without a parent and handed to the stack.
 */
#include "tavimo/navigation/Router.h"

#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/CompanyPage.h"
#include "tavimo/navigation/ContactPage.h"
#include "tavimo/navigation/DepartmentPage.h"
#include "tavimo/navigation/GroupCallPage.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/navigation/StatelessPage.h"

#include <QDebug>

Router::Router(QObject* parent) : QObject(parent), stack_(new StackModel()) {
    // Gives the stack its bottom page at once, which PopPage() then never removes.
    openStateless(PageTag::Overview);
}

Router::~Router() {
    // The stack has no QObject parent that would delete it.
    delete stack_;
}

void Router::openStateless(PageTag::PageTags tag) {
    stack_->replace({new StatelessPage(tag)});
}

void Router::pushStatelessOnce(PageTag::PageTags tag) {
    // Only the top page is compared: a second PushNewCall() in a row does nothing, but with a new
    // message page on top of the call page it pushes another call page.
    const auto* top = qobject_cast<const GuiPage*>(stack_->peek());
    if (top != nullptr && top->pageTag() == tag) {
        return;
    }
    stack_->push(new StatelessPage(tag));
}

// A page shows an object it does not own; without the object there is nothing to show.
template <typename Page, typename Shown>
void Router::pushPageOf(Shown* shown, const char* what) {
    if (shown == nullptr) {
        qWarning() << "Trying to open nullptr" << what << "page, ignore";
        return;
    }
    // The caller names Page while Shown is deduced, so the pointer's static type selects the
    // constructor: a Team* makes a ContactPage tagged TeamContact.
    stack_->push(new Page(shown));
}

void Router::OpenOverview() {
    openStateless(PageTag::Overview);
}

void Router::OpenContacts() {
    openStateless(PageTag::Contacts);
}

void Router::OpenRecents() {
    openStateless(PageTag::Recents);
}

void Router::OpenFavorites() {
    openStateless(PageTag::Favorites);
}

void Router::OpenConferences() {
    openStateless(PageTag::Conferences);
}

void Router::OpenAttachments() {
    openStateless(PageTag::Attachments);
}

void Router::OpenRoom(Room* room) {
    // Checked before the log line below, which already dereferences the room. A null room leaves
    // the current stack as it is.
    if (room == nullptr) {
        qWarning() << "Trying to open nullptr room, ignore";
        return;
    }
    qDebug() << "Opening room:" << room->roomId();
    stack_->replace({new RoomPage(room)});
}

void Router::PushNewMessage() {
    pushStatelessOnce(PageTag::NewMessage);
}

void Router::PushNewCall() {
    pushStatelessOnce(PageTag::NewCall);
}

void Router::PushContact(Contact* contact) {
    pushPageOf<ContactPage>(contact, "contact");
}

void Router::PushDomainContact(DomainContact* domain) {
    pushPageOf<ContactPage>(domain, "domain contact");
}

void Router::PushTeam(Team* team) {
    pushPageOf<ContactPage>(team, "team");
}

void Router::PushCompany(Company* company) {
    pushPageOf<CompanyPage>(company, "company");
}

void Router::PushHistoricGroupCall(GroupCallHistoryModel* groupCallMembers) {
    pushPageOf<GroupCallPage>(groupCallMembers, "group call");
}

void Router::PushDepartment(const QString& companyName, const QString& departmentName) {
    // Needs no null check, since the page holds names and not an object. The top page is not
    // compared, so repeated calls stack up equal pages.
    stack_->push(new DepartmentPage(companyName, departmentName));
}

void Router::PopPage(int count) {
    // With 3 pages, a count of 5 pops two and leaves the bottom one; a count of zero or less pops
    // nothing.
    while (stack_->length() > 1 && count > 0) {
        stack_->pop();
        --count;
    }
}
