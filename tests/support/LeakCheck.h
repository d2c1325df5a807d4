#pragma once

namespace vantorel::test {

// Whether this build checks for leaks (AddressSanitizer's leak check).
bool isLeakCheckBuilt();
// Runs the leak check now, without ending the program; true when it found a leak. False in a
// build without the check.
bool findsLeaksNow();
// Tells the leak check that the heap object, and what it reaches, is known to stay: for
// objects of a third-party library that never frees them. Does nothing in a build without
// the check.
void ignoreAtLeakCheck(const void* object);

} // namespace vantorel::test
