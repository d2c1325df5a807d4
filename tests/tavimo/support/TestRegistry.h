#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

// The Qt Test classes of the desktop tests, by class name. Each test file registers its
// class with TAVIMO_TEST_CLASS; the program runs the class named by its first argument, or
// all of them without one.
namespace testregistry {

using Factory = std::function<std::unique_ptr<QObject>()>;

std::map<QString, Factory>& classes();

struct Registration {
    Registration(const char* name, Factory factory);
};

// Runs the class named by the application's first argument, or every class; the other
// arguments go to Qt Test. 0 when every case passed.
int runClasses();

} // namespace testregistry

#define TAVIMO_TEST_CLASS(Class)                                                                     \
    static const testregistry::Registration registration##Class(#Class,                             \
                                                                [] { return std::make_unique<Class>(); })
