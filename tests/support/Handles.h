#pragma once

#include <memory>

namespace vantorel::test {

// A distinct, non-empty shared pointer to a type that the messages only forward-declare, so
// that tests can tell which object a message holds without building one. It shares the
// ownership of a small placeholder and must never be dereferenced.
template <class T> std::shared_ptr<T> handle() {
    auto owner = std::make_shared<int>(0);
    return std::shared_ptr<T>(owner, reinterpret_cast<T*>(owner.get()));
}

} // namespace vantorel::test
