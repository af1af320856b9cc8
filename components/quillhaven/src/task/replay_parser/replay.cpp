/*
 * Turns a replay file into a battle report and then into the report shown to the user. Parsing
 * feeds packets into a battle world, either from the single file or from several perspectives
 * merged, and returns the result without touching the replay. Storing the parse and building the
 * display report are separate steps that change the replay, so they need its write lock.
 * parse_and_build_report runs the steps in the required order: parse under a shared lock, resolve
 * the build without a lock, then store and build under the exclusive one.
 */
#include "quillhaven/task/replay_parser/replay.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_battle_world/resources/match.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/task/timeline/timeline_extraction.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <ranges>
#include <string>
#include <variant>

namespace quillhaven::task::replay_parser {
namespace {

constexpr std::string_view kTarget = "quillhaven::ui::replay_parser";
constexpr std::string_view kBattleEndMethod = "onBattleEnd";

using krev_battle_world::report::BattleReport;

// The client version text cut at every ",", parts untrimmed.
std::vector<std::string_view> version_parts(std::string_view text) {
  // The parts are views into the given text, so they must not outlive it.
  std::vector<std::string_view> parts;
  for (auto part : std::views::split(text, ',')) parts.emplace_back(part.begin(), part.end());
  return parts;
}

// Takes the report out of a world that has been fed its packets. The presence value is passed
// through unchanged, since the caller has worked it out from the packets or the match state.
std::expected<ParsedReplay, krev_core::ErrorReport> report_of(krev_battle_world::BattleWorld& world,
                                                              ResultsPresence presence) {
  auto report = BattleReport::from_world(world);
  if (!report) return std::unexpected(krev_core::ErrorReport(report.error().to_string()));
  return ParsedReplay{std::make_shared<const BattleReport>(std::move(*report)), presence};
}

// Whether a packet tells that the battle ended: its results, or the battle-end method call.
bool marks_battle_end(const krev_replays::Packet& packet) {
  if (std::holds_alternative<krev_replays::packets::BattleResults>(packet.payload)) return true;
  const auto* method = std::get_if<krev_replays::packets::EntityMethod>(&packet.payload);
  return method != nullptr && method->method == kBattleEndMethod;
}

}  // namespace

Replay::Replay(krev_replays::ReplayFile replay_file, std::optional<std::filesystem::path> file_path,
               std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> metadata,
               std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants)
    : file(std::move(replay_file)),
      path(std::move(file_path)),
      timeline(std::make_shared<timeline::TimelineSlot>()),
      game_metadata(std::move(metadata)),
      battle_constants(std::move(constants)) {}

Replay::~Replay() = default;

// Changes no member, so a shared lock on the replay is enough. The cheap checks of version, build
// and metadata come first and fail before a packet is read.
std::expected<ParsedReplay, krev_core::ErrorReport> Replay::parse(std::string_view loaded_build) const {
  const std::string& version_text = file.meta.clientVersionFromExe;
  const auto parts = version_parts(version_text);
  // "1,2,3,4" passes, while "1,2,3" gives three parts and "1,2,3,4," gives five, the last one
  // empty.
  if (parts.size() != 4) {
    return std::unexpected(krev_core::ErrorReport(
        fmt::format("replay client version {:?} does not have four comma-separated parts", version_text)));
  }
  // A plain text comparison of the fourth part: because parts are untrimmed, " 4" does not match
  // "4".
  if (parts[3] != loaded_build) {
    util::error::QuillhavenError mismatch(
        util::error::quillhaven_errors::ReplayVersionMismatch{std::string(loaded_build), std::string(parts[3])});
    // The text is taken before the error object is moved. Doing both inside the call's argument
    // list would leave their order open.
    std::string text = mismatch.to_string();
    return std::unexpected(krev_core::ErrorReport::from(std::move(mismatch), std::move(text)));
  }
  const auto version = krev_core::GameVersion::from_client_exe(version_text);
  if (!version) {
    return std::unexpected(
        krev_core::ErrorReport(fmt::format("replay reports an unreadable client version {:?}", version_text)));
  }
  if (!game_metadata) return std::unexpected(krev_core::ErrorReport("the replay has no game data"));

  auto logger = krev_core::logging::get(kTarget);
  logger->info("Replay::parse primary={} alt_count={}", file.meta.playerName, alt_perspectives.size());

  if (alt_perspectives.empty()) {
    auto world = krev_battle_world::BattleWorld::create(file.meta, *game_metadata, battle_constants.get());
    if (!world) return std::unexpected(krev_core::ErrorReport(world.error().to_string()));
    // The entity specs come from the build's metadata, which is why a replay without metadata was
    // turned away above.
    krev_replays::PacketParser parser(game_metadata->entity_specs(), *version);
    // The parser walks the stored bytes in place; each packet goes to the world as soon as it is read.
    std::span<const std::uint8_t> cursor(file.packet_data.data(), file.packet_data.size());
    // Kept apart from the reading state so that an end mark outweighs a later parse error: results
    // followed by a broken packet still count as Present, not Unknown.
    bool end_seen = false;
    ResultsPresence reading = ResultsPresence::Absent;
    while (!cursor.empty()) {
      auto packet = parser.parse_packet(cursor);
      if (!packet) {
        logger->warn("packet parse stopped early, results presence is unknown: {}", packet.error().to_string());
        // A broken packet does not fail the parse. The report is made from the packets read so
        // far, and presence becomes Unknown because the unread rest might have held the results.
        reading = ResultsPresence::Unknown;
        break;
      }
      // Success without a packet also ends the loop, but leaves the presence at Absent unless an
      // end mark was seen.
      if (!*packet) break;
      // Must look at the packet before the next line moves it into the world.
      if (marks_battle_end(**packet)) end_seen = true;
      world->process_packet(std::move(**packet));
    }
    return report_of(*world, end_seen ? ResultsPresence::Present : reading);
  }

  // Merging takes the constants by reference, so they are required here. The single-file path
  // above hands over a pointer that may be null.
  if (!battle_constants) {
    return std::unexpected(krev_core::ErrorReport("game constants required to merge alt-perspective replays"));
  }
  // These point into alt_perspectives, so that vector must not change while the merge runs.
  // parse_and_build_report ensures this for its call with a shared lock.
  std::vector<const krev_replays::ReplayFile*> merges;
  merges.reserve(alt_perspectives.size());
  for (const auto& perspective : alt_perspectives) merges.push_back(&perspective);
  auto merged = krev_battle_world::merged::MergedBattle::create(game_metadata->entity_specs(), *game_metadata,
                                                                *battle_constants, *version, file, merges);
  if (!merged) return std::unexpected(krev_core::ErrorReport(merged.error().to_string()));
  // Each step reports whether there is more to do. Unlike the single-file loop, an error here
  // fails the whole parse, so this path never yields Unknown.
  while (true) {
    auto step = merged->advance();
    if (!step) return std::unexpected(krev_core::ErrorReport(step.error().to_string()));
    if (!*step) break;
  }
  krev_battle_world::BattleWorld world = std::move(*merged).into_primary_world();
  // Packets are not seen one by one on this path, so the end of battle is read from the primary
  // world's match state, before the report is made.
  const auto& match = world.world().res<krev_battle_world::MatchState>();
  const bool ended = match.battle_results.has_value() || match.battle_ended;
  return report_of(world, ended ? ResultsPresence::Present : ResultsPresence::Absent);
}

// Needs the write lock. The display report is left as it was, so build_report should follow to
// bring it in line with the new battle report.
void Replay::store_parse(ParsedReplay parsed) {
  battle_report = std::move(parsed.battle_report);
  results_presence = static_cast<std::uint8_t>(parsed.presence);
}

// Drops the parse and what was built from it together, and puts the presence back to the value for
// a replay without a stored parse.
void Replay::clear_parse() {
  battle_report.reset();
  display_report.reset();
  results_presence = kNoResultsPresence;
}

namespace {

// The build data of the replay's version; none, with a warning, when the session has none.
std::optional<data::game_data::SharedBuildData> report_build(const krev_replays::ReplayFile& file,
                                                             const DisplayReportSession& session) {
  const auto version = krev_core::GameVersion::try_from_client_exe(file.meta.clientVersionFromExe);
  auto build = version ? session.resolve(*version) : std::nullopt;
  if (!build) {
    // Zero stands for no usable number, whether the version was unreadable or its build is zero,
    // and is logged as "unknown".
    const std::uint32_t number = version ? version->build : 0;
    krev_core::logging::get(kTarget)->warn("Could not resolve versioned data for build {}",
                                           number == 0 ? std::string("unknown") : std::to_string(number));
  }
  return build;
}

}  // namespace

// Needs a stored parse and the write lock. On an early return the display report keeps its
// previous value; a new one is put in place just after a successful build.
void Replay::build_report(const DisplayReportSession& session) {
  if (!battle_report) return;
  const auto build = report_build(file, session);
  if (!build) return;
  auto built = BattleDisplayReport::build(*this, *battle_report, *build, session, !alt_perspectives.empty());
  if (!built) {
    krev_core::logging::get(kTarget)->warn("{}", built.error());
    return;
  }
  // Ratings are optional: without expected values the report is still stored, just without this
  // step.
  if (const auto expected = session.expected_values()) built->fill_personal_ratings(*expected);
  display_report = std::make_unique<BattleDisplayReport>(std::move(*built));
}

// The const counterpart of build_report: it builds through build_results and hands the report to
// the caller, leaving the stored display report alone. Null means there is no parse, no build data
// or a failed build, the last two with a warning in the log.
std::unique_ptr<BattleDisplayReport> Replay::results_report(const DisplayReportSession& session) const {
  if (!battle_report) return nullptr;
  const auto build = report_build(file, session);
  if (!build) return nullptr;
  auto built = BattleDisplayReport::build_results(*this, *battle_report, *build);
  if (!built) {
    krev_core::logging::get(kTarget)->warn("{}", built.error());
    return nullptr;
  }
  if (const auto expected = session.expected_values()) built->fill_personal_ratings(*expected);
  return std::make_unique<BattleDisplayReport>(std::move(*built));
}

void Replay::add_alt_perspective(krev_replays::ReplayFile perspective) {
  // A first extra perspective switches parse to the merging path. The stored battle report does
  // not include the new file until the replay is parsed again.
  alt_perspectives.push_back(std::move(perspective));
  timeline::reset_timeline(*timeline);
}

std::expected<void, krev_core::ErrorReport> parse_and_build_report(Replay& replay, std::string_view loaded_build,
                                                                   const DisplayReportSession& session) {
  // Declared outside the locked block so that the results outlive the shared lock, which has to be
  // released before the exclusive lock is taken below.
  std::expected<ParsedReplay, krev_core::ErrorReport> parsed;
  std::optional<krev_core::GameVersion> version;
  {
    // Parsing is the long part, and a shared lock lets other readers use the replay meanwhile.
    std::shared_lock lock(replay.lock);
    parsed = replay.parse(loaded_build);
    version = krev_core::GameVersion::try_from_client_exe(replay.file.meta.clientVersionFromExe);
  }
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // Loads the build, when it still has to, before the write lock: a load can take seconds and the inspector
  // draws this replay's tab under that lock.
  if (version) (void)session.resolve(*version);
  // Storing and building share one write lock, so no reader that takes the lock gets in between
  // the two.
  std::unique_lock lock(replay.lock);
  replay.store_parse(std::move(*parsed));
  replay.build_report(session);
  return {};
}

}  // namespace quillhaven::task::replay_parser
