#pragma once
// How the window process has its web view draw. Without a real GPU, GL is Mesa's software
// rasteriser: compositing through it costs more CPU and memory than WebKit's own CPU path.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelle::linux_edge {

enum class Rendering { Gpu, Cpu };

// What the choice is made from, gathered by read_rendering_facts.
struct RenderingFacts {
  std::optional<std::string> override_setting;  // TARVELLE_RENDERING: "cpu", "gpu" or "auto"
  std::optional<std::string> libgl_always_software;
  std::optional<std::string> gallium_driver;
  std::vector<std::string> render_node_drivers;  // kernel drivers of the usable DRM render nodes
  std::string render_node;                       // the first usable render node's path; empty: none
};

// The user's override wins; otherwise CPU unless a hardware driver serves a render node
// and Mesa was not told to rasterise in software.
Rendering choose_rendering(const RenderingFacts& facts);

// The environment WebKit's helpers get on the CPU path, as name and value: Skia's CPU rasteriser,
// and nothing of GL that the path never uses (a value the user set is kept by the caller).
std::vector<std::pair<std::string, std::string>> cpu_rendering_environment(const RenderingFacts& facts);

// The environment and /dev/dri of this machine.
RenderingFacts read_rendering_facts();

}  // namespace tarvelle::linux_edge
