/*
 * Keeps the table of test classes and runs one or all of them in a single process. Registration
 * objects fill the table during static initialisation, before main reads it.
 */
#include "support/TestRegistry.h"

#include "QuickKeyDerivation.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cstdio>
#include <utility>
#include <vector>

namespace testregistry {

// A static inside the function is made on first use, so registrations in other files work whatever
// order their initialisers run in.
std::map<QString, Factory>& classes() {
    static std::map<QString, Factory> registered;
    return registered;
}

// A name registered twice keeps its first factory, as emplace does not overwrite.
Registration::Registration(const char* name, Factory factory) {
    classes().emplace(QString::fromLatin1(name), std::move(factory));
}

} // namespace testregistry

// Lets the tests' QML import the module "Tavimo".
Q_IMPORT_QML_PLUGIN(TavimoPlugin)

int main(int argc, char* argv[]) {
    // A widget application as the program's: the file dialogs are widgets.
    QApplication app(argc, argv);
    vantorel::test::useQuickKeyDerivation();
    QStringList arguments = QCoreApplication::arguments();
    const QString program = arguments.takeFirst();
    std::vector<QString> names;
    if (!arguments.isEmpty() && testregistry::classes().count(arguments.first()) != 0) {
        names.push_back(arguments.takeFirst());
    } else if (!arguments.isEmpty() && !arguments.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "no test class %s\n", qPrintable(arguments.first()));
        return 2;
    } else {
        for (const auto& entry : testregistry::classes()) {
            names.push_back(entry.first);
        }
    }
    // QTest::qExec skips the first argument as the program's name. From "program RouterTest opens"
    // the class name is taken out and "program opens" is passed on.
    arguments.prepend(program);
    int failures = 0;
    for (const QString& name : names) {
        const std::unique_ptr<QObject> testObject = testregistry::classes().at(name)();
        failures += QTest::qExec(testObject.get(), arguments);
    }
    // The sum is not returned itself: where an exit status keeps 8 bits, 256 failures would read
    // as success.
    return failures == 0 ? 0 : 1;
}
