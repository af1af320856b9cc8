#pragma once
// Journeys through the real program: the quillhaven executable under Xvfb on a fresh data folder and a copy of
// the sample installation, driven by an input script (QUILLHAVEN_INPUT_SCRIPT) as a person would drive it.
// What the program writes is checked by independent readers (Python's json, cbor2 and csv, ffprobe).
// Scripts and screenshots stay in <build>/journeys/<test>/.

#include "../support/ffprobe.hpp"
#include "../support/run_program.hpp"
#include "../support/service_addresses.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/queries.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace qh_journey {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const fs::path kProgram = qh_test_paths::binary_dir() / "components/quillhaven/quillhaven";

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A text as the step language quotes it.
inline std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

class Journey : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "runs under Xvfb (cmake/run-with-xvfb.sh)";
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    out_ = qh_test_paths::binary_dir() / "journeys" / test->name();
    fs::remove_all(out_);
    fs::create_directories(out_);
    fs::create_directories(home_);
    fs::create_directories(exports_);
    fs::copy(qh_test_paths::sample_dir(), game_, fs::copy_options::recursive);
    qh_test::point_services_at(data_ / "quillhaven.db");
  }

  // The environment of one program: its own data folder and home, and `steps` as its input script.
  std::map<std::string, std::string> environment(const fs::path& appdata, const fs::path& home,
                                                 const fs::path& script) const {
    return {
        {"APPDATA", appdata.string()},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"PATH", "/usr/bin:/bin"},
        {"DISPLAY", std::getenv("DISPLAY")},
        {"ASAN_OPTIONS", "detect_leaks=0"},
        {"QUILLHAVEN_INPUT_SCRIPT", script.string()},
    };
  }

  fs::path write_script(const std::string& name, const std::string& steps) const {
    const fs::path script = out_ / (name + ".txt");
    std::ofstream(script) << steps;
    return script;
  }

  // Waits until `deadline` for the program to end, unless it has `ended`; one still running then is stopped
  // (first as a user's close would, then killed). What it printed is kept beside its script.
  qh_test::ProgramResult finish(qh_test::Program& program, const std::string& name,
                                std::chrono::steady_clock::time_point deadline, std::chrono::seconds limit,
                                std::optional<qh_test::ProgramResult> ended = {}) const {
    if (!ended) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      ended = program.wait_for(std::max(left, std::chrono::milliseconds(0)));
    }
    if (!ended) {
      program.signal(SIGTERM);
      ended = program.wait_for(15s);
      if (ended) {
        ended->err += "\n(the journey stopped the program after " + std::to_string(limit.count()) + " s)";
      } else {
        program.signal(SIGKILL);
        ended = program.wait();
        ended->err += "\n(the journey killed the program after " + std::to_string(limit.count()) + " s)";
      }
    }
    std::ofstream(out_ / (name + ".out.log")) << ended->out;
    std::ofstream(out_ / (name + ".err.log")) << ended->err;
    return *ended;
  }

  // Starts the program on this test's data folder with `steps` as its input and waits, within `limit`, for it to
  // end. With a cue: once the script has written the screenshot `cue` (in this test's folder), `on_cue` runs while
  // the program goes on. `variables` are added to its environment.
  qh_test::ProgramResult play(const std::string& name, const std::string& steps, std::chrono::seconds limit = 240s,
                              const std::string& cue = {}, const std::function<void()>& on_cue = {},
                              const std::map<std::string, std::string>& variables = {}) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto env = environment(appdata_, home_, write_script(name, steps));
    for (const auto& [key, value] : variables) env[key] = value;
    qh_test::Program program(kProgram.string(), {}, env);
    if (!cue.empty()) {
      while (!fs::exists(out_ / cue)) {
        if (auto ended = program.wait_for(200ms)) return finish(program, name, deadline, limit, std::move(ended));
      }
      on_cue();
    }
    return finish(program, name, deadline, limit);
  }

  // One of several programs that run at once, each on its own data folder and home, with variables of its own.
  struct Member {
    std::string name;
    std::string steps;
    fs::path appdata;
    fs::path home;
    std::map<std::string, std::string> variables;
  };
  // Starts every member's program together and waits, within `limit` for all of them, until each has ended.
  // With cues: once every screenshot of `cues` exists (in this test's folder), `on_cue` runs while the
  // programs go on.
  std::vector<qh_test::ProgramResult> play_together(const std::vector<Member>& members,
                                                    std::chrono::seconds limit = 240s,
                                                    const std::vector<std::string>& cues = {},
                                                    const std::function<void()>& on_cue = {}) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::unique_ptr<qh_test::Program>> programs;
    for (const Member& member : members) {
      fs::create_directories(member.home);
      auto env = environment(member.appdata, member.home, write_script(member.name, member.steps));
      for (const auto& [key, value] : member.variables) env[key] = value;
      programs.push_back(std::make_unique<qh_test::Program>(kProgram.string(), std::vector<std::string>{}, env));
    }
    std::vector<std::optional<qh_test::ProgramResult>> ended(members.size());
    auto cued = [&] {
      return std::ranges::all_of(cues, [&](const std::string& cue) { return fs::exists(out_ / cue); });
    };
    auto all_ended = [&] { return std::ranges::all_of(ended, [](const auto& e) { return e.has_value(); }); };
    if (!cues.empty()) {
      while (!cued() && !all_ended() && std::chrono::steady_clock::now() < deadline) {
        for (std::size_t i = 0; i < members.size(); ++i) {
          if (!ended[i]) ended[i] = programs[i]->wait_for(100ms);
        }
      }
      if (cued()) on_cue();
    }
    std::vector<qh_test::ProgramResult> results;
    for (std::size_t i = 0; i < members.size(); ++i) {
      results.push_back(finish(*programs[i], members[i].name, deadline, limit, std::move(ended[i])));
    }
    return results;
  }

  // The program ran the whole script and ended normally.
  void expect_finished(const qh_test::ProgramResult& run, const std::string& name) {
    const auto failed = run.err.find("input script failed");
    EXPECT_EQ(failed, std::string::npos) << run.err.substr(failed == std::string::npos ? 0 : failed)
                                         << "\nscreenshot: " << (out_ / (name + "-failed.png")).string();
    EXPECT_NE(run.err.find("input script: finished"), std::string::npos) << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
  }

  // Runs a Python script (with the system's Python, which has cbor2); its output.
  static qh_test::ProgramResult python(const fs::path& script, std::vector<std::string> args) {
    args.insert(args.begin(), script.string());
    return qh_test::run_program("/usr/bin/python3", args, {{"PATH", "/usr/bin:/bin"}});
  }

  // The steps of a first start: a fixed window size, the first-run questions answered, the game folder chosen
  // in Settings through the program's folder picker, and the listing of its replays shown.
  std::string first_start() const {
    return "size 1280 800\n"
           "wait \"Don't Send Anything\" 60\n"
           "click \"Don't Send Anything\"\n"
           "wait-gone \"Don't Send Anything\"\n"
           "click \"Settings\" alone\n"
           "click \"Choose...\"\n" +
           pick_folder(game_) + "wait-gone \"Select Folder\"\n";
  }

  // In the program's picker: the folder typed into its path field, confirmed with Enter.
  static std::string type_folder(const fs::path& folder) {
    return "wait \"Up\"\n"
           "click \"Up\" 200 0\n"
           "key ctrl+a\n"
           "type " +
           in_quotes(folder.string()) + "\nkey enter\nframes 3\n";
  }
  static std::string pick_folder(const fs::path& folder) { return type_folder(folder) + "click \"Select Folder\"\n"; }
  // In a save dialog: the folder, then the file name, saved with Enter.
  static std::string save_as(const fs::path& file) {
    return type_folder(file.parent_path()) +
           "click \"File name:\" 200 0\n"
           "key ctrl+a\n"
           "type " +
           in_quotes(file.filename().string()) + "\nkey enter\n";
  }
  static std::string saved_as(const fs::path& file) {
    return save_as(file) + "wait-file " + in_quotes(file.string()) + "\n";
  }

  // Opens a replay of the listing with a double click on a text of its row; its battle header shows.
  static std::string open_replay(std::string_view row) {
    return "click \"Replay Inspector\"\nwait " + in_quotes(row) + " 60\ndouble-click " + in_quotes(row) +
           "\nwait \"Actions\" 60\nmove 700 700\nframes 5\n";
  }
  static std::string quit() { return "click \"File\"\nclick \"Quit\"\n"; }

  krev_core::TempDir temp_;
  fs::path appdata_ = temp_.path() / "appdata";
  fs::path home_ = temp_.path() / "home";
  fs::path game_ = temp_.path() / "game";
  fs::path exports_ = temp_.path() / "exports";
  fs::path data_ = appdata_ / "Quillhaven" / "data";
  fs::path out_;
};

// The clan battle: the one whose damage order puts the recording player's row away from its place. Its row in the
// listing is found by a text the row shows.
inline constexpr const char* kClanReplay = "20260405_201530_clan_battle_Skua.krevreplay";
inline constexpr const char* kClanReplayRow = "Gale - Archipelago";
// Where the Session popover's token copy button lies from the centre of "Session Token:", in window points.
inline constexpr const char* kTokenCopyOffset = "160 24";

}  // namespace qh_journey
