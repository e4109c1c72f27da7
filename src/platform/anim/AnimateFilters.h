#pragma once
#include <vector>

#include "platform/anim/AnimateSymbols.h"
#include "platform/render/Filters.h"

namespace platform {

// The filters a timeline record gives an instance, as the compositor draws
// them. Elements a filter array leaves out take the filter's defaults. A
// longer chain would only cost time, so only the first kMaxFilters of a
// record are drawn, and only as long as their blurs (each blur, shadow and
// glow blurs as many times over as its quality) make no more than
// kMaxChainPasses passes in all: the filter that would pass that and all
// after it are left out. `cut`, when given, tells whether any were.
constexpr std::size_t kMaxFilters = 16;
constexpr int kMaxChainPasses = 15;
std::vector<BitmapFilter> bitmapFiltersOf(const std::vector<AnimateFilter>& filters, bool* cut = nullptr);

}  // namespace platform
