/*
 * Compares the messages that catalogue rows build with the values the rows expect. joinRows merges
 * the families, and forEachRow selects one kind and hands its rows to a check, which builds the
 * message through the row's own makers. The id check builds nothing and works on the row list
 * alone.
 */
#include "MessageChecks.h"

#include <gtest/gtest.h>
#include <map>

namespace vantorel::test {
namespace {

void checkHeader(const MessageRow& row, const CommonHeader& message) {
    EXPECT_EQ(static_cast<int32_t>(message.getType()), row.typeId);
    EXPECT_STREQ(message.getTypeName(), row.typeName);
    EXPECT_EQ(message.getName(), row.name);
}

// The length of a request id in its text form.
constexpr size_t uuidLength = 36;

} // namespace

std::vector<MessageRow> joinRows(std::initializer_list<std::vector<MessageRow>> families) {
    std::vector<MessageRow> rows;
    for (const auto& family : families) {
        rows.insert(rows.end(), family.begin(), family.end());
    }
    return rows;
}

void forEachRow(const std::vector<MessageRow>& rows, MessageKind kind,
                const std::function<void(const MessageRow&)>& check) {
    for (const auto& row : rows) {
        if (row.kind == kind) {
            SCOPED_TRACE(row.className + " / " + row.name);
            check(row);
        }
    }
}

void checkRequest(const MessageRow& row) {
    const auto message = row.makeRequest();
    checkHeader(row, *message);
    // requestRow reads declaredThread from T::targetThread, so this holds the class against the
    // thread written in the row.
    EXPECT_EQ(row.declaredThread, row.thread);
    EXPECT_EQ(message->getRequestId().size(), uuidLength);
    EXPECT_FALSE(message->getCallback());
    EXPECT_EQ(message->getSentTime(), Request::SentTime{});
}

void checkResponse(const MessageRow& row) {
    const auto answered = row.makeRequest();
    int calls = 0;
    // The counter identifies the callback: if the response carries the request's own, calling it
    // once raises calls to 1.
    answered->setCallback([&calls](EventPtr) { ++calls; });
    answered->setFilterCallback([](EventPtr) { return true; });
    const auto message = row.makeEvent(answered);
    checkHeader(row, *message);
    EXPECT_EQ(message->getType(), answered->getType());
    EXPECT_EQ(message->getRequestId(), answered->getRequestId());
    // ASSERT leaves the function on failure, because the next statement calls the callback.
    ASSERT_TRUE(message->getCallback());
    message->getCallback()(message);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(message->getFilterCallback());
}

void checkNotification(const MessageRow& row) {
    const auto message = row.makeEvent(nullptr);
    // A second message from the same row shows that the id is made per object and not fixed by the
    // class or the row.
    const auto again = row.makeEvent(nullptr);
    checkHeader(row, *message);
    EXPECT_EQ(message->getRequestId().size(), uuidLength);
    EXPECT_NE(message->getRequestId(), again->getRequestId());
    EXPECT_FALSE(message->getCallback());
    EXPECT_FALSE(message->getFilterCallback());
}

void checkOwnIdsBelongToOneClass(const std::vector<MessageRow>& rows, const std::set<std::string>& sharing) {
    std::map<int32_t, std::string> owner;
    for (const auto& row : rows) {
        if (row.kind == MessageKind::Response || sharing.count(row.className) != 0) {
            continue;
        }
        // emplace keeps the first class seen for an id. A second row of that class, such as a
        // variant, gives added == false but an equal name and passes; a row of another class with
        // the same id fails, and the text names both.
        const auto [it, added] = owner.emplace(row.typeId, row.className);
        EXPECT_TRUE(added || it->second == row.className)
            << "id " << row.typeId << " used by " << it->second << " and " << row.className;
    }
}

} // namespace vantorel::test
