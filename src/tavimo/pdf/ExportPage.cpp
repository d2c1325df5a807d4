/*
 * Stacks owned elements in a column: add sums their heights plus spacing, and draw walks the same
 * sums, so height() matches what is drawn while each drawSize stays the same.
 */
#include "tavimo/pdf/ExportPage.h"

#include <utility>

ExportPage::ExportPage(ExportPage&& other) noexcept
    : elements_(std::move(other.elements_)), height_(std::exchange(other.height_, 0.0)) {
    other.elements_.clear();
}

ExportPage& ExportPage::operator=(ExportPage&& other) noexcept {
    elements_ = std::move(other.elements_);
    other.elements_.clear();
    height_ = std::exchange(other.height_, 0.0);
    return *this;
}

ExportPage::~ExportPage() = default;

void ExportPage::add(std::unique_ptr<ExportPageElement> element) {
    // Elements 10 and 20 high start at 2 and 16 and give a height of 38.
    height_ += element->drawSize().height() + kSpacing;
    elements_.push_back(std::move(element));
}

void ExportPage::draw(QPainter* painter, const LayoutContext& context, const QRectF& area) const {
    double offset = 0.0;
    for (const auto& element : elements_) {
        const double height = element->drawSize().height();
        element->draw(painter, QRectF(area.left(), area.top() + offset + kSpacing / 2, area.width(), height),
                      context);
        offset += height + kSpacing;
    }
}
