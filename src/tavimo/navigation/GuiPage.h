#pragma once

#include "tavimo/navigation/PageTag.h"
#include "tavimo/navigation/PageType.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A page of the navigation stack. Pages refer to the objects they show without owning them.
class GuiPage : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(PageType::PageTypes pageType READ pageType CONSTANT)
    Q_PROPERTY(PageTag::PageTags pageTag READ pageTag CONSTANT)
    Q_PROPERTY(QString friendlyName READ friendlyName NOTIFY FrinedlyNameUpdated)
public:
    PageType::PageTypes pageType() const { return pageType_; }
    PageTag::PageTags pageTag() const { return pageTag_; }
    // The breadcrumb caption.
    virtual QString friendlyName() const = 0;

signals:
    void FrinedlyNameUpdated();

protected:
    GuiPage(PageType::PageTypes pageType, PageTag::PageTags pageTag, QObject* parent);

private:
    const PageType::PageTypes pageType_;
    const PageTag::PageTags pageTag_;
};
