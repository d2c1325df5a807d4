#pragma once

#include "IconList.h"

#include <QByteArray>
#include <QString>

namespace icon_generator {

// Writes the QML singleton Icons: one constant string property per icon, named "fa" and
// the icon's name in upper camel case ("address-book" is faAddressBook), holding the icon's
// one character, in the order of the names.
class IconTableWriter {
public:
    static QString propertyName(const QString& iconName);

    // Throws std::runtime_error when two icons give one property name at different code
    // points; an icon that several fonts draw has one property.
    static QByteArray write(const IconList& list);
};

} // namespace icon_generator
