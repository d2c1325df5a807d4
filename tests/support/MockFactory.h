#pragma once

// Mocks are made in MockFactory.cpp, the one file that compiles their code (their virtual
// tables and every mocked function). A test that makes a mock with std::make_shared compiles
// all of it again, which costs tens of seconds per file for the larger mocks.

#include <memory>

namespace vantorel::test {

// A new mock of the given kind (for example testing::NiceMock<MockEngine>); the kinds that
// can be made are listed in MockFactory.cpp.
template <class Mock>
std::shared_ptr<Mock> makeMock();

} // namespace vantorel::test
