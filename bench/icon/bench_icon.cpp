// How long the icon takes: the whole .ico file for a theme not built before, and the two
// pictures the window and the tray redraw at each theme change.
#include <benchmark/benchmark.h>

#include "draw/icon.h"

namespace tarvelle {
namespace {

// Each build gets colours of its own, so nothing a library might cache is reused.
ThemeColors new_theme(uint32_t n) {
  ThemeColors theme;
  theme.accent = (0x123456u * (n + 1)) & 0xFFFFFF;
  theme.accent2 = (0x654321u * (n + 3)) & 0xFFFFFF;
  theme.on = (0x0F0F0Fu * (n + 7)) & 0xFFFFFF;
  return theme;
}

void BM_BuildIconFile(benchmark::State& state) {
  uint32_t n = 0;
  for (auto _ : state) {
    auto bytes = build_icon_file(new_theme(n++));
    if (!bytes) state.SkipWithError("build failed");
    benchmark::DoNotOptimize(bytes);
  }
}
// 50 builds, one per repetition, for the median of single builds.
BENCHMARK(BM_BuildIconFile)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(50)->ReportAggregatesOnly(true);

void BM_WindowAndTrayIcons(benchmark::State& state) {
  uint32_t n = 0;
  for (auto _ : state) {
    const ThemeColors theme = new_theme(n++);
    auto large = create_program_icon(64, theme);
    auto small = create_program_icon(32, theme);
    if (!large || !small) state.SkipWithError("drawing failed");
    benchmark::DoNotOptimize(large);
    benchmark::DoNotOptimize(small);
  }
}
BENCHMARK(BM_WindowAndTrayIcons)->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(50)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tarvelle

BENCHMARK_MAIN();
