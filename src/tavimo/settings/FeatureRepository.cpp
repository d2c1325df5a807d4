/*
 * Keeps a cached on/off value per feature in step with the SDK. Construction fills the cache, and
 * a settings download later runs refresh again through a queued slot.
 */
#include "tavimo/settings/FeatureRepository.h"

#include "tavimo/bridge/DesktopMessenger.h"

#include <QDebug>
#include <QMetaProperty>
#include <exception>

namespace {
constexpr int kSettingsContent = 1;
} // namespace

FeatureRepository::FeatureRepository(DesktopMessenger* messenger, QObject* parent)
    : QObject(parent), messenger_(messenger) {
    refresh();
    if (messenger) {
        downloads_ = connect(messenger, &DesktopMessenger::DownloadedContent, this,
                             &FeatureRepository::DownloadedContentEvent, Qt::QueuedConnection);
    }
}

FeatureRepository::~FeatureRepository() {
    disconnect(downloads_);
}

void FeatureRepository::DownloadedContentEvent(vantorel::DownloadedContentRespPtr response) {
    if (response && response->getContent() == kSettingsContent) {
        refresh();
    }
}

bool FeatureRepository::askEnabled(int feature) const {
    if (!messenger_) {
        return false;
    }
    try {
        return messenger_->isFeatureEnabled(static_cast<vantorel::Feature>(feature));
    } catch (const std::exception& error) {
        // A failed read counts as off, so a feature that was on turns off and signals the change.
        qWarning() << "Feature" << feature << "could not be read:" << error.what();
        return false;
    }
}

// The properties are declared in feature order, so that feature N is the N-th property of
// this class and its notify signal is the one to emit.
void FeatureRepository::refresh() {
    // Skips inherited properties: QObject contributes objectName at index 0, so first is 1 and
    // feature 38 is property 39.
    const int first = staticMetaObject.propertyOffset();
    for (int feature = 0; feature < kFeatureCount; ++feature) {
        const bool enabled = askEnabled(feature);
        if (enabled != values_[feature]) {
            // Stored before the signal, because direct handlers run inside invoke and read the
            // getter.
            values_[feature] = enabled;
            staticMetaObject.property(first + feature).notifySignal().invoke(this, Qt::DirectConnection);
        }
    }
}
