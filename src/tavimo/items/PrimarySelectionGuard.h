#pragma once

#include <QObject>
#include <functional>

// Keeps copied text inside the program while the server forbids copying out of it: on X11 a
// mouse selection in a text becomes the primary selection, which any other program can paste
// with the middle button. While copying is forbidden, a primary selection that this program
// owns is cleared as soon as it is set. GUI thread only; needs the application object.
class PrimarySelectionGuard : public QObject {
    Q_OBJECT
public:
    using CopyPasteAllowed = std::function<bool()>;

    explicit PrimarySelectionGuard(CopyPasteAllowed copyPasteAllowed, QObject* parent = nullptr);

    // Clears the program's primary selection unless copying is allowed; for changes of the
    // permission.
    void enforce() const;

private:
    CopyPasteAllowed copyPasteAllowed_;
};
