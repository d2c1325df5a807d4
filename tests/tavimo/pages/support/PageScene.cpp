/*
 * Builds a small QML scene around one page type, shows it in a real window and lets a test find
 * items in it and send it mouse and key input. The scene must be shown successfully before items
 * are looked up or input is sent, since that step sets the page pointer and waits for the active
 * window. Lookups go either through the page's QObject children or through the window's visual
 * tree.
 */
#include "PageScene.h"

#include "support/Screenshot.h"
#include "tavimo/app/StartupRegistrations.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QtTest>

namespace {

// The markers stand for the page type, the top offset, the width and the height. The mouse area is
// declared before the focus scope, so it lies beneath the page.
constexpr char kScene[] = R"(import QtQuick
import "qrc:/qml/pages"
import "qrc:/qml/components"
Item {
    MouseArea {
        property int pressed: 0
        property int hovered: 0
        objectName: "mainPage"
        anchors.fill: parent
        hoverEnabled: true
        onPressed: ++pressed
        onPositionChanged: ++hovered
    }
    FocusScope {
        focus: true
        y: %2
        width: %3
        height: %4
        %1 {
            objectName: "page"
            anchors.fill: parent
        }
    }
})";

} // namespace

bool PageScene::show(QObject& manager, const QString& pageType, QSize windowSize, int top) {
    registerStartupQmlTypes();
    // The context properties are set before the component is created, because the page's bindings
    // read them during creation.
    engine_.rootContext()->setContextProperty(QStringLiteral("Manager"), &manager);
    engine_.rootContext()->setContextProperty(QStringLiteral("QMLHelpers"), &helpers_);
    engine_.rootContext()->setContextProperty(QStringLiteral("fixedFont"), desktophelpers::makeFixedFont());
    QQmlComponent component(&engine_);
    // Each call fills the lowest marker left, so the order matters. A 1000 by 700 window with a
    // top of 40 gives the page y 40 and height 660.
    component.setData(QString::fromLatin1(kScene)
                          .arg(pageType)
                          .arg(top)
                          .arg(windowSize.width())
                          .arg(windowSize.height() - top)
                          .toUtf8(),
                      QUrl());
    root_.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root_) {
        qWarning() << component.errors();
        return false;
    }
    page_ = root_->findChild<QQuickItem*>(QStringLiteral("page"));
    mainPage_ = root_->findChild<QQuickItem*>(QStringLiteral("mainPage"));
    window_.setColor(Qt::white);
    window_.resize(windowSize);
    // This sets only the visual parent; the scene's root stays owned by its unique pointer.
    root_->setParentItem(window_.contentItem());
    window_.show();
    window_.requestActivate();
    if (page_ == nullptr) {
        qWarning() << "The scene holds no page of type" << pageType;
        return false;
    }
    // Key input needs an active window, so a window that is merely visible is not enough.
    if (!QTest::qWaitForWindowActive(&window_, screenshot::kWindowShownMilliseconds)) {
        qWarning("The page's window was not shown and active in %d s",
                 screenshot::kWindowShownMilliseconds / 1000);
        return false;
    }
    return true;
}

QQuickItem* PageScene::item(const char* name) const {
    return page_->findChild<QQuickItem*>(QString::fromLatin1(name));
}

QList<QQuickItem*> PageScene::drawnItems(const char* name) const {
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{window_.contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == QLatin1String(name)) {
            found << next;
        }
        // Children join the end of the queue, so the tree is walked level by level, hidden items
        // included.
        pending << next->childItems();
    }
    return found;
}

void PageScene::click(QQuickItem* item) {
    // An item of 100 by 40 at (200, 300) in the scene is clicked at (250, 320).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window_, Qt::LeftButton, {}, centre.toPoint());
}

void PageScene::type(const QString& text) {
    // Characters must be within Latin-1, as others convert to zero.
    for (const QChar character : text) {
        QTest::keyClick(&window_, character.toLatin1());
    }
}

QImage PageScene::grab() {
    return screenshot::grabSettled(window_).convertToFormat(QImage::Format_ARGB32);
}
