#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"

namespace quillhaven::integrations::clan_trajectories {

namespace {

using json = nlohmann::ordered_json;
using Skip = ClanTrajectorySendError;

// Removes a member the way the server's own tools do: the object's last member takes the removed member's place,
// the others keep theirs.
bool swap_remove(json& object, std::string_view key) {
  auto& members = object.get_ref<json::object_t&>();
  auto found = members.find(std::string(key));
  if (found == members.end()) return false;
  const auto last = std::prev(members.end());
  if (found != last) {
    std::string moved_key = last->first;
    json moved_value = std::move(last->second);
    // The members are pairs with a constant name: the slot is rebuilt in place rather than assigned.
    std::destroy_at(&*found);
    std::construct_at(&*found, std::move(moved_key), std::move(moved_value));
  }
  members.erase(last);
  return true;
}

// A member that holds an integer fitting a signed 64-bit value.
std::optional<std::int64_t> signed_member(const json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  return std::nullopt;
}

Skip malformed(std::string key) { return Skip{Skip::Malformed{std::move(key)}}; }

}  // namespace

void strip_chat_keys(json& value) {
  if (value.is_object()) {
    swap_remove(value, "chat");
    swap_remove(value, "game_chat");
    for (auto& [key, member] : value.items()) strip_chat_keys(member);
  } else if (value.is_array()) {
    for (auto& element : value) strip_chat_keys(element);
  }
}

std::expected<json, ClanTrajectorySendError> prepare_trajectoires_payload(json record, std::string_view player_name) {
  strip_chat_keys(record);
  if (!record.is_object()) return std::unexpected(malformed("navires"));
  const auto perspective = signed_member(record, "perspective_equipe");
  const auto ships = record.find("navires");
  if (ships == record.end() || !ships->is_array()) return std::unexpected(malformed("navires"));
  bool found = false;
  for (auto& ship : *ships) {
    if (!ship.is_object()) return std::unexpected(malformed("navire"));
    swap_remove(ship, "db_id");
    const auto clan = ship.find("clan_qrv");
    if (clan == ship.end() || !clan->is_boolean()) return std::unexpected(malformed("clan_qrv"));
    if (!clan->get<bool>()) {
      ship["joueur"] = nullptr;
      continue;
    }
    const auto name = ship.find("joueur");
    if (name == ship.end() || !name->is_string() || name->get_ref<const std::string&>() != player_name) continue;
    if (signed_member(ship, "equipe") == perspective) found = true;
  }
  if (!found) return std::unexpected(Skip{Skip::PerspectiveNotInClan{}});
  return record;
}

json build_trajectoires_request(json payload, bool historique) {
  json envelope = json::object();
  envelope["format"] = 1;
  envelope["outil"] = kClanToolName;
  envelope["historique"] = historique;
  envelope["partie"] = std::move(payload);
  return envelope;
}

std::string TrajectoiresBodyError::status_text() const {
  if (const auto* declined = std::get_if<Declined>(&value)) return declined->reason.debug_string();
  if (const auto* failed = std::get_if<EncodeFailed>(&value)) return "préparation impossible : " + failed->error;
  return "partie trop lourde (" + std::to_string(std::get<TooLarge>(value).bytes / 1024) + " Ko), non envoyée";
}

std::expected<std::string, TrajectoiresBodyError> encode_trajectoires_request(const json& envelope) {
  std::string body;
  try {
    body = envelope.dump();
  } catch (const json::exception& error) {
    return std::unexpected(TrajectoiresBodyError{TrajectoiresBodyError::EncodeFailed{error.what()}});
  }
  if (body.size() > kMaxTrajectoiresBodyBytes) {
    return std::unexpected(TrajectoiresBodyError{TrajectoiresBodyError::TooLarge{body.size()}});
  }
  return body;
}

std::expected<std::string, TrajectoiresBodyError> trajectoires_request_body(json record, std::string_view player_name,
                                                                            bool historique) {
  auto payload = prepare_trajectoires_payload(std::move(record), player_name);
  if (!payload) return std::unexpected(TrajectoiresBodyError{TrajectoiresBodyError::Declined{payload.error()}});
  return encode_trajectoires_request(build_trajectoires_request(std::move(*payload), historique));
}

}  // namespace quillhaven::integrations::clan_trajectories
