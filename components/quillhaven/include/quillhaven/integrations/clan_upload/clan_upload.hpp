#pragma once
// The clan upload of a finished battle and the one poster of JSON documents to the group server.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillhaven_i18n/worded.hpp"

namespace quillhaven::integrations::clan_upload {

using Json = nlohmann::ordered_json;
using quillhaven_i18n::Worded;

inline constexpr std::string_view CLAN_TAG = "Q_R_V";
inline constexpr std::string_view CLAN_USER_AGENT = "quillhaven-qrv/1.0.6";
inline constexpr std::size_t MAX_CLAN_BODY = 1'000'000;
inline constexpr std::chrono::milliseconds RETRY_WAIT{30'000};

// The outcome of the latest send of one kind; `at` is the system clock's time when it was stored. The message
// stays on screen across frames, so it is kept worded in the language shown at each draw.
struct SendStatus {
  Worded message;
  std::chrono::system_clock::time_point at;
  bool ok = false;
};
using ClanUploadStatus = SendStatus;  // the clan upload's record of it

std::optional<SendStatus> clan_upload_status();
void set_clan_upload_status(bool ok, Worded message);

// The code without white space (Unicode) at both ends.
std::string trim_clan_code(std::string_view code);
// Exactly 32 ASCII letters or digits (the code as it is, not trimmed).
bool is_valid_clan_code(std::string_view trimmed);

// The address of `path` on the group server whose base is `base` ("https://host[:port]"): https only, plain
// http only for a loopback host. None for an empty or refused base.
std::optional<std::string> group_server_endpoint(std::string_view base, std::string_view path);

// The server's status (any outside 500-599) or the failure's words. The code goes only into the
// "X-Code-Clan" header and never into a text. Two attempts; the second, after `retry_wait`, only when the
// first had no answer or a 5xx one.
using PostResult = std::expected<std::uint16_t, Worded>;
PostResult post_clan_json(const std::string& url, std::string_view code, std::string_view body,
                          std::chrono::milliseconds retry_wait, std::chrono::seconds timeout = std::chrono::seconds(20));

// Why a battle is not sent.
struct ClanUploadSkip {
  enum class Kind : std::uint8_t { PerspectiveNotInClan, NoPerspective, Malformed };
  Kind kind = Kind::Malformed;
  const char* part = "";  // Malformed: "partie", "metadata", "vehicles" or "player"
  // "PerspectiveNotInClan", "NoPerspective", "Malformed(\"player\")"
  [[nodiscard]] std::string debug_text() const;
  bool operator==(const ClanUploadSkip& other) const;
};

// The export record without the chat and with every player outside the clan anonymised.
std::expected<Json, ClanUploadSkip> prepare_clan_payload(Json export_value, std::int64_t arena_id);
// {"format":1,"outil":"quillhaven-qrv/1.0.6","partie":summary}
Json build_clan_envelope(Json summary);
std::pair<bool, Worded> clan_upload_response_message(std::uint16_t status);

struct ClanUploadJob {
  std::string code;  // trimmed; a credential
  Json export_value;
  std::int64_t arena_id = 0;
  std::string url;  // the server's "/api/envoi"
  std::chrono::milliseconds retry_wait = RETRY_WAIT;
};
void clan_upload_thread(ClanUploadJob job);

// What the start needs of a parsed battle.
struct ParsedBattle {
  bool has_reports = false;  // both the battle report and the display report
  std::int64_t arena_id = 0;
  std::chrono::system_clock::time_point battle_time;
  // The export record as a JSON value, or the reason it could not be had.
  std::function<std::expected<Json, std::string>()> export_value;
};
struct UploadSettings {
  bool enabled = false;
  std::string code;
  std::string server;  // the group server's base address; empty: none
};
// Starts a "clan-upload" thread for the battle when the settings and the battle allow it; each battle is tried
// at most once per run. Returns whether a thread was started.
bool start_clan_upload(const ParsedBattle& battle, const UploadSettings& settings,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                       std::chrono::milliseconds retry_wait = RETRY_WAIT);

}  // namespace quillhaven::integrations::clan_upload
