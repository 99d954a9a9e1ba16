#pragma once

#include "catalogue/Catalogue.h"
#include "pages/widgets/GridModel.h"

namespace vexo::pages {

// The configuration grids (ResultGrid1, ResultGrid2): a row per configuration, its id as the
// item's IdRole.
using ConfigurationModel = RowModel<catalogue::Configuration>;
enum class ConfigurationColumn {
    Make,
    Model,
    Volume,
    Modification,
    Engine,
    PowerHp,
    PowerKw,
    Years,
    Count
};
ConfigurationModel* newConfigurationModel(QObject* parent);

// The applicability grids: the code searches' (ResultGrid3, ResultGrid5) and the product page's
// (ResultGrid4), which differ in widths and two headers.
using ApplicabilityModel = RowModel<catalogue::Applicability>;
enum class ApplicabilityColumn {
    Make,
    Model,
    Volume,
    Modification,
    Engine,
    PowerHp,
    PowerKw,
    Years,
    Note,
    Count
};
enum class ApplicabilityGrid { CodeSearch, ProductPage };
ApplicabilityModel* newApplicabilityModel(ApplicabilityGrid grid, QObject* parent);

}  // namespace vexo::pages
