#include "tavimo/items/PrimarySelectionGuard.h"

#include <QClipboard>
#include <QGuiApplication>

PrimarySelectionGuard::PrimarySelectionGuard(CopyPasteAllowed copyPasteAllowed, QObject* parent)
    : QObject(parent), copyPasteAllowed_(std::move(copyPasteAllowed)) {
    connect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, this,
            &PrimarySelectionGuard::enforce);
    enforce();
}

void PrimarySelectionGuard::enforce() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Clearing gives the selection up, so the change it announces finds nothing to clear.
    if (clipboard->supportsSelection() && clipboard->ownsSelection() && !copyPasteAllowed_()) {
        clipboard->clear(QClipboard::Selection);
    }
}
