#pragma once

#include <vector>

#include "pages/widgets/TableModel.h"

namespace vexo::pages {

// The columns of the configuration grids (ResultGrid1, ResultGrid2).
std::vector<ColumnDef> configurationColumns();

// The columns of the applicability grids: the code searches' (ResultGrid3, ResultGrid5) and the
// product page's (ResultGrid4), which differ in widths and two headers.
enum class ApplicabilityGrid { CodeSearch, ProductPage };
std::vector<ColumnDef> applicabilityColumns(ApplicabilityGrid grid);

}  // namespace vexo::pages
