#pragma once

#include "tavimo/pdf/ExportPageElement.h"

#include <QRectF>
#include <cstddef>
#include <memory>
#include <vector>

class LayoutContext;
class QPainter;

// One page of the PDF export: a column of elements from top to bottom, each in a slot of its
// height with 4 points of spacing. Moved, never copied; its elements go with it.
class ExportPage {
public:
    ExportPage() = default;
    ExportPage(ExportPage&& other) noexcept;
    ExportPage& operator=(ExportPage&& other) noexcept;
    ExportPage(const ExportPage&) = delete;
    ExportPage& operator=(const ExportPage&) = delete;
    ~ExportPage();

    void add(std::unique_ptr<ExportPageElement> element);
    // Each element gets the area's full width, 2 points below the top of its slot.
    void draw(QPainter* painter, const LayoutContext& context, const QRectF& area) const;
    double height() const { return height_; }
    std::size_t count() const { return elements_.size(); }

private:
    static constexpr double kSpacing = 4.0;

    std::vector<std::unique_ptr<ExportPageElement>> elements_;
    double height_ = 0.0;
};
