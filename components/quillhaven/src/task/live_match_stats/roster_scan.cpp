/*
 * Finds out who is in a running match and fetches their statistics, reporting progress through the
 * status of a shared live match record. scan_live_roster reads and decodes the replay, retrying
 * while the game is still writing it, then stores the players' identities, builds a request and
 * publishes the answer. The scan runs without the record's lock and takes it only for short
 * writes. Each write is tied to the match's start time, so a scan that outlives its match cannot
 * overwrite the next one's data.
 */
#include "quillhaven/task/live_match_stats/roster_scan.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace quillhaven::task::live_match_stats {
namespace {

namespace pt = quillhaven_viewmodel::player_tracker;
namespace vm = quillhaven_viewmodel::match_stats;
using Status = pt::LiveStatsStatus;

constexpr std::string_view kLogTarget = "quillhaven::task::live_match_stats";

// Check-and-write under the record's write lock, held for nothing else.
template <class Write>
bool apply_if_current(pt::SharedPlayerTracker& record, const std::optional<krev_core::Instant>& key, Write&& write) {
  // A request without a start time belongs to no match, so nothing is written for it.
  if (!key) return false;
  std::unique_lock lock(record.lock);
  auto& live = record.value.live_match;
  // Test and write share one lock, so the match cannot change between them.
  if (!live.is_current(*key)) return false;
  write(live);
  return true;
}

bool apply_status(pt::SharedPlayerTracker& record, const std::optional<krev_core::Instant>& key, Status status) {
  return apply_if_current(record, key, [&](pt::LiveMatchRecord& live) { live.status = std::move(status); });
}

// The whole file into `Bytes`, which for the live replay is the packet buffer itself (not zeroed first).
template <class Bytes>
std::expected<Bytes, krev_core::ErrorReport> read_whole(const std::filesystem::path& path, const std::string& message) {
  // Reads errno's value as a parameter, before the string work below can alter it. A code of 0
  // would give a misleading "success" text, so it is reported as EIO.
  const auto fail = [&](int code) {
    return std::unexpected(krev_core::ErrorReport(std::strerror(code != 0 ? code : EIO))
                               .context("path: " + path.string())
                               .context(message));
  };
  // Plain descriptor reads: the scan reads both files on every attempt, and a stream's set-up and seeks
  // cost more than the read of the small arena description itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // Closes the descriptor on every return path below, including the errors.
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(errno);
  // Only regular files have a size that can be relied on for the buffer; directories, pipes and
  // devices are turned away here.
  if (!S_ISREG(info.st_mode)) return fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  // The game may still be writing: what is there when the file is opened is read, less if it shrinks.
  Bytes bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  // One read may return fewer bytes than asked for, so the loop goes on from done. For a 100-byte
  // file that yields 60 and then 40, done goes 0, 60, 100 and the loop ends; a file cut to 60
  // bytes gives 0 on the second read, and the buffer shrinks to 60.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A signal interrupted the call before it read anything; the same read is simply repeated.
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

std::expected<krev_replays::ReplayFile, krev_core::ErrorReport> read_replay(const RosterScanRequest& request) {
  // A request without an arena description names a complete replay file, which carries its own
  // meta. Otherwise the meta and the packets come from two files and are joined here.
  if (!request.arena_info_path) return krev_replays::ReplayFile::from_file(request.replay_path);
  auto meta = read_live_file(*request.arena_info_path, "failed to read tempArenaInfo.json");
  if (!meta) return std::unexpected(std::move(meta.error()));
  auto packets = read_whole<krev_replays::PacketBytes>(request.replay_path, "failed to read the live replay");
  if (!packets) return std::unexpected(std::move(packets.error()));
  // Joined with no packets, which are then moved in: the live replay grows through the battle, and a copy
  // of it would cost as much as its read.
  auto joined = krev_replays::ReplayFile::from_parts(std::move(*meta), {});
  if (!joined) {
    return std::unexpected(krev_core::ErrorReport(joined.error().to_string())
                               .context("failed to assemble the live replay from its parts"));
  }
  joined->packet_data = std::move(*packets);
  return std::move(*joined);
}

std::optional<krev_replays::analyzer::ArenaStateScan> decode_with_registry(
    const data::game_data::GameDataRegistry& registry, const krev_replays::ReplayFile& replay, std::uint32_t build) {
  const auto shared = registry.cached_build(build);
  // Only a build already in the registry's cache is used. Every empty return in this function
  // looks to the caller like a replay that cannot be decoded yet, and so leads to a retry for live
  // files.
  if (!shared || !*shared) return std::nullopt;
  const auto version = krev_core::GameVersion::try_from_client_exe(replay.meta.clientVersionFromExe);
  if (!version) return std::nullopt;
  // Held until the scan returns, because the scan reads the entity specs out of the guarded data.
  // The lock is declared after shared, so it is released before that handle goes away.
  std::shared_lock lock((*shared)->lock);
  const auto& metadata = (*shared)->data.game_metadata;
  if (!metadata) return std::nullopt;
  return krev_replays::analyzer::scan_arena_state(metadata->entity_specs(), *version, replay);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> read_live_file(const std::filesystem::path& path,
                                                                                const std::string& message) {
  return read_whole<std::vector<std::uint8_t>>(path, message);
}

std::vector<vm::LiveRosterEntry> roster_entries(const std::vector<krev_replays::analyzer::PlayerStateData>& players) {
  std::vector<vm::LiveRosterEntry> out;
  out.reserve(players.size());
  for (const auto& player : players) {
    vm::LiveRosterEntry entry;
    entry.name = player.username;
    entry.clan_tag = player.clan;
    entry.clan_color = player.clan_color();
    entry.realm = player.realm;
    // Ship id 0 means the ship is unknown.
    entry.ship_id = player.ship_params_id ? player.ship_params_id->value() : 0;
    // Without an account or a ship there is nothing to look up.
    if (player.db_id > 0 && player.ship_params_id) entry.account_id = static_cast<std::uint64_t>(player.db_id);
    entry.excluded = player.is_bot;
    out.push_back(std::move(entry));
  }
  return out;
}

void mark_roster_unavailable(const RosterScanRequest& request, pt::SharedPlayerTracker& record) {
  (void)apply_status(record, request.started_at, Status{pt::roster_unreadable()});
}

void scan_live_roster(const RosterScanRequest& request, pt::SharedPlayerTracker& record,
                      const data::game_data::GameDataRegistry& registry, data::match_stats::MatchStatsClient& client,
                      const RosterScanPorts& ports) {
  const auto log = krev_core::logging::get(kLogTarget);
  const auto& key = request.started_at;
  // The first write doubles as a test that the match is still current; if it is not, no file is
  // touched.
  if (!apply_status(record, key, Status{Status::Resolving{}})) {
    log->debug("live roster scan: abandoned before it started, the match already changed");
    return;
  }
  // The result is ignored on purpose: if the match has changed, there is nobody left to tell.
  const auto unavailable = [&] { (void)apply_status(record, key, Status{pt::roster_unreadable()}); };
  if (!request.build) {
    unavailable();
    return;
  }
  const std::uint32_t build = *request.build;
  const bool live_files = request.arena_info_path.has_value();
  // The clock starts after the Resolving status is set and covers all attempts together, not each
  // one.
  const auto deadline = ports.now() + kRosterDeadline;

  std::optional<krev_replays::analyzer::ArenaStateScan> scan;
  for (;;) {
    auto replay = read_replay(request);
    if (!replay) {
      log->debug("live roster scan: replay not readable yet: {}", replay.error().to_string());
    } else {
      // An empty scan is treated like an unreadable file: the packets that describe the players
      // may not have been written yet.
      scan = ports.decode ? ports.decode(*replay, build) : decode_with_registry(registry, *replay, build);
      if (scan) break;
    }
    // A finished replay gets one attempt, since waiting would not change it. Live files are tried
    // again until the deadline, which is tested after an attempt, so at least one is always made.
    if (!live_files || !(ports.now() < deadline)) {
      unavailable();
      return;
    }
    if (ports.sleep) {
      ports.sleep(kRosterRetry);
    } else {
      std::this_thread::sleep_for(kRosterRetry);
    }
  }

  const auto entries = roster_entries(scan->players);
  pt::LiveIdentities identities;
  vm::collect_live_identities(entries, identities);
  // The record itself decides, under the lock, whether the identities still belong to the current
  // match. The key can be dereferenced because the first apply_status succeeded, which it does
  // only with a key.
  bool accepted = false;
  {
    std::unique_lock lock(record.lock);
    accepted = record.value.accept_live_roster(*key, std::move(identities));
  }
  if (!accepted) {
    log->debug("live roster scan: identities dropped, the match already changed");
    return;
  }
  // The lock was released in between, so the match is checked once more before the network request
  // is made.
  if (!apply_status(record, key, Status{Status::Fetching{}})) {
    log->debug("live roster scan: abandoned before the fetch, the match already changed");
    return;
  }
  // Each branch below fills in the final status, so a failed request or fetch is published in
  // place of Fetching rather than leaving it to stand.
  Status status;
  auto built = vm::build_match_stats_request(scan->arena_id.value(), entries);
  if (auto* error = std::get_if<vm::MatchStatsError>(&built)) {
    status.value = pt::player_stats_unavailable(*error);
  } else {
    const auto& stats_request = std::get<vm::MatchStatsRequest>(built);
    auto answer = ports.fetch ? ports.fetch(stats_request) : client.fetch(stats_request);
    if (!answer) {
      status.value = pt::player_stats_unavailable(answer.error());
    } else {
      pt::LiveStats stats;
      for (auto& player : answer->players) {
        // Copied out first, so that the map key does not refer into the player being moved. If an
        // account appears twice, the later entry replaces the earlier one.
        const auto account = player.account_id;
        stats.insert_or_assign(account, std::move(player));
      }
      status.value = Status::Ready{std::move(stats)};
    }
  }
  if (!apply_status(record, key, std::move(status))) {
    log->debug("live roster scan: result dropped, the match already changed");
  }
}

}  // namespace quillhaven::task::live_match_stats
