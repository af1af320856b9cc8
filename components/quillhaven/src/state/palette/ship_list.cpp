/*
 * Groups ships by nation and class, orders them by tier and name, and searches them by text with
 * accents and case removed. Keys are folded once while the list is built, and the search folds the
 * typed text with the same function, so the comparison is a plain substring test. The
 * transliterator behind the folding is shared by the whole process and guarded by a mutex.
 */
#include "quillhaven/state/palette/ship_list.hpp"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

namespace quillhaven::state::palette {

namespace {

// Building a transliterator parses its rules, which takes milliseconds, so one is kept; using it
// changes its state, hence the lock.
class AsciiFolder {
 public:
  // Reduces text to lower-case ASCII: "Kléber" becomes "kleber". Pure ASCII input skips ICU and
  // the lock, and goes straight to the lower-casing at the end.
  std::string fold(std::string_view text) {
    std::string out;
    bool plain = true;
    for (unsigned char c : text) plain = plain && c < 0x80;
    if (plain) {
      out.assign(text);
    } else {
      const icu::UnicodeString read =
          icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
      // Characters beyond the Basic Multilingual Plane (and U+FFFF) spell nothing.
      icu::UnicodeString wide;
      // UnicodeString is indexed in UTF-16 units, so moveIndex32 is needed to step over a
      // surrogate pair as one character.
      for (int32_t i = 0; i < read.length(); i = read.moveIndex32(i, 1)) {
        const UChar32 c = read.char32At(i);
        if (c <= 0xFFFE) wide.append(c);
      }
      std::lock_guard lock(mutex_);
      // If the transliterator could not be created, the text passes through unchanged and the
      // ASCII filter below simply drops the accented letters: "Kléber" then gives "klber".
      if (transliterator_) transliterator_->transliterate(wide);
      wide.toUTF8String(out);
    }
    std::string ascii;
    ascii.reserve(out.size());
    for (unsigned char c : out) {
      if (c >= 0x80) continue;  // what no rule could spell in ASCII is left out
      ascii.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return ascii;
  }

  static AsciiFolder& instance() {
    // A function-local static is built on first use, and the language guarantees that concurrent
    // first calls construct it once.
    static AsciiFolder folder;
    return folder;
  }

 private:
  AsciiFolder() {
    UErrorCode status = U_ZERO_ERROR;
    // The order of the two rules matters: other scripts are first spelled in Latin letters, then
    // those letters lose their accents.
    transliterator_.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) transliterator_.reset();
  }
  std::mutex mutex_;
  std::unique_ptr<icu::Transliterator> transliterator_;
};

}  // namespace

std::string ship_search_key(std::string_view text) { return AsciiFolder::instance().fold(text); }

ShipList build_ship_list(std::vector<ShipListSource> ships) {
  // std::map keeps nations and classes sorted, nations by string and classes by enum order, so the
  // result does not depend on the order of the input.
  std::map<std::string, std::map<ShipClass, std::vector<ShipEntry>>> grouped;
  for (auto& ship : ships) {
    // The key has to be made before the next statement moves display_name away.
    std::string key = ship_search_key(ship.display_name);
    grouped[std::move(ship.nation)][ship.ship_class].push_back(
        ShipEntry{std::move(ship.identifier), std::move(ship.display_name), std::move(key), ship.tier});
  }
  ShipList list;
  list.reserve(grouped.size());
  for (auto& [nation, classes] : grouped) {
    NationGroup group{nation, {}};
    for (auto& [ship_class, entries] : classes) {
      // Tier decides first, then the name: tier 5 "Beta" comes before tier 6 "Alpha". Ships equal
      // in both keep their input order.
      std::stable_sort(entries.begin(), entries.end(), [](const ShipEntry& a, const ShipEntry& b) {
        return std::tie(a.tier, a.display_name) < std::tie(b.tier, b.display_name);
      });
      group.classes.push_back(ShipClassGroup{ship_class, std::move(entries)});
    }
    list.push_back(std::move(group));
  }
  return list;
}

// Returns copies, so the results stay valid after the list is replaced. Testing the limit before
// each ship also makes a limit of 0 return nothing.
std::vector<ShipEntry> search_ship_list(const ShipList& list, std::string_view text, std::size_t limit) {
  const std::string needle = ship_search_key(text);
  std::vector<ShipEntry> found;
  for (const auto& nation : list) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        if (found.size() >= limit) return found;
        if (ship.search_key.find(needle) != std::string::npos) found.push_back(ship);
      }
    }
  }
  return found;
}

std::string_view tier_numeral(std::uint32_t tier) {
  static constexpr std::array<std::string_view, 11> kNumerals = {"I",   "II",   "III", "IV", "V", "VI",
                                                                 "VII", "VIII", "IX",  "X",  "XI"};
  // Tier 0 must be caught here, because tier - 1 would wrap around for an unsigned value. Tier 1
  // reads slot 0, and tier 11 reads the last slot, "XI".
  if (tier < 1 || tier > kNumerals.size()) return "?";
  return kNumerals[tier - 1];
}

}  // namespace quillhaven::state::palette
