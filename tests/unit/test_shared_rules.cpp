// The rules the program shares with its page, checked against the one table of cases that the
// page's tests read too (tests/shared/rules.json), so that neither side drifts unseen.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/deadlines.h"
#include "app_harness.h"
#include "data/json.h"
#include "data/settings.h"
#include "data/store.h"
#include "data/timer.h"

namespace tarvelle {
namespace {

using test::AppHarness;
using test::Notice;

std::filesystem::path rules_file() {
  std::string root = TARVELLE_SOURCE_DIR;
#ifdef _WIN32
  // Cross-built on Linux and run under Wine, whose drive Z: is the Linux root.
  if (!root.empty() && root.front() == '/') root = "Z:" + root;
#endif
  return std::filesystem::path(root) / "tests" / "shared" / "rules.json";
}

const Json& rules() {
  static const Json table = [] {
    const std::string text = test::read_file(rules_file());
    auto parsed = parse_object(text);
    return parsed ? *parsed : Json();
  }();
  return table;
}

const Json& cases_of(const char* rule) {
  static const Json none = Json::array();
  const Json* section = json_member(rules(), rule);
  const Json* cases = section ? json_member(*section, "cases") : nullptr;
  return cases && cases->is_array() ? *cases : none;
}

TEST(SharedRules, TheTableIsThere) {
  ASSERT_TRUE(rules().is_object()) << "no readable table at " << rules_file();
  for (const char* rule : {"deadlineState", "duration", "id"}) EXPECT_FALSE(cases_of(rule).empty()) << rule;
}

// The reminder names a commission late, due today or due tomorrow; every other state gives no line.
TEST(SharedRules, DeadlineState) {
  const Json& cases = cases_of("deadlineState");
  for (const Json& c : cases) {
    const std::string today = c.at("today").get<std::string>();
    const std::string state = c.at("state").get<std::string>();
    Json commission = Json::object();
    commission["client"] = "Ana";
    if (c.contains("deadline")) commission["deadline"] = c["deadline"];
    if (c.contains("done")) commission["done"] = c["done"];
    Json commissions = Json::array();
    commissions.push_back(commission);

    AppHarness h;
    h.clock.today = {std::stoi(today.substr(0, 4)), std::stoi(today.substr(5, 2)), std::stoi(today.substr(8, 2))};
    ASSERT_EQ(date_text(h.clock.today), today);
    h.write("app.json", R"({"current":"main","lang":"en"})");
    h.write("profiles/main.json", R"({"commissions":)" + to_json_text(commissions) + "}");
    ASSERT_TRUE(h.start({"--hidden"}).run_loop);

    const char* word = state == "late" ? "late" : state == "today" ? "due today" : state == "tomorrow" ? "due tomorrow" : nullptr;
    std::vector<Notice> expected;
    if (word) expected.push_back({"Deliveries coming up", std::string("Ana: ") + word});
    EXPECT_EQ(h.desktop.notices, expected) << to_json_text(c);
  }
}

TEST(SharedRules, DurationText) {
  for (const Json& c : cases_of("duration")) {
    EXPECT_EQ(format_duration(c.at("ms").get<int64_t>()), c.at("text").get<std::string>()) << c.at("ms");
  }
}

TEST(SharedRules, ProfileId) {
  for (const Json& c : cases_of("id")) {
    const std::string id = c.at("id").get<std::string>();
    EXPECT_EQ(is_valid_id(id), c.at("valid").get<bool>()) << to_json_text(c.at("id"));
  }
}

uint32_t colour(const Json& theme, const char* name) {
  const std::string text = theme.at(name).get<std::string>();
  return static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
}

// What the program starts from before any theme.txt: the same colours the page starts from.
TEST(SharedRules, DefaultTheme) {
  const Json* theme = json_member(rules(), "defaultTheme");
  ASSERT_NE(theme, nullptr);
  ThemeColors expected;
  expected.background = colour(*theme, "background");
  expected.accent = colour(*theme, "accent");
  expected.accent2 = colour(*theme, "accent2");
  expected.on = colour(*theme, "on");
  expected.dark = theme->at("dark").get<bool>();
  EXPECT_EQ(ThemeColors{}, expected);

  AppHarness h;
  h.write("app.json", R"({"current":"main","lang":"en"})");
  ASSERT_TRUE(h.start({"--hidden"}).run_loop);
  EXPECT_EQ(h.state().theme_colors, expected);
}

}  // namespace
}  // namespace tarvelle
