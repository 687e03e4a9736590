#pragma once

#include <QtGlobal>

/// How often the ticker fetches its quotes. The freshness limit, the chart's capacity and the
/// feed client's waiting are counted in these ticks.
namespace Refresh {

inline constexpr int intervalMs = 2000;

} // namespace Refresh
