#pragma once
#include <vector>

#include "platform/anim/AnimateSymbols.h"
#include "platform/render/Filters.h"

namespace platform {

// The filters a timeline record gives an instance, as the compositor draws
// them. Elements a filter array leaves out take the filter's defaults. Only
// the first kMaxFilters of a record are drawn: a longer chain would only
// cost time.
constexpr std::size_t kMaxFilters = 16;
std::vector<BitmapFilter> bitmapFiltersOf(const std::vector<AnimateFilter>& filters);

}  // namespace platform
