#pragma once
// Once a day: a notice listing late commissions and those due today or tomorrow.
#include <string>

#include "app/app_state.h"

namespace tarvelle {

std::string date_text(const LocalDate& date);  // YYYY-MM-DD, the year at least four digits
LocalDate next_day(const LocalDate& date);
void check_deadlines(AppState& state);

}  // namespace tarvelle
