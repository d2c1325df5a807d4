/*
 * Copies properties between the element and QSettings by walking the meta-object of the actual QML
 * type. componentComplete restores the stored values and then connects the notify signals to
 * storeChanged, which writes back what changed; save writes the whole range without waiting for a
 * signal.
 */
#include "tavimo/settings/SettingsStore.h"

#include <QMetaProperty>
#include <QSettings>

SettingsStore::SettingsStore(QObject* parent) : QObject(parent) {}

// Only the properties a QML document declares are kept: those after this class's own.
void SettingsStore::componentComplete() {
    const QMetaObject* meta = metaObject();
    const QMetaMethod store = staticMetaObject.method(staticMetaObject.indexOfSlot("storeChanged()"));
    const QSettings settings;
    // QObject's objectName is the one property this class has itself, so the walk starts at index
    // 1.
    for (int i = staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVariant stored = settings.value(QLatin1String(property.name()));
        // The store gives text back: a typed property takes it converted, a var as it is.
        if (stored.isValid() && (property.metaType() == QMetaType::fromType<QVariant>() ||
                                 stored.convert(property.metaType()))) {
            property.write(this, stored);
        }
        // Connected after the write above, so restoring a value does not store it again through
        // its own signal.
        if (property.hasNotifySignal()) {
            connect(this, property.notifySignal(), this, store);
        }
    }
}

void SettingsStore::storeChanged() {
    const QMetaObject* meta = metaObject();
    QSettings settings;
    for (int i = staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Properties that share the emitted notify signal are written together.
        if (property.notifySignalIndex() == senderSignalIndex()) {
            settings.setValue(QLatin1String(property.name()), property.read(this));
        }
    }
}

void SettingsStore::save() {
    const QMetaObject* meta = metaObject();
    QSettings settings;
    for (int i = staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        settings.setValue(QLatin1String(property.name()), property.read(this));
    }
}
