/*
 * Gives the clan trajectory functions inert bodies: extraction and payload preparation always
 * fail, queries answer no, and store changes are dropped. No file is read or written here. The
 * store functions have the same signatures as those in store.cpp, so one program can link only one
 * of the two sets.
 */
#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"

namespace quillhaven::integrations::clan_trajectories {

// Both text helpers hand back their input unchanged.
std::string format_battle_date(std::string_view date_time) { return std::string(date_time); }
std::string map_key(std::string_view map_name) { return std::string(map_name); }

// Always reports that no player was decoded, whatever the replay holds, so callers take their
// ordinary failure path.
std::expected<nlohmann::ordered_json, ClanTrajectoryExtractError> extract_clan_trajectoires(
    const replay::playback::GameDataHandles&, krev_replays::ReplayFile) {
  return std::unexpected(ClanTrajectoryExtractError{ClanTrajectoryExtractError::NoPlayerDecoded{}});
}

// Leaves the record as it is; no key is removed.
void strip_chat_keys(nlohmann::ordered_json&) {}
// Always refuses with the "not in clan" case, so a caller that respects the error has no payload
// to send on.
std::expected<nlohmann::ordered_json, ClanTrajectorySendError> prepare_trajectoires_payload(nlohmann::ordered_json,
                                                                                            std::string_view) {
  return std::unexpected(ClanTrajectorySendError{ClanTrajectorySendError::PerspectiveNotInClan{}});
}
// The payload comes back without an envelope, and the flag has no effect.
nlohmann::ordered_json build_trajectoires_request(nlohmann::ordered_json payload, bool) { return payload; }
std::string TrajectoiresBodyError::status_text() const { return {}; }
std::expected<std::string, TrajectoiresBodyError> encode_trajectoires_request(const nlohmann::ordered_json& envelope) {
  return envelope.dump();
}
// Dumps the record directly, without calling the preparation or envelope steps above.
std::expected<std::string, TrajectoiresBodyError> trajectoires_request_body(nlohmann::ordered_json record,
                                                                            std::string_view, bool) {
  return record.dump();
}

bool ClanTrajectoiresState::contains_party(std::string_view) const { return false; }
bool ClanTrajectoiresState::contains_file(std::string_view) const { return false; }
bool ClanTrajectoiresState::is_ignored(std::string_view) const { return false; }
bool ClanTrajectoiresState::build_not_found(std::uint32_t) const { return false; }
std::set<std::string> ClanTrajectoiresState::sent_file_names() const { return {}; }
ClanTrajectoiresState ClanTrajectoiresState::load(const std::filesystem::path&) { return {}; }
void ClanTrajectoiresState::save(const ClanTrajectoiresState&, const std::filesystem::path&) {}
// Success with an empty state, not an error, so a caller sees a store in which nothing was sent
// yet.
std::expected<ClanTrajectoiresState, StoreReadError> read_clan_trajectoires_state(const std::filesystem::path&) {
  return ClanTrajectoiresState{};
}
// Accepts any text, even malformed JSON, and ignores its content.
std::expected<ClanTrajectoiresState, std::string> parse_clan_trajectoires_state(std::string_view) {
  return ClanTrajectoiresState{};
}
std::string serialize_clan_trajectoires_state(const ClanTrajectoiresState&) { return {}; }
// No path is the same answer the real store gives when there is no application data folder.
std::optional<std::filesystem::path> clan_trajectoires_state_path() { return std::nullopt; }
// A real mutex even here, because the function returns a reference and callers may lock it.
std::mutex& clan_trajectoires_store_lock() {
  static std::mutex lock;
  return lock;
}
// The callback is never run; false tells the caller that nothing was written.
bool update_clan_trajectoires_state(const std::filesystem::path&, const std::function<void(ClanTrajectoiresState&)>&) {
  return false;
}
void mark_clan_party_sent(const std::filesystem::path&, std::string_view, std::string_view) {}
void mark_clan_replay_ignored(const std::filesystem::path&, std::string_view) {}
void set_clan_build_not_found(const std::filesystem::path&, std::uint32_t, bool) {}

}  // namespace quillhaven::integrations::clan_trajectories
