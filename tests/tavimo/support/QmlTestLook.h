#pragma once

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickStyle>

// The look that the Quick Test programs pin for their picture checks: the Basic style and the
// DejaVu Sans font (locale, time zone and scale come from the environment that ctest gives
// every desktop test).
inline void pinQmlTestLook() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const QFont font(QStringLiteral("DejaVu Sans"), 11);
    if (QFontInfo(font).family() != font.family()) {
        qFatal("The font DejaVu Sans is not installed: pictures would not match");
    }
    QGuiApplication::setFont(font);
}
