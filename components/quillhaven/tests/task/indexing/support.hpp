#pragma once
// Replay files written by the sample data's own container writer, game data with an empty parameter set,
// and a parse stand-in that gives a fixed roster, for the background indexing tests.

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/task/indexing/player_inspector.hpp"

#include <filesystem>
#include <string>

namespace qh_indexing_test {

// Writes a replay (head, metadata, an empty packet stream) of `version` ("0,11,4,100") played on `date`
// by "Me" with "Mate" (ally) and "Foe" (enemy).
void write_replay(const std::filesystem::path& path, const std::string& version,
                  const std::string& date = "03.04.2026 21:05:09");

// A registry whose build `build` is loaded with an empty parameter set (or none), and whose other builds
// never load.
quillhaven::data::game_data::GameDataRegistry registry_with_build(std::uint32_t build, bool with_params = true);

// A parse that gives a battle report with arena 777 and the roster Me (1, division 5), Mate (2, division 5)
// and Foe (3).
quillhaven::task::indexing::ParseReplay roster_parse();

}  // namespace qh_indexing_test
