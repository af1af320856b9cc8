// The side panels: the recording player's own statistics (ship card, damage, ribbons, event log) and the
// two team rosters.

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <tuple>

#include "dovuzeruro/game_params/text_keys.hpp"
#include "krev_minimap_renderer/renderer/frame_utils.hpp"
#include "renderer/frame_context.hpp"
#include "renderer/world_access.hpp"

namespace krev_minimap_renderer::detail {

namespace {

using dovuzeruro::rpc::ConsumableType;
using dovuzeruro::rpc::DamageStatCategory;

// The left edge and width are shared by every panel of the statistics column. Heights of the
// variable parts are counted with kLineHeight and kRibbonRowHeight in stats_panel, so changing
// either one moves the ribbons and the event log below.
constexpr std::int32_t kPanelX = 768;
constexpr std::int32_t kPanelWidth = 280;
constexpr std::int32_t kCardY = 4;
constexpr std::int32_t kDamagePanelY = 84;
constexpr std::int32_t kLineHeight = 18;  // one damage line
constexpr std::int32_t kRibbonRowHeight = 24;

float clamp01(float v) {
  if (!(v >= 0)) return 0;  // NaN too
  return v > 1 ? 1 : v;
}

// The repairable part of a ship's lost health.
float regenerable_of(float health, float max_health, float regen_pool) {
  // A ship at 30000 of 50000 with a pool of 15000 gives 15000; with a pool of 25000 it gives
  // 20000, because repair cannot go past the maximum. A negative pool, or health above the
  // maximum, gives 0.
  return std::min(std::max(regen_pool, 0.0F), std::max(max_health - health, 0.0F));
}

// What the repair party can still restore now, never more than the repairable part.
float heal_reach_of(float regenerable, std::optional<float> estimate) {
  // Without an estimate the whole repairable part counts as within reach.
  if (!estimate) return regenerable;
  const float reach = std::min(regenerable, *estimate);
  // A NaN estimate is treated like a missing one, so the bar falls back to the full repairable
  // part.
  return std::isnan(reach) || std::isnan(*estimate) ? regenerable : reach;
}

// Folds the many weapon codes into a few short labels. damage_panel uses the label as its map key,
// so codes that share a label end up on one line. A weapon the rpc library does not know, or a
// known one without a case here, becomes OTHER.
std::string_view damage_label(const dovuzeruro::rpc::DamageStatWeapon& weapon) {
  const auto kind = weapon.known();
  if (!kind) return "OTHER";
  switch (static_cast<int>(*kind)) {
    case 1:
    case 5: return "AP";
    case 2:
    case 6: return "HE";
    case 3:
    case 4:
    case 33: return "SEC";
    case 32: return "SAP";
    case 7:
    case 35:
    case 36:
    case 40:
    case 59:
    case 60:
    case 82: return "TORP";
    case 10:
    case 11:
    case 42:
    case 43:
    case 51:
    case 52:
    case 56:
    case 57:
    case 62:
    case 63:
    case 67:
    case 68:
    case 71:
    case 72:
    case 76:
    case 77: return "BOMB";
    case 28:
    case 41:
    case 54:
    case 55:
    case 65:
    case 66:
    case 74:
    case 75: return "ROCKET";
    case 27:
    case 58:
    case 69:
    case 78: return "DC";
    case 17: return "FIRE";
    case 18: return "RAM";
    case 20: return "FLOOD";
    case 83: return "MISSILE";
    default: return "OTHER";
  }
}

// Collects the card from the name tables and the ship's live vehicle state. Without a self entity
// only the silhouette and the geometry are filled in; without a vehicle state, or with a maximum
// of 0, the health fields keep their defaults.
DrawCommand::ShipCard ship_card(const Frame& f, const ActivationTable& activations, const InventoryTable& inventories) {
  DrawCommand::ShipCard card;
  if (f.r.self_entity) {
    const EntityId id = *f.r.self_entity;
    card.player_name = lookup(f.r.player_names, id);
    card.ship_name = lookup(f.r.ship_names, id);
    card.clan_tag = lookup(f.r.clan_tags, id);
    if (auto colour = f.r.clan_colors.find(id); colour != f.r.clan_colors.end()) card.clan_colour = colour->second;
    // The test for a positive maximum also protects the division that makes health_ratio.
    if (const auto* props = f.world.vehicle(id); props != nullptr && props->max_health > 0) {
      // The game may leave a sunk ship's last health standing: its death is what says it sank.
      const float health = f.sunk_by_now(id) ? 0.0F : props->health;
      // Uses the corrected health from above, not props->health, so that all figures on the card
      // agree once the ship has sunk.
      const float regenerable = regenerable_of(health, props->max_health, props->regen_pool);
      const auto estimate = estimate_repair_heal(activations, inventories, id, f.clock, props->max_health);
      card.builder_value = lookup(f.r.ship_param_ids, id).transform([](auto p) { return p.value(); });
      // Zero health is passed as the sunk flag, which keeps a repair that was running at the
      // moment of death from being shown as active.
      card.heal_state = repair_party_state(activations, inventories, id, f.clock, health <= 0);
      card.health_ratio = clamp01(health / props->max_health);
      card.health = health;
      card.max_health = props->max_health;
      card.regenerable = regenerable;
      card.heal_reach = heal_reach_of(regenerable, estimate);
    }
  }
  card.silhouette = f.r.self_silhouette;
  card.x = kPanelX;
  card.y = kCardY;
  card.width = kPanelWidth;
  // The card ends where the damage panel begins: its health figures stand on its bottom line.
  card.height = kDamagePanelY - kCardY;
  return card;
}

// Sorts the player's damage statistics into three maps by category, merges weapons with the same
// label, and turns each map into lines ordered by amount. Position and width are fixed here; the
// height follows from the number of lines, which stats_panel counts.
DrawCommand::DamagePanel damage_panel(const Frame& f) {
  // Summed in key order, so that merged lines add up the same way in every frame.
  std::vector<std::pair<const bw::DamageStatKey*, double>> entries;
  // The entries hold the addresses of the keys, not copies, so they are valid only while the
  // world's statistics stay unchanged.
  for (const auto& [key, entry] : f.world.player_statistics().damage_stats) entries.emplace_back(&key, entry.amount);
  std::ranges::sort(entries, [](const auto& a, const auto& b) {
    return std::tie(a.first->weapon, a.first->category) < std::tie(b.first->weapon, b.first->category);
  });
  std::map<std::string, double> damage, spotting, potential;
  for (const auto& [key, amount] : entries) {
    const auto category = key->category.known();
    // A category without a known value belongs to none of the three lists and is left out.
    if (!category) continue;
    std::map<std::string, double>* into = nullptr;
    switch (*category) {
      case DamageStatCategory::ENEMY: into = &damage; break;
      case DamageStatCategory::SPOT: into = &spotting; break;
      case DamageStatCategory::AGRO: into = &potential; break;
      // Damage to allies is not shown: the target stays null and the amount is dropped below.
      case DamageStatCategory::ALLY: break;
    }
    // Codes 1 and 5 are both AP, so amounts of 1000 and 500 give one AP line of 1500.
    if (into != nullptr) (*into)[std::string(damage_label(key->weapon))] += amount;
  }
  DrawCommand::DamagePanel panel;
  panel.damage = sort_damage_lines(damage);
  panel.spotting = sort_damage_lines(spotting);
  panel.potential = sort_damage_lines(potential);
  // Adding to -0.0 leaves any first amount exactly as it is, even another -0.0, which a start of
  // +0.0 would turn into +0.0. With no lines the total stays -0.0, which compares equal to 0.
  panel.spotting_total = -0.0;
  for (const auto& line : panel.spotting) panel.spotting_total += line.amount;
  panel.potential_total = -0.0;
  for (const auto& line : panel.potential) panel.potential_total += line.amount;
  panel.x = kPanelX;
  panel.y = kDamagePanelY;
  panel.width = kPanelWidth;
  return panel;
}

// Builds the entries in ribbon order, then puts them in panel order. The panel order is defined on
// game keys, so the keys are sorted separately by sort_ribbon_panel and each entry gets its place
// from the position of its key.
std::vector<RibbonCount> ribbon_counts(const Frame& f) {
  std::vector<std::pair<dovuzeruro::rpc::Ribbon, std::uint64_t>> tallies(
      f.world.player_statistics().ribbon_counts.begin(), f.world.player_statistics().ribbon_counts.end());
  // Gives a fixed starting order, whatever the order of the source container. The stable sort at
  // the end keeps it for ribbons of equal rank.
  std::ranges::sort(tallies, {}, [](const auto& t) { return t.first; });
  std::vector<RibbonCount> ribbons;
  std::vector<std::optional<std::string_view>> keys;
  std::vector<std::string> names;
  for (const auto& [ribbon, count] : tallies) {
    RibbonCount entry;
    const auto key = dovuzeruro::rpc::Ribbon::game_key(ribbon);
    // The game parameters supply the full title, the icon key and the sub-ribbon mark. Without
    // them the entry has only a short name, and its icon key stays empty.
    if (f.r.game_params) {
      auto label = gp::ribbon_label(ribbon, *f.r.game_params);
      entry.name = std::move(label.title);
      entry.icon_key = label.lower_name.value_or("");
      entry.sub_ribbon = label.is_sub_ribbon;
    } else {
      entry.name = std::string(gp::ribbon_short_label(ribbon));
    }
    entry.count = count;
    entry.kind = ribbon.code();
    ribbons.push_back(std::move(entry));
    // keys must stay parallel to ribbons, so an absent key is stored too; names receives only the
    // keys that exist.
    keys.push_back(key);
    if (key) names.emplace_back(*key);
  }
  sort_ribbon_panel(names);
  std::vector<std::size_t> order(ribbons.size());
  std::vector<std::size_t> rank(ribbons.size());
  for (std::size_t i = 0; i < ribbons.size(); ++i) {
    order[i] = i;
    // The rank is the key's index in the sorted names. With three names the ranks run from 0 to 2,
    // and a ribbon without a key gets 3, which puts it behind all the named ones.
    rank[i] = keys[i] ? static_cast<std::size_t>(std::ranges::find(names, *keys[i]) - names.begin()) : names.size();
  }
  // Sorts indices instead of entries, since rank is indexed by the original position. Ranks {2, 0,
  // 1} give the order {1, 2, 0}.
  std::ranges::stable_sort(order, {}, [&](std::size_t i) { return rank[i]; });
  std::vector<RibbonCount> sorted;
  sorted.reserve(ribbons.size());
  // order holds each index exactly once, so no entry is read after it has been moved from.
  for (std::size_t i : order) sorted.push_back(std::move(ribbons[i]));
  return sorted;
}

// Merges kills and chat messages into one list by clock. The parameter top is the combined height
// of the damage lines and ribbon rows above, so the log starts lower and gets shorter as those
// grow.
DrawCommand::EventFeed event_feed(const Frame& f, std::int64_t top) {
  std::vector<std::pair<float, FeedEntry>> entries;
  // Kills need the name table: with no names at all the feed is skipped, and a kill whose victim
  // has no entry in it is left out.
  if (f.r.options.show_kill_feed && !f.r.player_names.empty()) {
    for (const auto& kill : f.world.kills()) {
      if (f.r.player_names.contains(kill.victim)) entries.emplace_back(kill.clock, kill_feed_entry(f, kill));
    }
  }
  if (f.r.options.show_chat) {
    for (const auto& message : f.world.chat_messages()) {
      // Messages later than the frame's clock are held back, which matters when an earlier moment
      // is drawn than the world has reached.
      if (message.clock <= f.clock) entries.emplace_back(message.clock, chat_line(f, message, 1.0F));
    }
  }
  // A total order, so that a clock that is not a number cannot break the sort.
  std::ranges::stable_sort(entries,
                           [](const auto& a, const auto& b) { return std::strong_order(a.first, b.first) < 0; });
  DrawCommand::EventFeed feed;
  feed.entries.reserve(entries.size());
  for (auto& entry : entries) feed.entries.push_back(std::move(entry.second));
  feed.x = kPanelX;
  // The position and the height add up to 800, so the lower edge stays put: a top of 90 gives y
  // 252 and height 548. Once top passes 638 the height stays at 0 instead of going negative.
  feed.y = static_cast<std::int32_t>(std::clamp<std::int64_t>(162 + top, INT32_MIN, INT32_MAX));
  feed.width = kPanelWidth;
  feed.height = static_cast<std::int32_t>(std::clamp<std::int64_t>(638 - top, 0, INT32_MAX));
  return feed;
}

}  // namespace

// Emits the background first and then the panels from top to bottom. The order of the steps
// matters: the ribbon position needs the number of damage lines, and the event log needs both the
// damage lines and the ribbon rows.
void stats_panel(Frame& f) {
  const auto activations = f.world.consumable_activations();
  const auto inventories = f.world.consumable_inventories();
  f.out.emplace_back(DrawCommand::SidePanelBackground{kPanelX, kPanelWidth});
  f.out.emplace_back(ship_card(f, activations, inventories));
  auto damage = damage_panel(f);
  // Counted before the panel is moved into the output, because the move empties its lists. The
  // ribbon count below is taken early for the same reason.
  const auto rows = static_cast<std::int64_t>(damage.damage.size() + damage.spotting.size() + damage.potential.size());
  f.out.emplace_back(std::move(damage));
  auto ribbons = ribbon_counts(f);
  const auto n = static_cast<std::int64_t>(ribbons.size());
  const auto ribbon_y = std::clamp<std::int64_t>(154 + kLineHeight * rows, INT32_MIN, INT32_MAX);
  f.out.emplace_back(
      DrawCommand::RibbonPanel{std::move(ribbons), kPanelX, static_cast<std::int32_t>(ribbon_y), kPanelWidth});
  // Three ribbons fit in a row, and adding 2 before the division rounds up: 7 ribbons take 3 rows,
  // or 72. With 3 damage lines, or 54, top is 126 and the event log begins at 288.
  const std::int64_t top = kLineHeight * rows + (n + 2) / 3 * kRibbonRowHeight;
  f.out.emplace_back(event_feed(f, top));
}

namespace {

// A consumable slot's state under the repair party's rule: the last use of that consumable decides.
std::uint8_t slot_state(const std::vector<bw::ConsumableActivationRecord>* uses, const bw::ConsumableSlot& slot,
                        float clock, bool sunk) {
  // The last matching record in list order wins, without comparing start times. This relies on the
  // records being stored in the order of use.
  const bw::ConsumableActivationRecord* last = nullptr;
  if (uses != nullptr) {
    for (const auto& use : *uses) {
      if (use.consumable == slot.kind) last = &use;
    }
  }
  // A slot without a maximum has unlimited charges. The result 1 means ready and 0 means not
  // usable, either because it is reloading or because its charges are spent.
  const std::uint8_t ready = !slot.max_charges || slot.used < *slot.max_charges ? 1 : 0;
  if (last == nullptr) return ready;
  const float end = last->start + last->duration;
  // A use that starts at 100, lasts 20 and reloads for 60 gives 2 until 120 and 0 from there until
  // 180. From 180 on, the remaining charges decide.
  if (clock >= end) return clock < end + slot.reload_time ? 0 : ready;
  return sunk ? ready : 2;
}

// Makes one entry per inventory slot, in slot order. A ship without an inventory gets an empty
// list; a ship without recorded uses still gets its slots, none of them active.
std::vector<RosterConsumable> roster_consumables(const Frame& f, const std::vector<bw::ConsumableSlot>* slots,
                                                 const std::vector<bw::ConsumableActivationRecord>* uses, bool dead) {
  std::vector<RosterConsumable> out;
  if (slots == nullptr) return out;
  for (const auto& slot : *slots) {
    RosterConsumable c;
    c.icon_key = slot.ability_name;
    std::optional<std::string> title;
    if (f.r.game_params) {
      title = gp::lookup_consumable_title(slot.ability_name, *f.r.game_params);
      c.description = gp::lookup_consumable_description(slot.ability_name, *f.r.game_params);
    }
    // Without game parameters, or without a title in them, the raw ability name is shown.
    c.title = title.value_or(slot.ability_name);
    c.charges = slot.max_charges;
    if (!dead && uses != nullptr) {
      // Consumables known only by name match only the same name.
      for (const auto& use : *uses) {
        const float remaining = use.start + use.duration - f.clock;
        // The first use of this consumable that is still running sets the countdown. A use whose
        // remaining time is exactly 0 has ended, which agrees with slot_state.
        if (use.consumable == slot.kind && remaining > 0) {
          c.active = true;
          c.active_seconds = remaining;
          break;
        }
      }
    }
    c.used = slot.used;
    c.work_time = slot.work_time;
    c.reload_time = slot.reload_time;
    c.text_style = slot_state(uses, slot, f.clock, dead);
    out.push_back(std::move(c));
  }
  return out;
}

// Returns a pointer into the map, or null when the id is absent. It must not be used after the map
// is gone or the entry has been erased.
template <class Map>
const typename Map::mapped_type* find_in(const Map& map, EntityId id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// Builds one row per player from the live world, falling back to cached and announced data for
// ships that are not in it. Rows are split by the player's relation, sorted within each team and
// emitted as up to two rosters.
void team_rosters(Frame& f) {
  const auto activations = f.world.consumable_activations();
  const auto inventories = f.world.consumable_inventories();
  std::vector<RosterRow> own;
  std::vector<RosterRow> enemy;
  // The world's players, and those of the whole battle that it does not know yet.
  auto players = sorted_players(f.world);
  // Only the players that came from the world are searched for duplicates, not the ones appended
  // in this loop.
  const std::size_t known = players.size();
  for (const auto& entry : f.r.battle_players) {
    if (!entry.second) continue;
    // Both iterators are taken again in each round, because push_back may move the vector's
    // storage.
    const auto first = players.begin(), last = players.begin() + static_cast<std::ptrdiff_t>(known);
    if (std::ranges::find(first, last, entry.first, &decltype(players)::value_type::first) == last) {
      players.push_back(entry);
    }
  }
  // The appended players break the id order, so it is restored here. It also settles the order of
  // rows that compare equal in the final stable sorts.
  std::ranges::sort(players, {}, [](const auto& p) { return p.first; });
  for (const auto& [id, player] : players) {
    RosterRow row;
    const std::uint32_t relation = player->relation();
    const auto* props = f.world.vehicle(id);
    // Either sign is enough: a recorded death, or a live state with no health left. A state whose
    // maximum is 0 carries no usable health and does not count as dead.
    row.dead = f.world.ship_deaths().contains(id) || (props != nullptr && props->max_health > 0 && props->health <= 0);

    float regenerable = 0;
    if (props != nullptr && props->max_health > 0) {
      row.health = props->health;
      row.max_health = props->max_health;
      regenerable = regenerable_of(props->health, props->max_health, props->regen_pool);
    } else if (const auto* cached = find_in(f.r.cached_ships, id); cached != nullptr && cached->max_health > 0) {
      // A ship without a live state but with a remembered maximum is shown at full health, so its
      // repairable part stays 0.
      row.health = row.max_health = cached->max_health;
    } else if (const std::int64_t announced = player->initial_state().max_health; announced > 0) {
      // A ship not met yet: as the player list announced it.
      row.health = row.max_health = static_cast<float>(announced);
    }
    row.regenerable = regenerable;
    row.heal_state = repair_party_state(activations, inventories, id, f.clock, row.dead);
    row.heal_reach =
        heal_reach_of(regenerable, estimate_repair_heal(activations, inventories, id, f.clock, row.max_health));
    row.highlighted = props != nullptr && props->highlight && *props->highlight != 0;
    // A dead ship's row gets 0 here whatever the player's connection is.
    row.connection = row.dead ? 0 : player_status_at(f.world, id, f.clock);
    for (const auto& kill : f.world.kills()) {
      // Kills are recounted up to the frame's clock, so the number is also right when an earlier
      // moment is drawn. The count stops at its largest value instead of wrapping to 0.
      if (kill.killer == id && kill.clock <= f.clock && row.frags < UINT32_MAX) ++row.frags;
    }
    // Until the dealer's first hit the damage stays marked as unknown, which is different from a
    // known 0.
    if (const auto* hits = find_in(f.r.damage_history, id);
        hits != nullptr && !hits->empty() && hits->front().clock <= f.clock) {
      double sum = 0;
      float last = hits->front().clock;
      for (const DamageEvent& hit : *hits) {
        // Stopping at the first later hit needs the list in clock order, as damage_history_of
        // leaves it. With hits at 10, 20 and 30 and a clock of 25, the first two are summed and
        // the last damage was 5 seconds ago.
        if (!(hit.clock <= f.clock)) break;
        sum += hit.amount;
        last = hit.clock;
      }
      row.damage = static_cast<float>(sum);
      row.damage_known = 1;
      row.seconds_since_damage = std::max(f.clock - last, 0.0F);
    }

    row.player_name = player_display_name(*player, f.r.game_params.get());
    const auto& ship = player->vehicle();
    const gp::Param* param = ship ? f.param(ship->id().value()) : nullptr;
    if (ship) row.ship_id = ship->id();
    // The name comes from the first source that has one: the renderer's table, the translated
    // parameter name, the raw parameter name, and last the name in the player's own ship data.
    if (auto name = lookup(f.r.ship_names, id)) {
      row.ship_name = std::move(*name);
    } else if (auto translated = param != nullptr ? f.r.game_params->localized_param_name(*param) : std::nullopt) {
      row.ship_name = std::move(*translated);
    } else if (param != nullptr) {
      row.ship_name = param->name;
    } else if (ship) {
      row.ship_name = std::string(ship->name());
    }
    row.consumables = roster_consumables(f, find_in(inventories, id), find_in(activations, id), row.dead);
    // A player of no clan shows no brackets.
    if (std::string tag = lookup(f.r.clan_tags, id).value_or(player->initial_state().clan); !tag.empty()) {
      row.clan_tag = std::move(tag);
    }
    if (ship) {
      if (const auto species = gp::species_from_name(ship->species())) {
        row.ship_icon = std::string(gp::species_name(*species));
        row.species = static_cast<std::uint8_t>(*species);
      }
    }
    row.player_value = player->identity();
    // The table can hold an entry with no colour in it, so both the entry and its content are
    // tested before the player's own value is used.
    if (auto colour = lookup(f.r.clan_colors, id); colour && *colour) {
      row.clan_colour = *colour;
    } else if (const std::uint32_t c = player->clan_color(); c != 0) {
      // The colour is packed with red in the high byte: 0xFF8000 becomes 255, 128, 0. A value of 0
      // means no colour and leaves the default.
      row.clan_colour = Rgb{static_cast<std::uint8_t>((c >> 16) & 255U), static_cast<std::uint8_t>((c >> 8) & 255U),
                            static_cast<std::uint8_t>(c & 255U)};
    }
    row.entity_id = id.value();
    // Set before the row is moved into its list. Relation 0 is the recording player, who shares
    // the own team's list with relation 1; larger values go to the enemy list.
    row.own_ship = relation == 0;
    (relation <= 1 ? own : enemy).push_back(std::move(row));
  }

  // Afloat first; ships of no known class lead, then by class, type and name.
  const auto order = [](const RosterRow& row) {
    // 255 marks an unknown species and is mapped to -1 so that it sorts before the real ones
    // instead of after them.
    const int species = row.species == 255 ? -1 : row.species;
    // false sorts before true, which puts the living ships on top. The name is only viewed, as the
    // key lives no longer than one comparison.
    return std::tuple(row.dead, species, row.ship_id.value(), std::string_view(row.player_name));
  };
  std::ranges::stable_sort(own, {}, order);
  std::ranges::stable_sort(enemy, {}, order);
  // A team without rows emits nothing. The right roster starts at 1048, which is where the
  // statistics column ends: 768 + 280.
  if (!own.empty()) f.out.emplace_back(DrawCommand::TeamRoster{std::move(own), 0, 32, 280, 768, false});
  if (!enemy.empty()) f.out.emplace_back(DrawCommand::TeamRoster{std::move(enemy), 1048, 32, 280, 768, true});
}

}  // namespace krev_minimap_renderer::detail
