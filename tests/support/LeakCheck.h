#pragma once

namespace vantorel::test {

// Tells the leak check that the heap object, and what it reaches, is known to stay: for
// objects of a third-party library that never frees them. Does nothing in a build without
// the check.
void ignoreAtLeakCheck(const void* object);

} // namespace vantorel::test
