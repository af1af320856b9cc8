/*
 * Sends one battle summary to a clan server in the background, after replacing the identity of
 * players outside the clan with pseudonyms. The start function filters battles, claims the arena
 * id, resolves the address and exports the record on the caller's thread, then hands a
 * self-contained job to a named thread. That thread prepares the payload, wraps and sizes it,
 * posts it with one retry and stores the outcome. The last outcome and the set of claimed ids are
 * process-wide, each behind its own mutex.
 */
#include "quillhaven/integrations/clan_upload/clan_upload.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/unicode.hpp"
#include "krev_data_mgr/http.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace quillhaven::integrations::clan_upload {
namespace {

auto logger() { return krev_core::logging::get("quillhaven::clan_upload"); }

// Holds just the latest outcome, empty until the first one is set; the mutex guards every access
// to value.
struct StatusSlot {
  std::mutex mutex;
  std::optional<SendStatus> value;
};
StatusSlot& status_slot() {
  static StatusSlot slot;
  return slot;
}

// Ids are only ever added, so a claimed battle stays claimed until the process ends.
struct StartedUploads {
  std::mutex mutex;
  std::set<std::int64_t> ids;
};
StartedUploads& started_clan_uploads() {
  static StartedUploads started;
  return started;
}

// Compares ranges by hand because std::isalnum depends on the locale and is undefined for negative
// char values.
bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (const char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  // "127.0.1" has too few dots, "127.0.0." ends with one and "127..0.1" has three but an empty
  // number; all are refused, which also keeps out names that merely begin with "127.".
  return dots == 3 && !host.ends_with('.') && host.find("..") == std::string_view::npos;
}

// One attempt's failure text from the client's error.
Worded attempt_failure(const krev_data_mgr::http::HttpError& error) {
  // Tested first, so an error carrying both flags is worded as a timeout.
  if (error.timed_out) return Worded::of("ui.network.timed_out");
  if (error.connect_failed) return Worded::of("ui.network.unreachable");
  return Worded::of("ui.network.network_error");
}

// The "/server_results/damage_interactions" object, when there is one.
Json* damage_interactions(Json& vehicle) {
  if (!vehicle.is_object()) return nullptr;
  const auto results = vehicle.find("server_results");
  if (results == vehicle.end() || !results->is_object()) return nullptr;
  const auto interactions = results->find("damage_interactions");
  if (interactions == results->end() || !interactions->is_object()) return nullptr;
  return &*interactions;
}

}  // namespace

// Returns a copy taken under the lock, so the caller can keep it while an upload thread stores a
// newer one.
std::optional<SendStatus> clan_upload_status() {
  auto& slot = status_slot();
  std::lock_guard lock(slot.mutex);
  return slot.value;
}

void set_clan_upload_status(bool ok, Worded message) {
  // The time stamp and the message are put together before locking, so the lock covers only the
  // move.
  SendStatus status{std::move(message), std::chrono::system_clock::now(), ok};
  auto& slot = status_slot();
  std::lock_guard lock(slot.mutex);
  slot.value = std::move(status);
}

std::string trim_clan_code(std::string_view code) { return std::string(krev_core::trim_unicode(code)); }

// Expects the output of trim_clan_code(); a space left at either end makes the code invalid. The
// length is 32 bytes, all ASCII letters or digits.
bool is_valid_clan_code(std::string_view trimmed) {
  return trimmed.size() == 32 && std::all_of(trimmed.begin(), trimmed.end(), is_ascii_alnum);
}

// Joins a server origin and a path, or returns nothing when the base is not a plain origin. A base
// ending in "host:8443/" with the path "/api/envoi" ends in "host:8443/api/envoi": the lone slash
// is the tail and is dropped before joining. The scheme has to be in lower case.
std::optional<std::string> group_server_endpoint(std::string_view base, std::string_view path) {
  bool secure = false;
  std::string_view rest;
  if (base.starts_with("https://")) {
    secure = true;
    rest = base.substr(8);
  } else if (base.starts_with("http://")) {
    rest = base.substr(7);
  } else {
    return std::nullopt;
  }
  const auto end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  const std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  // The base is an origin: no user information, path, query or fragment.
  if (authority.empty() || authority.find('@') != std::string_view::npos || (!tail.empty() && tail != "/")) {
    return std::nullopt;
  }
  std::string_view host = authority;
  // A bracketed IPv6 host is cut at its bracket first, since its own colons would otherwise be
  // taken for the port separator.
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = host.substr(0, close + 1);
  } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  if (host.empty() || host.find_first_of(" \t\r\n\\") != std::string_view::npos) return std::nullopt;
  // Plain http is accepted only for this machine, because the clan code travels in a request
  // header and would cross the network unencrypted.
  if (!secure && !is_loopback_host(host)) return std::nullopt;
  return std::string(base.substr(0, base.size() - tail.size())) + std::string(path);
}

// Makes at most two attempts, pausing retry_wait between them, so it can block for about twice the
// timeout plus that pause. Returns whatever status the server gave, 4xx included; only a missing
// answer or a 5xx is retried and, after the second attempt, becomes an error.
PostResult post_clan_json(const std::string& url, std::string_view code, std::string_view body,
                          std::chrono::milliseconds retry_wait, std::chrono::seconds timeout) {
  krev_data_mgr::http::HttpOptions options;
  options.user_agent = std::string(CLAN_USER_AGENT);
  options.timeout = timeout;
  options.max_redirects = 0;  // a 3xx is an answer like any other
  options.max_body = 64 * 1024;
  // Follows the URL's own scheme; group_server_endpoint() lets http through for loopback hosts
  // only.
  options.https_only = !url.starts_with("http://");
  // In the order the server reads them; an empty "Expect" keeps a large body from waiting for "100 Continue".
  options.headers = {"Content-Type: application/json", "User-Agent: " + std::string(CLAN_USER_AGENT),
                     "X-Code-Clan: " + std::string(code), "Expect:"};
  // Reason of the most recent failed attempt, so the final error describes the second one.
  Worded last;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(retry_wait);
    const auto answer = krev_data_mgr::http::http_post(url, "application/json", body, options);
    std::uint16_t status = 0;
    if (answer) {
      status = answer->status;
    } else if (answer.error().kind == krev_data_mgr::http::HttpError::Kind::TooLarge ||
               answer.error().after_head) {
      // Only the status is read: an answer whose body was too long or broke off still answered.
      status = answer.error().head_status;
    }
    // Zero means no status line was obtained. An answer that itself carries status 0 has no error
    // to word, hence the generic text.
    if (status == 0) {
      last = answer ? Worded::of("ui.network.network_error") : attempt_failure(answer.error());
      continue;
    }
    if (status >= 500 && status <= 599) {
      last = Worded::outside("HTTP " + std::to_string(status));
      continue;
    }
    // Repeating the same request would not change a refusal such as 401 or 413, so the caller gets
    // it at once.
    return status;
  }
  return std::unexpected(Worded::of("ui.clan.send_failed", {{"reason", std::move(last)}}));
}

std::string ClanUploadSkip::debug_text() const {
  switch (kind) {
    case Kind::PerspectiveNotInClan: return "PerspectiveNotInClan";
    case Kind::NoPerspective: return "NoPerspective";
    case Kind::Malformed: return std::string("Malformed(\"") + part + "\")";
  }
  return "Malformed";
}

bool ClanUploadSkip::operator==(const ClanUploadSkip& other) const {
  // part matters only for Malformed and is compared as text, so equal words at different addresses
  // are equal.
  return kind == other.kind && (kind != Kind::Malformed || std::string_view(part) == other.part);
}

// Takes the record by value and returns it rewritten, or the reason it must not be sent. The chat
// goes first, then the shape and the recording player's clan are checked, then outsiders are
// renamed in two passes. Any failure discards the partly changed copy.
std::expected<Json, ClanUploadSkip> prepare_clan_payload(Json value, std::int64_t arena_id) {
  using Kind = ClanUploadSkip::Kind;
  if (!value.is_object()) return std::unexpected(ClanUploadSkip{Kind::Malformed, "partie"});
  value.erase("game_chat");
  const auto metadata = value.find("metadata");
  if (metadata == value.end() || !metadata->is_object()) {
    return std::unexpected(ClanUploadSkip{Kind::Malformed, "metadata"});
  }
  (*metadata)["arena_id"] = std::to_string(arena_id);
  const auto vehicles = value.find("vehicles");
  if (vehicles == value.end() || !vehicles->is_array()) {
    return std::unexpected(ClanUploadSkip{Kind::Malformed, "vehicles"});
  }
  const auto is_perspective = [](const Json& vehicle) {
    if (!vehicle.is_object()) return false;
    const auto player = vehicle.find("player");
    if (player == vehicle.end() || !player->is_object()) return false;
    const auto flag = player->find("is_replay_perspective");
    return flag != player->end() && flag->is_boolean() && flag->get<bool>();
  };
  // The first vehicle flagged as the replay's perspective decides; its player must carry exactly
  // CLAN_TAG, in the same case, or nothing is sent.
  const auto perspective = std::find_if(vehicles->begin(), vehicles->end(), is_perspective);
  if (perspective == vehicles->end()) return std::unexpected(ClanUploadSkip{Kind::NoPerspective});
  {
    const Json& player = (*perspective)["player"];
    const auto clan = player.find("clan");
    if (clan == player.end() || !clan->is_string() || clan->get_ref<const std::string&>() != CLAN_TAG) {
      return std::unexpected(ClanUploadSkip{Kind::PerspectiveNotInClan});
    }
  }

  // Filled in the first pass over the vehicles and read in the second, because a vehicle's
  // interactions can refer to one that comes later in the list.
  std::unordered_map<std::string, std::string> pseudonyms;  // former "db_id" text -> pseudonym
  for (std::size_t i = 0; i < vehicles->size(); ++i) {
    Json& vehicle = (*vehicles)[i];
    if (!vehicle.is_object()) return std::unexpected(ClanUploadSkip{Kind::Malformed, "player"});
    const auto found = vehicle.find("player");
    if (found == vehicle.end() || !found->is_object()) {
      return std::unexpected(ClanUploadSkip{Kind::Malformed, "player"});
    }
    Json& player = *found;
    // Removed for everyone, clan members included. It comes before the lookup of "clan" because
    // erasing from an ordered object invalidates iterators into it.
    player.erase("realm");
    const auto clan = player.find("clan");
    // Clan members keep their name, "db_id" and clan; a missing or non-text clan counts as an
    // outsider.
    if (clan != player.end() && clan->is_string() && clan->get_ref<const std::string&>() == CLAN_TAG) continue;
    std::uint64_t team = 0;
    if (const auto team_id = player.find("team_id"); team_id != player.end() && team_id->is_number_integer()) {
      // A negative, fractional or missing team leaves 0, so the pseudonym can always be built.
      if (team_id->is_number_unsigned() || team_id->get<std::int64_t>() >= 0) team = team_id->get<std::uint64_t>();
    }
    // The vehicle's index makes it unique: index 3 on team 1 becomes "anon-1-3".
    std::string pseudonym = "anon-" + std::to_string(team) + "-" + std::to_string(i);
    if (const auto db_id = player.find("db_id"); db_id != player.end() && !db_id->is_null()) {
      // Interaction keys are text, so a numeric id 1234 is stored as "1234" and a string id
      // without its quotes. This has to happen before "db_id" is set to null below.
      pseudonyms[db_id->is_string() ? db_id->get<std::string>() : db_id->dump()] = pseudonym;
    }
    player["name"] = std::move(pseudonym);
    player["db_id"] = nullptr;
    player.erase("clan");
  }
  if (!pseudonyms.empty()) {
    for (Json& vehicle : *vehicles) {
      Json* interactions = damage_interactions(vehicle);
      if (interactions == nullptr) continue;
      // The keys are unique before and after, so the entries go straight into the new object in their order.
      auto& entries = interactions->get_ref<Json::object_t&>();
      Json::object_t renamed;
      renamed.reserve(entries.size());
      for (auto& [key, entry] : entries) {
        // A key without a pseudonym stays as it is, as for clan members.
        const auto pseudonym = pseudonyms.find(key);
        renamed.Container::emplace_back(pseudonym == pseudonyms.end() ? key : pseudonym->second, std::move(entry));
      }
      entries = std::move(renamed);
    }
  }
  return value;
}

Json build_clan_envelope(Json summary) {
  Json document = Json::object();
  document["format"] = 1;
  document["outil"] = CLAN_USER_AGENT;
  document["partie"] = std::move(summary);
  return document;
}

// Any 2xx counts as saved. Redirects are not followed when posting, so a 3xx lands in the default
// case with its number.
std::pair<bool, Worded> clan_upload_response_message(std::uint16_t status) {
  if (status >= 200 && status <= 299) return {true, Worded::of("ui.clan.battle_saved")};
  switch (status) {
    case 400: return {false, Worded::of("ui.clan.battle_refused")};
    case 401: return {false, Worded::of("ui.clan.code_unknown")};
    case 403: return {false, Worded::of("ui.clan.code_of_another_player")};
    case 413: return {false, Worded::of("ui.clan.too_large_for_server")};
    case 429: return {false, Worded::of("ui.clan.battle_rate_limited")};
    default: return {false, Worded::of("ui.clan.server_error", {{"status", std::to_string(status)}})};
  }
}

// Owns the job and runs every step in order, ending at the first failure. Failures from
// serialization onwards reach the shared status, while a battle skipped during preparation is only
// logged and leaves the previous status visible.
void clan_upload_thread(ClanUploadJob job) {
  auto prepared = prepare_clan_payload(std::move(job.export_value), job.arena_id);
  if (!prepared) {
    if (prepared.error().kind == ClanUploadSkip::Kind::PerspectiveNotInClan) {
      // Logged at debug level because a battle recorded by a player outside the clan is an
      // ordinary case, unlike the malformed ones below.
      logger()->debug("envoi clan : perspective hors Q_R_V, partie {} non envoyee", job.arena_id);
    } else {
      logger()->warn("envoi clan : partie {} non envoyee : {}", job.arena_id, prepared.error().debug_text());
    }
    return;
  }
  std::string body;
  try {
    // dump() throws when a string is not valid UTF-8; the catch turns that into a status message.
    body = build_clan_envelope(std::move(*prepared)).dump();
  } catch (const nlohmann::json::exception& error) {
    set_clan_upload_status(false, Worded::of("ui.clan.preparation_failed", {{"reason", error.what()}}));
    return;
  }
  // Measured on the finished body, envelope included. The size shown is in whole KiB, rounded
  // down: 2000 bytes read as 1.
  if (body.size() > MAX_CLAN_BODY) {
    set_clan_upload_status(false, Worded::of("ui.clan.too_large", {{"size", std::to_string(body.size() / 1024)}}));
    return;
  }
  const auto posted = post_clan_json(job.url, job.code, body, job.retry_wait);
  if (!posted) {
    logger()->warn("envoi clan : partie {} : {}", job.arena_id, posted.error().shown());
    set_clan_upload_status(false, posted.error());
    return;
  }
  auto [ok, text] = clan_upload_response_message(*posted);
  if (ok) {
    logger()->info("envoi clan : partie {} {}", job.arena_id, text.shown());
  } else {
    logger()->warn("envoi clan : partie {} : {}", job.arena_id, text.shown());
  }
  set_clan_upload_status(ok, std::move(text));
}

// Returns true only once a job has been handed to the thread; the result of the sending itself
// comes later through clan_upload_status().
bool start_clan_upload(const ParsedBattle& battle, const UploadSettings& settings,
                       std::chrono::system_clock::time_point now, std::chrono::milliseconds retry_wait) {
  if (!settings.enabled) return false;
  std::string code = trim_clan_code(settings.code);
  if (code.empty() || !battle.has_reports) return false;
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - battle.battle_time);
  // 172800 seconds are 48 hours: a battle exactly that old still goes, and one dated in the future
  // has a negative age and passes.
  if (age.count() > 172800) {
    logger()->debug("envoi clan : partie {} trop ancienne, ignoree", battle.arena_id);
    return false;
  }
  {
    auto& started = started_clan_uploads();
    std::lock_guard lock(started.mutex);
    // Claiming and testing are one step under the lock, so two callers with the same battle cannot
    // both go on. The refusals above come before the claim and leave the battle free to be offered
    // again.
    if (!started.ids.insert(battle.arena_id).second) return false;
  }
  if (!is_valid_clan_code(code)) {
    set_clan_upload_status(false, Worded::of("ui.clan.code_invalid"));
    return false;
  }
  // Without a usable server address there is nowhere to send; the settings tab says so.
  auto url = group_server_endpoint(settings.server, "/api/envoi");
  if (!url) return false;
  // Starts as an error so that a battle without an export function ends in the same branch as a
  // failed export.
  std::expected<Json, std::string> value = std::unexpected(std::string("no export record"));
  // Runs on the caller's thread, so the job holds its own data and the new thread never refers to
  // battle.
  if (battle.export_value) value = battle.export_value();
  if (!value) {
    logger()->error("envoi clan : serialisation impossible : {}", value.error());
    return false;
  }
  ClanUploadJob job{std::move(code), std::move(*value), battle.arena_id, std::move(*url), retry_wait};
  (void)util::threads::spawn_named_thread("clan-upload", [job = std::move(job)]() mutable {
    // The lambda is mutable because the captured job is moved out of it, which allows only a
    // single run.
    clan_upload_thread(std::move(job));
  });
  return true;
}

}  // namespace quillhaven::integrations::clan_upload
