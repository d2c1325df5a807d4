#pragma once

#include "tavimo/navigation/GuiPage.h"

// A page that shows no particular object: the top-level pages of the side menu and the
// pages that create a message or a call.
class StatelessPage : public GuiPage {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString qmlPath READ qmlPath CONSTANT)
public:
    // Tags above NewCall give an empty name and path.
    explicit StatelessPage(PageTag::PageTags pageTag, QObject* parent = nullptr);

    QString friendlyName() const override;
    QString qmlPath() const;
};
