#pragma once

// A page of qml/pages/ (or a component of qml/components/, such as the side menu) in a
// window, as the program lays it: below a bar's row of the given height, over a main page
// that records the presses and hovering it gets, inside a focus scope that has the keyboard
// focus (as the main window's page loaders do). The page reads the given object as "Manager",
// the program's fixed-width font as "fixedFont" and a helper object as "QMLHelpers" (no
// messenger resolves mentions; copying is allowed).

#include "tavimo/text/QMLHelpers.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <memory>

class PageScene {
public:
    // Shows the page type; false (with the errors logged) when it does not load.
    bool show(QObject& manager, const QString& pageType, QSize windowSize, int top = 0);

    QQuickItem* page() const { return page_; }
    // The page's item of that object name.
    QQuickItem* item(const char* name) const;
    // The window's items of that object name in its visual tree, which holds a list view's rows
    // (they are not QObject children of the page) and the page's open popups.
    QList<QQuickItem*> drawnItems(const char* name) const;
    // The main page beneath: its "pressed" and "hovered" counts.
    QQuickItem* mainPage() const { return mainPage_; }
    QQuickWindow& window() { return window_; }

    void click(QQuickItem* item);
    // Types the text, key by key, into the item that has the keyboard focus.
    void type(const QString& text);
    // The window's picture once the scene has settled (support/Screenshot.h).
    QImage grab();

private:
    QMLHelpers helpers_{nullptr, [] { return true; }};
    QQmlEngine engine_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> root_;
    QQuickItem* page_ = nullptr;
    QQuickItem* mainPage_ = nullptr;
};
