#pragma once
// Texts of the user interface by dotted key ("ui.tabs.settings") in twenty built-in languages, with
// TOML override files in the "translations" folder next to the executable. English is the fallback.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "krev_core/embedded_file.hpp"
#include "qh_platform/data_folder.hpp"

namespace quillhaven_i18n {

// The built-in locale codes in catalogue order.
inline constexpr std::array<std::string_view, 20> kLocaleCodes = {"cs", "de", "en", "es", "es_mx", "fr",    "it",
                                                                  "ja", "ko", "nl", "pl", "pt",    "pt_br", "ru",
                                                                  "th", "tr", "uk", "zh", "zh_sg", "zh_tw"};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// Full key -> text of one locale.
using LocaleCatalogue = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

// Parses one catalogue document and flattens its tables into dotted keys; only strings count.
// None when the text is not valid TOML.
std::optional<LocaleCatalogue> parse_catalogue(std::string_view toml_text);

class TranslationBackend {
 public:
  // The compiled-in catalogues (file names "<code>.toml") and the overrides found in `override_dir`.
  static TranslationBackend build(std::span<const krev_core::EmbeddedFile> builtin,
                                  const std::optional<std::filesystem::path>& override_dir);
  // The program's own: its built-in catalogues and "translations" next to the executable.
  static TranslationBackend build();

  // The text of `key` in exactly that locale, without fallback.
  std::optional<std::string_view> translate(std::string_view locale, std::string_view key) const;
  // All texts of exactly that locale, or null; they live as long as the back end.
  const LocaleCatalogue* catalogue(std::string_view locale) const;
  bool has_locale(std::string_view locale) const { return catalogues_.contains(locale); }
  // The built-in codes in byte order, then the codes only the overrides bring, in byte order.
  std::vector<std::string_view> available_locales() const;
  // Every text of every locale, in no particular order (the font loader takes the characters it needs).
  void for_each_text(const std::function<void(std::string_view)>& visit) const;

 private:
  std::unordered_map<std::string, LocaleCatalogue, StringHash, std::equal_to<>> catalogues_;
  std::vector<std::string> locales_;
};

// Calls `visit` with each locale code of the fallback chain of `locale` in turn: the locale, then each
// shorter "-" prefix (with trailing "-x" private-use markers removed), then "en". Stops as soon as `visit`
// returns true and returns whether it did. The codes are views of `locale` (or of "en").
template <typename Visit>
bool visit_fallback_chain(std::string_view locale, Visit&& visit) {
  if (visit(locale)) return true;
  std::string_view candidate = locale;
  while (true) {
    const auto dash = candidate.rfind('-');
    if (dash == std::string_view::npos) break;
    candidate = candidate.substr(0, dash);
    while (candidate.ends_with("-x")) candidate.remove_suffix(2);
    if (visit(candidate)) return true;
  }
  return visit(std::string_view("en"));
}

// The look-up along the fallback chain of `locale`. Allocates nothing; the text lives as long as `backend`.
std::optional<std::string_view> translate(const TranslationBackend& backend, std::string_view locale,
                                          std::string_view key);

// The process-wide table, built on first use from the program's own catalogues.
const TranslationBackend& translation_backend();
std::optional<std::string_view> translate(std::string_view locale, std::string_view key);

// Builds the process-wide table ahead of the first window text.
void warm_up_translations();

// The current locale, swapped as a whole; "en" until set.
std::shared_ptr<const std::string> current_locale();
// The same as a view read without a lock, for texts drawn every frame. It stays valid for the life of the
// process: every code once set is kept, and equal codes share one copy, so the view's data pointer tells a
// change of language apart.
std::string_view current_locale_code();
void set_current_locale(std::string locale);

// The text of `key` in the current locale, or the key itself when no step of the chain has it.
std::string_view text(std::string_view key);

// Replaces each "%{name}" of `values` literally; a translated text is never a format string.
std::string fill_placeholders(std::string_view text,
                              std::initializer_list<std::pair<std::string_view, std::string_view>> values);
std::string fill_placeholders(std::string_view text,
                              std::span<const std::pair<std::string_view, std::string_view>> values);

// A count in words: the text of `one_key` for 1, else that of `many_key` with %{count} filled in.
std::string counted(std::uint64_t count, std::string_view one_key, std::string_view many_key);

// One of the twenty codes for a system locale name ("pt-BR", "zh-Hant-TW", "en_GB.UTF-8"), or none.
std::optional<std::string_view> normalize_locale(std::string_view name);

// The user's preferred UI language on this system: LANGUAGE (first entry), LC_ALL, LC_MESSAGES or
// LANG, without its ".charset" and "@modifier"; none for "C", "POSIX" or nothing set.
std::optional<std::string> preferred_system_locale(const qh_platform::EnvLookup& env = qh_platform::process_env());

// The native name of one of the twenty codes (exact match), or none.
std::optional<std::string_view> locale_display_name(std::string_view code);

// A label that the minimap renderer draws.
enum class OutcomeBanner { Victory, Defeat, Draw };
enum class FinishReason {
  Unknown,
  Extermination,
  BaseCaptured,
  Timeout,
  Failure,
  Technical,
  Score,
  ScoreOnTimeout,
  PveSuccess,
  PveFailed,
  ScoreZero,
  ScoreExcess
};
struct UnknownFinishReason {
  std::string raw_name;
};
struct StartCountdown {};
enum class AdvantageLevel { Absolute, Strong, Moderate, Weak };
using MinimapLabel = std::variant<OutcomeBanner, FinishReason, UnknownFinishReason, StartCountdown, AdvantageLevel>;

// The English text of a label, used when no translating function is installed.
std::string default_label_text(const MinimapLabel& label);
// The catalogue key of a label; a finish reason outside the twelve has that of the unknown one.
std::string_view label_key(const MinimapLabel& label);

// The minimap renderer's battle texts: the outcome banner, the finish reason, the start countdown's caption
// and the advantage level.
using BattleText = MinimapLabel;
// The text in `locale` along its fallback chain, or the key itself when no language has it.
std::string battle_text(const TranslationBackend& backend, std::string_view locale, const BattleText& label);
// The same in the current language of the interface texts.
std::string battle_text(const BattleText& label);

}  // namespace quillhaven_i18n
