#pragma once
// Shared by the layout tests: outside tools run by argument vector, layouts as the JSON that the struct
// script prints, and small layout builders.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "krev_replay_insights/cap_layout/layout.hpp"

namespace cap_layout_test {

using krev_replay_insights::cap_layout::CapLayout;
using krev_replay_insights::cap_layout::CapLayoutDb;
using krev_replay_insights::cap_layout::CapLayoutPoint;

// Runs an absolute program with its arguments; its standard output. Throws when it fails.
std::string run(const std::vector<std::string>& argv);

// python3 on tests/cap_layout/cap_layout_struct.py with the given arguments, its output parsed.
nlohmann::json struct_script(const std::vector<std::string>& args);
// The sqlite3 shell on `db` running `sql`; its output.
std::string sqlite3_shell(const std::filesystem::path& db, const std::string& sql);

// The forms the struct script prints: floats as bit patterns.
nlohmann::json to_json(const CapLayout& layout);
nlohmann::json entries_json(const CapLayoutDb& db);

CapLayoutPoint point(std::uint32_t index, float x, float z, float radius);
CapLayout layout(std::uint32_t map_id, std::uint32_t scenario_config_id, std::vector<CapLayoutPoint> points,
                 std::uint32_t game_mode = 0, std::string map_name = "map");

std::string hex(const std::vector<std::uint8_t>& bytes);

}  // namespace cap_layout_test
