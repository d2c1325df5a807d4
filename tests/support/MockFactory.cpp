/*
 * Holds the single body of makeMock and the mocks' constructors and destructors, and instantiates
 * the template for a fixed set of mock types that other files link against.
 */
#include "MockFactory.h"

#include "CallbackHandlerMocks.h"
#include "MockEngine.h"

#include <gmock/gmock.h>

namespace vantorel::test {

MockEngine::MockEngine() = default;
MockEngine::~MockEngine() = default;
MockCallHandler::MockCallHandler() = default;
MockCallHandler::~MockCallHandler() = default;
MockChatHandler::MockChatHandler() = default;
MockChatHandler::~MockChatHandler() = default;
MockConnectionHandler::MockConnectionHandler() = default;
MockConnectionHandler::~MockConnectionHandler() = default;

template <class Mock>
std::shared_ptr<Mock> makeMock() {
    return std::make_shared<Mock>();
}

// The compiler deduces Mock from the return type. A kind without a line here still compiles in a
// test but fails to link, and NiceMock<MockChatHandler> needs its own line beside MockChatHandler.
template std::shared_ptr<testing::NiceMock<MockEngine>> makeMock();
template std::shared_ptr<testing::StrictMock<MockEngine>> makeMock();
template std::shared_ptr<MockCallHandler> makeMock();
template std::shared_ptr<testing::NiceMock<MockCallHandler>> makeMock();
template std::shared_ptr<MockChatHandler> makeMock();
template std::shared_ptr<testing::NiceMock<MockChatHandler>> makeMock();
template std::shared_ptr<MockConnectionHandler> makeMock();
template std::shared_ptr<testing::StrictMock<MockConnectionHandler>> makeMock();

} // namespace vantorel::test
