// The desktop tests whose threads meet the SDK's, as the ThreadSanitizer tree builds them:
// without the desktop program, with a GUI application on the offscreen platform (the logo
// provider's images load through Qt Quick).
#include "QuickKeyDerivation.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    vantorel::test::useQuickKeyDerivation();
    return testregistry::runClasses();
}
