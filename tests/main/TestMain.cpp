// The main of the SDK's test programs: GoogleTest and GoogleMock as their own main runs them,
// with the keyed SQLite's key derivation made cheap for the whole process
// (QuickKeyDerivation.h says why that is safe).
#include "QuickKeyDerivation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    vantorel::test::useQuickKeyDerivation();
    return RUN_ALL_TESTS();
}
