#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_i18n/plural.hpp"

#include "krev_core/unicode.hpp"
#include "krev_core/utf8.hpp"
#include "qh_platform/files.hpp"
#include "qh_platform/process.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

extern const krev_core::EmbeddedFile builtin_catalogues[];
extern const std::size_t builtin_catalogues_count;

namespace quillhaven_i18n {
namespace {

void flatten(const toml::table& table, const std::string& prefix, LocaleCatalogue& out) {
  // toml++ keeps a table's keys sorted, so of two paths that flatten alike the later one wins.
  for (const auto& [name, node] : table) {
    std::string key = prefix + std::string(name.str());
    if (const auto* sub = node.as_table()) {
      flatten(*sub, key + ".", out);
    } else if (const auto* text = node.as_string()) {
      out.insert_or_assign(std::move(key), text->get());
    }
  }
}

std::mutex& locale_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const std::string>& locale_slot() {
  static std::shared_ptr<const std::string> locale = std::make_shared<const std::string>("en");
  return locale;
}

// Every locale code once set, never removed, so that a view of one stays valid; guarded by locale_mutex().
std::set<std::string, std::less<>>& kept_locale_codes() {
  static std::set<std::string, std::less<>> codes;
  return codes;
}

// The current code among the kept ones; null until first set, which means "en".
constinit std::atomic<const std::string*> current_code{nullptr};

}  // namespace

std::optional<LocaleCatalogue> parse_catalogue(std::string_view toml_text) {
  try {
    auto table = toml::parse(toml_text);
    LocaleCatalogue out;
    flatten(table, "", out);
    return out;
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

TranslationBackend TranslationBackend::build(std::span<const krev_core::EmbeddedFile> builtin,
                                             const std::optional<std::filesystem::path>& override_dir) {
  TranslationBackend backend;
  for (auto code : kLocaleCodes) {
    const std::string name = std::string(code) + ".toml";
    auto file = std::find_if(builtin.begin(), builtin.end(), [&](const auto& f) { return f.name == name; });
    if (file == builtin.end()) continue;
    if (auto catalogue = parse_catalogue(file->bytes)) backend.catalogues_.emplace(code, std::move(*catalogue));
  }
  for (const auto& [code, catalogue] : backend.catalogues_) backend.locales_.push_back(code);
  std::sort(backend.locales_.begin(), backend.locales_.end());
  if (!override_dir) return backend;

  std::map<std::string, std::vector<LocaleCatalogue>> overrides;
  std::error_code ec;
  std::filesystem::directory_iterator it(*override_dir, ec);
  if (ec) return backend;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    const std::string stem = path.stem().string();
    if (path.extension() != ".toml" || stem.empty() || !krev_core::is_valid_utf8(stem)) continue;
    auto text = qh_platform::read_file(path);
    if (!text) continue;
    if (auto catalogue = parse_catalogue(*text)) overrides[stem].push_back(std::move(*catalogue));
  }
  for (auto& [code, catalogues] : overrides) {
    if (!backend.catalogues_.contains(code)) backend.locales_.push_back(code);
    auto& target = backend.catalogues_[code];
    for (auto& catalogue : catalogues) {
      for (auto& [key, value] : catalogue) target.insert_or_assign(key, std::move(value));
    }
  }
  return backend;
}

TranslationBackend TranslationBackend::build() {
  std::optional<std::filesystem::path> override_dir;
  if (auto exe = qh_platform::current_executable_path(); exe && exe->has_parent_path()) {
    override_dir = exe->parent_path() / "translations";
  }
  return build(std::span(builtin_catalogues, builtin_catalogues_count), override_dir);
}

std::optional<std::string_view> TranslationBackend::translate(std::string_view locale, std::string_view key) const {
  auto catalogue = catalogues_.find(locale);
  if (catalogue == catalogues_.end()) return std::nullopt;
  auto entry = catalogue->second.find(key);
  if (entry == catalogue->second.end()) return std::nullopt;
  return std::string_view(entry->second);
}

const LocaleCatalogue* TranslationBackend::catalogue(std::string_view locale) const {
  auto catalogue = catalogues_.find(locale);
  return catalogue == catalogues_.end() ? nullptr : &catalogue->second;
}

std::vector<std::string_view> TranslationBackend::available_locales() const {
  return {locales_.begin(), locales_.end()};
}

void TranslationBackend::for_each_text(const std::function<void(std::string_view)>& visit) const {
  for (const auto& [code, catalogue] : catalogues_) {
    for (const auto& [key, text] : catalogue) visit(text);
  }
}

std::optional<std::string_view> translate(const TranslationBackend& backend, std::string_view locale,
                                          std::string_view key) {
  std::optional<std::string_view> found;
  visit_fallback_chain(locale,
                       [&](std::string_view code) { return (found = backend.translate(code, key)).has_value(); });
  return found;
}

const TranslationBackend& translation_backend() {
  // Built once; concurrent first callers wait for the build.
  static const TranslationBackend backend = TranslationBackend::build();
  return backend;
}

std::optional<std::string_view> translate(std::string_view locale, std::string_view key) {
  return translate(translation_backend(), locale, key);
}

void warm_up_translations() { (void)translate(*current_locale(), "meta.language_name"); }

std::shared_ptr<const std::string> current_locale() {
  std::lock_guard lock(locale_mutex());
  return locale_slot();
}

void set_current_locale(std::string locale) {
  auto next = std::make_shared<const std::string>(locale);
  std::lock_guard lock(locale_mutex());
  const std::string& kept = *kept_locale_codes().insert(std::move(locale)).first;
  locale_slot() = std::move(next);
  current_code.store(&kept, std::memory_order_release);
}

std::string_view current_locale_code() {
  const std::string* code = current_code.load(std::memory_order_acquire);
  return code ? std::string_view(*code) : std::string_view("en");
}

std::string_view text(std::string_view key) {
  const auto locale = current_locale();
  return translate(*locale, key).value_or(key);
}

std::string_view plural_form(std::string_view locale, std::uint64_t count) {
  const std::string_view language = locale.substr(0, locale.find_first_of("_-"));
  const std::uint64_t ones = count % 10;
  const std::uint64_t tens = count % 100;
  if (language == "cs") return count == 1 ? "one" : count >= 2 && count <= 4 ? "few" : "other";
  if (language == "pl") {
    if (count == 1) return "one";
    return ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? "few" : "other";
  }
  if (language == "ru" || language == "uk") {
    if (ones == 1 && tens != 11) return "one";
    return ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? "few" : "other";
  }
  if (language == "ja" || language == "ko" || language == "th" || language == "zh") return "other";
  if (language == "fr") return count <= 1 ? "one" : "other";
  return count == 1 ? "one" : "other";
}

std::string_view plural_text(const TranslationBackend& backend, std::string_view locale, std::string_view key,
                             std::uint64_t count) {
  const std::string_view form = plural_form(locale, count);
  if (form != "other") {
    const std::string variant = std::string(key) + "_" + std::string(form);
    if (const auto found = translate(backend, locale, variant)) return *found;
  }
  return translate(backend, locale, key).value_or(key);
}

std::string_view plural_text(std::string_view key, std::uint64_t count) {
  return plural_text(translation_backend(), current_locale_code(), key, count);
}

std::string counted(std::uint64_t count, std::string_view one_key, std::string_view many_key) {
  if (count == 1) return std::string(text(one_key));
  return fill_placeholders(text(many_key), {{"count", std::to_string(count)}});
}

std::string fill_placeholders(std::string_view text,
                              std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return fill_placeholders(text, std::span(values.begin(), values.size()));
}

std::string fill_placeholders(std::string_view text,
                              std::span<const std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find("%{", i);
    if (open == std::string_view::npos) break;
    const auto close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    const auto name = text.substr(open + 2, close - open - 2);
    auto value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
    if (value != values.end()) {
      out.append(value->second);  // inserted as is: a value is never scanned for placeholders
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

std::optional<std::string_view> normalize_locale(std::string_view name) {
  std::string lowered = krev_core::to_lower_unicode(name);
  std::replace(lowered.begin(), lowered.end(), '-', '_');
  for (auto code : kLocaleCodes) {
    if (code == lowered) return code;
  }
  const std::string_view language = std::string_view(lowered).substr(0, lowered.find('_'));
  auto has = [&](std::string_view part) { return lowered.find(part) != std::string::npos; };
  if (language == "zh") return has("tw") || has("hk") ? "zh_tw" : has("sg") ? "zh_sg" : "zh";
  if (language == "pt") return has("br") ? "pt_br" : "pt";
  if (language == "es") return has("mx") || has("419") ? "es_mx" : "es";
  for (std::string_view code : {"en", "cs", "de", "fr", "it", "nl", "pl", "tr", "uk", "ru", "th", "ko", "ja"}) {
    if (language == code) return code;
  }
  return std::nullopt;
}

std::optional<std::string> preferred_system_locale(const qh_platform::EnvLookup& env) {
  std::optional<std::string> value;
  if (auto language = env("LANGUAGE"); language && !language->empty()) {
    value = language->substr(0, language->find(':'));
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (value && !value->empty()) break;
    value = env(name);
  }
  if (!value) return std::nullopt;
  auto cut = value->find_first_of(".@");
  std::string locale = value->substr(0, cut);
  if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
  return locale;
}

std::optional<std::string_view> locale_display_name(std::string_view code) {
  static constexpr std::array<std::string_view, 20> kNames = {
      "Čeština",    "Deutsch",    "English",       "Español",   "Español (LA)",       "Français", "Italiano", "日本語",
      "한국어",     "Nederlands", "Polski",        "Português", "Português (Brasil)", "Русский",  "ไทย",      "Türkçe",
      "Українська", "简体中文",   "简体中文 (SG)", "繁體中文"};
  for (std::size_t i = 0; i < kLocaleCodes.size(); ++i) {
    if (kLocaleCodes[i] == code) return kNames[i];
  }
  return std::nullopt;
}

namespace {

struct LabelEntry {
  std::string_view key;
  std::string_view english;
};

LabelEntry label_entry(const MinimapLabel& label) {
  static constexpr LabelEntry kOutcomes[] = {
      {"battle.victory", "VICTORY"}, {"battle.defeat", "DEFEAT"}, {"battle.draw", "DRAW"}};
  static constexpr LabelEntry kFinish[] = {{"finish_type.unknown", "Battle ended"},
                                           {"finish_type.extermination", "All enemy ships destroyed"},
                                           {"finish_type.base_captured", "Base captured"},
                                           {"finish_type.timeout", "Time expired"},
                                           {"finish_type.failure", "Mission failed"},
                                           {"finish_type.technical", "Technical finish"},
                                           {"finish_type.score", "Score limit reached"},
                                           {"finish_type.score_on_timeout", "Score lead at time limit"},
                                           {"finish_type.pve_success", "Mission accomplished"},
                                           {"finish_type.pve_failed", "Mission failed"},
                                           {"finish_type.score_zero", "Score depleted"},
                                           {"finish_type.score_excess", "Score limit exceeded"}};
  static constexpr LabelEntry kAdvantage[] = {{"advantage.absolute", "Absolute"},
                                              {"advantage.strong", "Strong"},
                                              {"advantage.moderate", "Moderate"},
                                              {"advantage.weak", "Weak"}};
  if (const auto* o = std::get_if<OutcomeBanner>(&label)) return kOutcomes[static_cast<int>(*o)];
  if (const auto* f = std::get_if<FinishReason>(&label)) return kFinish[static_cast<int>(*f)];
  if (std::holds_alternative<UnknownFinishReason>(label)) return kFinish[0];
  if (std::holds_alternative<StartCountdown>(label)) return {"battle.battle_starts_in", "BATTLE STARTS IN"};
  return kAdvantage[static_cast<int>(std::get<AdvantageLevel>(label))];
}

}  // namespace

std::string default_label_text(const MinimapLabel& label) {
  if (const auto* raw = std::get_if<UnknownFinishReason>(&label)) return raw->raw_name;
  return std::string(label_entry(label).english);
}

std::string_view label_key(const MinimapLabel& label) { return label_entry(label).key; }

std::string battle_text(const TranslationBackend& backend, std::string_view locale, const BattleText& label) {
  const std::string_view key = label_key(label);
  return std::string(translate(backend, locale, key).value_or(key));
}

std::string battle_text(const BattleText& label) {
  return battle_text(translation_backend(), *current_locale(), label);
}

}  // namespace quillhaven_i18n
