#include "app/linux/rendering.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "data/ascii.h"

namespace tarvelle::linux_edge {

namespace {

bool truthy(const std::optional<std::string>& value) {
  if (!value || value->empty()) return false;
  std::string v = ascii_lower(*value);
  return v != "0" && v != "false" && v != "no" && v != "off";
}

// Render nodes that give no hardware acceleration: the virtual GEM device of test set-ups.
bool software_driver(std::string_view driver) { return driver.empty() || driver == "vgem"; }

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace

Rendering choose_rendering(const RenderingFacts& facts) {
  if (facts.override_setting) {
    std::string v = ascii_lower(*facts.override_setting);
    if (v == "cpu") return Rendering::Cpu;
    if (v == "gpu") return Rendering::Gpu;
  }
  if (truthy(facts.libgl_always_software)) return Rendering::Cpu;
  if (facts.gallium_driver) {
    std::string g = ascii_lower(*facts.gallium_driver);
    if (g == "llvmpipe" || g == "softpipe" || g == "swr") return Rendering::Cpu;
  }
  bool hardware = std::any_of(facts.render_node_drivers.begin(), facts.render_node_drivers.end(),
                              [](const std::string& d) { return !software_driver(d); });
  return hardware ? Rendering::Gpu : Rendering::Cpu;
}

std::vector<std::pair<std::string, std::string>> cpu_rendering_environment(const RenderingFacts& facts) {
  return {
      // Skia's GPU path over a software GL compiles shaders at every start; its CPU path does not.
      {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
      // Nothing here draws with GL: GDK need not load Mesa to probe GLX visuals.
      {"GDK_GL", "disable"},
      // The DMA-BUF renderer serves composited pages only, and naming the render device spares
      // WebKit's look for one through EGL: the window process then never loads Mesa and LLVM.
      {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
      // No render node at all: a file that is none, so nothing is looked for.
      {"WEBKIT_WEB_RENDER_DEVICE_FILE", facts.render_node.empty() ? "/dev/null" : facts.render_node},
  };
}

RenderingFacts read_rendering_facts() {
  RenderingFacts facts;
  facts.override_setting = env("TARVELLE_RENDERING");
  facts.libgl_always_software = env("LIBGL_ALWAYS_SOFTWARE");
  facts.gallium_driver = env("GALLIUM_DRIVER");
  std::error_code ec;
  std::vector<std::filesystem::path> nodes;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0) nodes.push_back(entry.path());
  }
  std::sort(nodes.begin(), nodes.end());
  for (const auto& node : nodes) {
    std::error_code link_ec;
    auto driver = std::filesystem::read_symlink("/sys/class/drm/" + node.filename().string() + "/device/driver", link_ec);
    facts.render_node_drivers.push_back(link_ec ? std::string() : driver.filename().string());
  }
  if (!nodes.empty()) facts.render_node = nodes.front().string();
  return facts;
}

}  // namespace tarvelle::linux_edge
