// The desktop tests whose threads meet the SDK's, as the ThreadSanitizer tree builds them:
// without the desktop program, so with a plain application.
#include "QuickKeyDerivation.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    vantorel::test::useQuickKeyDerivation();
    return testregistry::runClasses();
}
