/*
 * Remembers which battles were posted to Discord, in two layers: a set of keys claimed during this
 * run and a JSON file that outlives it. A caller asks needs_post, which claims the key, then ends
 * with mark_posted on success or release on failure, so that a later attempt is possible. The file
 * is read afresh under the mutex whenever it is needed, and one found unreadable is not
 * overwritten. Without a file path, the claims of the current run are all there is.
 */
#include "quillhaven/integrations/discord/posted_store.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "quillhaven_config/paths.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <system_error>

namespace quillhaven::integrations::discord {
namespace {

namespace fs = std::filesystem;

// A file this large is not one this program wrote; it is kept and not read.
constexpr std::uintmax_t kMaxPostedFileBytes = 16U << 20;

auto logger() { return krev_core::logging::get("quillhaven::discord"); }

std::expected<PostedParties, std::string> parties_of(const nlohmann::json& object) {
  if (!object.is_object()) return std::unexpected(std::string("\"parties\" n'est pas un objet"));
  PostedParties parties;
  for (const auto& [key, label] : object.items()) {
    // One value that is not text rejects the whole map, so a partly wrong file is treated as
    // damaged instead of losing entries at the next write.
    if (!label.is_string()) return std::unexpected("valeur de \"" + key + "\" qui n'est pas un texte");
    parties.emplace(key, label.get<std::string>());
  }
  return parties;
}

}  // namespace

struct PostedStore::Read {
  enum class Kind : std::uint8_t { Missing, Parsed, Damaged };
  Kind kind = Kind::Missing;
  PostedParties parties;
};

std::expected<PostedParties, std::string> parse_posted_parties(std::string_view text) {
  // A second "parties" of the top-level object is refused, where the parser would let the last one win.
  int parties_members = 0;
  // Keys of the outermost object arrive with depth 1, so a "parties" nested deeper, such as a
  // battle key of that name, is not counted. Returning true keeps each value.
  const nlohmann::json::parser_callback_t count = [&](int depth, nlohmann::json::parse_event_t event,
                                                      nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed == "parties") ++parties_members;
    return true;
  };
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text, count, true, false);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (json.is_array()) {
    if (json.empty()) return PostedParties{};
    if (json.size() > 1) return std::unexpected(std::string("PostedStore : tableau de plus d'un element"));
    // In the array form the single element is itself the map: [{"42":"a"}] yields key 42 with
    // label a, with no "parties" level.
    return parties_of(json.front());
  }
  if (!json.is_object()) return std::unexpected(std::string("PostedStore : ni objet ni tableau"));
  if (parties_members > 1) return std::unexpected(std::string("PostedStore : \"parties\" en double"));
  const auto it = json.find("parties");
  if (it == json.end()) return PostedParties{};
  return parties_of(*it);
}

std::string posted_parties_text(const PostedParties& parties) {
  nlohmann::ordered_json map = nlohmann::ordered_json::object();
  for (const auto& [key, label] : parties) map[key] = label;
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["parties"] = std::move(map);
  // Keys and labels come from `party_key` and file names read as UTF-8, so the dump does not throw; a label
  // that is not UTF-8 anyway is written with replacement characters.
  return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

PostedStore::PostedStore(std::optional<fs::path> file) : file_(std::move(file)) {}

std::shared_ptr<PostedStore> PostedStore::shared() {
  static const std::shared_ptr<PostedStore> store = [] {
    // Built once, on first use, so callers share one claim set and one mutex. With no data folder
    // the store works from memory.
    auto dir = quillhaven_config::app_data_dir();
    return std::make_shared<PostedStore>(dir ? std::optional<fs::path>(*dir / kPostedFileName) : std::nullopt);
  }();
  return store;
}

// Takes no lock itself; needs_post and mark_posted call it with mutex_ held.
PostedStore::Read PostedStore::load_posted_parties() const {
  Read read;
  if (!file_) return read;
  std::error_code ec;
  const auto status = fs::status(*file_, ec);
  // Tested before ec, since status may also set an error for an absent file, and absence must stay
  // Missing.
  if (status.type() == fs::file_type::not_found) return read;
  // Set early so that each failure below leaves by the last return as Damaged; an empty file ends
  // up there too, as empty text does not parse.
  read.kind = Read::Kind::Damaged;
  std::string why;
  std::string text;
  if (ec) {
    why = ec.message();
  } else if (!fs::is_regular_file(status)) {
    why = "pas un fichier";
  } else if (const auto size = fs::file_size(*file_, ec); ec || size > kMaxPostedFileBytes) {
    why = ec ? ec.message() : std::string("fichier trop grand");
  } else {
    std::ifstream in(*file_, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (!in.good() && !in.eof()) why = "lecture impossible";
  }
  if (why.empty()) {
    auto parsed = parse_posted_parties(text);
    if (parsed) {
      read.kind = Read::Kind::Parsed;
      read.parties = std::move(*parsed);
      return read;
    }
    why = parsed.error();
    // Kept for the user; the file itself is never written over while it stays like this.
    fs::path bad = *file_;
    bad += ".bad";
    fs::copy_file(*file_, bad, fs::copy_options::overwrite_existing, ec);
  }
  logger()->warn("discord : suivi des parties postees illisible, garde tel quel : {}", why);
  return read;
}

bool PostedStore::needs_post(const std::string& key) {
  std::lock_guard lock(mutex_);
  // A key already claimed is refused without touching the disk. The claim stays even when the file
  // then shows the battle as posted. A damaged file yields no entries, so the key counts as not
  // posted.
  if (!claimed_.insert(key).second) return false;
  const Read read = load_posted_parties();
  return !read.parties.contains(key);
}

void PostedStore::claim(const std::string& key) {
  std::lock_guard lock(mutex_);
  claimed_.insert(key);
}

void PostedStore::release(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = claimed_.find(key); it != claimed_.end()) claimed_.erase(it);
}

void PostedStore::mark_posted(const std::string& key, const std::string& label) {
  std::lock_guard lock(mutex_);
  // Claimed first, so that even when the write below is refused or fails, this run does not post
  // the battle again.
  claimed_.insert(key);
  if (!file_) return;
  Read read = load_posted_parties();
  if (read.kind == Read::Kind::Damaged) {
    logger()->warn("discord : suivi des parties postees non ecrit : le fichier existant est illisible");
    return;
  }
  read.parties.insert_or_assign(key, label);
  if (auto written = krev_core::replace_file(*file_, posted_parties_text(read.parties)); !written) {
    logger()->warn("discord : suivi des parties postees non ecrit : {}", written.error().to_string());
  }
}

}  // namespace quillhaven::integrations::discord
