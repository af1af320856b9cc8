#include "quillhaven_viewmodel/formatting/translate.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "quillhaven_i18n/translations.hpp"

namespace quillhaven_viewmodel {
namespace {

using quillhaven_i18n::LocaleCatalogue;

std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

// A read-only index over one catalogue's texts for the every-frame look-up: a power-of-two table at most
// half full, probed linearly, so a look-up costs one hash, a mask and mostly one key comparison (the
// catalogue's own map divides by a prime at every entry it passes and hashes their keys again).
class CatalogueIndex {
 public:
  explicit CatalogueIndex(const LocaleCatalogue& catalogue) {
    std::size_t capacity = 16;
    while (capacity < 2 * catalogue.size()) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
    for (const auto& [key, text] : catalogue) {
      const auto hash = hash_of(key);
      auto i = hash & mask_;
      while (slots_[i].key.data() != nullptr) i = (i + 1) & mask_;
      slots_[i] = {hash, key, text};
    }
  }

  [[nodiscard]] const std::string_view* find(std::string_view key) const {
    const auto hash = hash_of(key);
    for (auto i = hash & mask_;; i = (i + 1) & mask_) {
      const auto& slot = slots_[i];
      if (slot.key.data() == nullptr) return nullptr;  // a catalogue key, even an empty one, has a non-null data
      if (slot.hash == hash && slot.key == key) return &slot.text;
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::string_view key;
    std::string_view text;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// One index per catalogue, made when a language that asks it is first used and kept for the process, like
// the application's table it points into.
const CatalogueIndex& index_of(const LocaleCatalogue& catalogue) {
  static std::mutex mutex;
  static std::unordered_map<const LocaleCatalogue*, std::unique_ptr<const CatalogueIndex>> indexes;
  std::lock_guard lock(mutex);
  auto& index = indexes[&catalogue];
  if (!index) index = std::make_unique<const CatalogueIndex>(catalogue);
  return *index;
}

// The catalogues that the fallback chain of one locale code asks, in order, each once. The application's
// table never changes once built, so they are found when the language changes, not at every look-up.
struct Chain {
  // The kept copy of the code (see current_locale_code): its address identifies the language.
  const char* code_data = nullptr;
  std::size_t code_size = 0;
  std::vector<const CatalogueIndex*> indexes;
};

void refill(Chain& chain, std::string_view locale) {
  const auto& backend = quillhaven_i18n::translation_backend();
  chain.code_data = locale.data();
  chain.code_size = locale.size();
  chain.indexes.clear();
  quillhaven_i18n::visit_fallback_chain(locale, [&](std::string_view code) {
    if (const auto* catalogue = backend.catalogue(code)) {
      const auto* index = &index_of(*catalogue);
      // A catalogue asked before had no text then and has none now.
      if (std::find(chain.indexes.begin(), chain.indexes.end(), index) == chain.indexes.end()) {
        chain.indexes.push_back(index);
      }
    }
    return false;
  });
}

}  // namespace

// The view models ship no texts of their own: the application's table is the whole lookup.
std::optional<std::string_view> translate(std::string_view locale, std::string_view key) {
  return quillhaven_i18n::translate(locale, key);
}

std::string_view tr(std::string_view key) {
  const auto locale = quillhaven_i18n::current_locale_code();
  // Per thread, so that the hit path takes no lock and allocates nothing.
  thread_local Chain chain;
  if (locale.data() != chain.code_data || locale.size() != chain.code_size) refill(chain, locale);
  for (const auto* index : chain.indexes) {
    if (const auto* text = index->find(key)) return *text;
  }
  return key;
}

std::string tr_with(std::string_view key, std::initializer_list<TrArg> args) {
  return quillhaven_i18n::fill_placeholders(tr(key), args);
}

}  // namespace quillhaven_viewmodel
