#include <algorithm>
#include <charconv>
#include <cmath>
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

// Removes a member as the group server's documents are laid out: the object's last member takes the removed
// member's place, the others keep theirs.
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

// The compact text of a document, byte for byte what nlohmann's dump() writes (its number forms, escapes and
// refusal of text that is not UTF-8), appended straight to one string: a trajectory document is mostly small
// arrays of numbers, where dump() spends its time in per-character calls through its output adapter.
class CompactWriter {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}

  void write(const json& value) {
    switch (value.type()) {
      case json::value_t::object: {
        const auto& members = value.get_ref<const json::object_t&>();
        out_ += '{';
        bool first = true;
        for (const auto& [key, member] : members) {
          if (!first) out_ += ',';
          first = false;
          text(key);
          out_ += ':';
          write(member);
        }
        out_ += '}';
        return;
      }
      case json::value_t::array: {
        out_ += '[';
        bool first = true;
        for (const auto& element : value.get_ref<const json::array_t&>()) {
          if (!first) out_ += ',';
          first = false;
          write(element);
        }
        out_ += ']';
        return;
      }
      case json::value_t::string: text(value.get_ref<const std::string&>()); return;
      case json::value_t::boolean: out_ += value.get<bool>() ? "true" : "false"; return;
      case json::value_t::number_integer: integer(value.get<std::int64_t>()); return;
      case json::value_t::number_unsigned: integer(value.get<std::uint64_t>()); return;
      case json::value_t::number_float: number(value.get<double>()); return;
      case json::value_t::null: out_ += "null"; return;
      case json::value_t::binary:
      case json::value_t::discarded: out_ += value.dump(); return;
    }
  }

 private:
  template <class Integer>
  void integer(Integer value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out_.append(buffer, static_cast<std::size_t>(end - buffer));
  }

  // dump()'s own digits and layout, with a short cut for the numbers these documents are made of: a value that
  // is exactly a decimal of at most 4 places (below 1e9, where doubles are far denser than 1e-4) is written as
  // that decimal, which is then its shortest form.
  void number(double value) {
    if (!std::isfinite(value)) {
      out_ += "null";
      return;
    }
    char buffer[64];
    char* p = buffer;
    if (std::signbit(value) && value != 0) {
      *p++ = '-';
      if (write_decimal(-value, p)) {
        out_.append(buffer, static_cast<std::size_t>(p - buffer));
        return;
      }
    } else if (value != 0 && write_decimal(value, p)) {
      out_.append(buffer, static_cast<std::size_t>(p - buffer));
      return;
    }
    const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, static_cast<std::size_t>(end - buffer));
  }

  static bool write_decimal(double value, char*& p) {
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    static constexpr std::uint64_t kIntegerScale[] = {1, 10, 100, 1000, 10000};
    if (!(value >= 1e-4 && value < 1e9)) return false;
    for (int places = 0; places <= 4; ++places) {
      const double scaled = std::nearbyint(value * kScale[places]);
      if (scaled / kScale[places] != value) continue;
      const auto digits = static_cast<std::uint64_t>(scaled);
      p = std::to_chars(p, p + 24, digits / kIntegerScale[places]).ptr;
      *p++ = '.';
      if (places == 0) {
        *p++ = '0';
        return true;
      }
      std::uint64_t fraction = digits % kIntegerScale[places];
      char* first = p;
      for (int i = places - 1; i >= 0; --i) {
        first[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
      }
      p += places;
      while (p[-1] == '0') --p;  // the last place is not 0: fewer places would have matched
      return true;
    }
    return false;
  }

  void text(const std::string& value) {
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    });
    if (plain) {
      out_ += '"';
      out_ += value;
      out_ += '"';
    } else {
      // Escapes and the UTF-8 check as dump() makes them; rare in these documents.
      out_ += json(value).dump();
    }
  }

  std::string& out_;
};

}  // namespace

void strip_chat_keys(json& value) {
  if (value.is_object()) {
    auto& members = value.get_ref<json::object_t&>();
    if (members.find("chat") != members.end()) swap_remove(value, "chat");
    if (members.find("game_chat") != members.end()) swap_remove(value, "game_chat");
    for (auto& member : members) {
      if (member.second.is_structured()) strip_chat_keys(member.second);
    }
  } else if (value.is_array()) {
    // Trajectories are long arrays of short arrays of numbers: only containers are visited.
    for (auto& element : value.get_ref<json::array_t&>()) {
      if (element.is_structured()) strip_chat_keys(element);
    }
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

quillhaven_i18n::Worded TrajectoiresBodyError::status_text() const {
  using quillhaven_i18n::Worded;
  if (const auto* declined = std::get_if<Declined>(&value)) return Worded::outside(declined->reason.debug_string());
  if (const auto* failed = std::get_if<EncodeFailed>(&value)) {
    return Worded::of("ui.clan.preparation_failed", {{"reason", failed->error}});
  }
  return Worded::of("ui.clan.too_large", {{"size", std::to_string(std::get<TooLarge>(value).bytes / 1024)}});
}

std::expected<std::string, TrajectoiresBodyError> encode_trajectoires_request(const json& envelope) {
  std::string body;
  try {
    CompactWriter(body).write(envelope);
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
