/*
 * Resolves resource paths through one function-local selector, built at the first call.
 */
#include "tavimo/settings/SharedFileSelector.h"

QFileSelector& sharedFileSelector() {
    static QFileSelector selector;
    return selector;
}

QString selectedResource(const QString& path) {
    return sharedFileSelector().select(path);
}
