/*
 * Runs the outside programs that the layout tests check against and turns layouts into the JSON
 * that they are compared in. Script and shell calls both go through `run`, which throws on
 * failure, so a broken tool cannot pass for an empty answer. The builders fill in small layouts,
 * so that a test spells out just the values it is about.
 */
#include "support.hpp"

#include <bit>
#include <stdexcept>
#include <utility>

#include "qh_test_paths/paths.hpp"
#include "qh_test_run/output.hpp"

namespace cap_layout_test {

std::string run(const std::vector<std::string>& argv) {
  auto out = qh_test::program_output(argv);
  if (!out) throw std::runtime_error(argv.at(0) + " did not start or failed");
  return *std::move(out);
}

nlohmann::json struct_script(const std::vector<std::string>& args) {
  std::vector<std::string> argv{
      "/usr/bin/python3",
      (qh_test_paths::source_dir() / "components/krev-replay-insights/tests/cap_layout/cap_layout_struct.py").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Output that is not JSON makes `parse` throw, which fails the calling test.
  return nlohmann::json::parse(run(argv));
}

std::string sqlite3_shell(const std::filesystem::path& db, const std::string& sql) {
  // The SQL travels as one argument, so its quotes and semicolons need no escaping.
  return run({"/usr/bin/sqlite3", "-batch", db.string(), sql});
}

nlohmann::json to_json(const CapLayout& layout) {
  auto points = nlohmann::json::array();
  for (const auto& p : layout.points) {
    points.push_back({{"index", p.index},
                      {"x", std::bit_cast<std::uint32_t>(p.x)},
                      {"z", std::bit_cast<std::uint32_t>(p.z)},
                      {"radius", std::bit_cast<std::uint32_t>(p.radius)},
                      {"kind", p.control_point_type},
                      {"team", p.team_id},
                      {"enabled", p.enabled ? 1 : 0}});
  }
  return {{"map_id", layout.map_id},       {"scenario_config_id", layout.scenario_config_id},
          {"map_name", layout.map_name},   {"scenario", layout.scenario},
          {"game_mode", layout.game_mode}, {"points", points}};
}

nlohmann::json entries_json(const CapLayoutDb& db) {
  auto out = nlohmann::json::array();
  for (const auto& [key, layout] : db.entries()) {
    // The key is given beside the layout because the two can carry different ids.
    out.push_back({{"key", {key.map_id, key.scenario_config_id}}, {"layout", to_json(layout)}});
  }
  return out;
}

CapLayoutPoint point(std::uint32_t index, float x, float z, float radius) {
  CapLayoutPoint p;
  p.index = index;
  p.x = x;
  p.z = z;
  p.radius = radius;
  return p;
}

CapLayout layout(std::uint32_t map_id, std::uint32_t scenario_config_id, std::vector<CapLayoutPoint> points,
                 std::uint32_t game_mode, std::string map_name) {
  CapLayout l;
  l.map_id = map_id;
  l.scenario_config_id = scenario_config_id;
  l.map_name = std::move(map_name);
  // Eight bytes long, so in a blob this text stays inside its field and adds no bytes outside the
  // record.
  l.scenario = "scenario";
  l.game_mode = game_mode;
  l.points = std::move(points);
  return l;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (auto b : bytes) {
    // High half first, so 0xC3 becomes "C3".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace cap_layout_test
