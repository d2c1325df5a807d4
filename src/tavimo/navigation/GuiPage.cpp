/*
 * Fixes a page's type and tag for its whole life.
 */
#include "tavimo/navigation/GuiPage.h"

GuiPage::GuiPage(PageType::PageTypes pageType, PageTag::PageTags pageTag, QObject* parent)
    : QObject(parent), pageType_(pageType), pageTag_(pageTag) {}
