// The desktop tests whose threads meet the SDK's, as the ThreadSanitizer tree builds them:
// without the desktop program, so with a plain application (a graphical one: the image
// providers draw with fonts).
#include "QuickKeyDerivation.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    vantorel::test::useQuickKeyDerivation();
    return testregistry::runClasses();
}
