#pragma once
// The command line, the instance name and the first window placement.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/window_placement.h"

namespace tarvelle {

// "Tarvelle-" + FNV-1a 64 (lower-case hex) of the full lower-case mapping of the folder text.
std::string instance_name_for(std::string_view data_dir_text);
uint64_t fnv1a64(std::string_view bytes);

struct WindowSizes {
  Size default_size;
  Size min_track_size;
};
WindowSizes compute_window_sizes(const WorkArea& work);

// Truncated toward zero, saturated to 32 bits, NaN as 0.
int32_t to_pixels(double value);

// The stored placement when it is usable, else the default size centred in the work area.
Rect initial_window_rect(const Desktop& desktop, const std::optional<StoredPlacement>& stored, const WorkArea& work,
                         Size default_size, bool& restore_maximized);

}  // namespace tarvelle
