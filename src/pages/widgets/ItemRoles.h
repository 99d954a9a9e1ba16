#pragma once

#include <Qt>

namespace vexo::pages {

// The item roles of every model and delegate of the pages.
enum ItemRole : int {
    IdRole = Qt::UserRole,  // the id of what an item stands for: a product, a configuration
    HtmlRole,               // the display text is HTML
    WrapRole,               // the HTML wraps to the cell's width
    FrameRole,              // the cell is framed in #999999
    PictureRole,            // a QImage drawn in the cell
    SortRole,               // what a column sorts by: numbers as numbers, periods by their start
};

}  // namespace vexo::pages
