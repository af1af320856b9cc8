#pragma once
// The battles already posted to Discord, so that the automatic post posts each battle once (also across
// restarts) and never runs beside a manual post of the same battle.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillhaven::integrations::discord {

inline constexpr std::string_view kPostedFileName = "discord_parties_postees.json";

// Party key to label (the replay file's name), in byte order of the keys.
using PostedParties = std::map<std::string, std::string, std::less<>>;

// The file's text: {"parties": {key: label, ...}} (other members ignored, "parties" at most once) or the
// array form [{key: label, ...}]; white space may follow. A failure's text is the parser's.
[[nodiscard]] std::expected<PostedParties, std::string> parse_posted_parties(std::string_view text);
// The file's layout: pretty JSON, two blanks per level, no line break at the end.
[[nodiscard]] std::string posted_parties_text(const PostedParties& parties);

// A file of posted battles with the keys claimed in memory. Every operation runs under one lock, and the
// file is read anew by each `needs_post` and `mark_posted`. Only a missing file reads as empty: a file that
// cannot be read or parsed is copied to "<name>.bad", counts as empty for `needs_post`, and is never
// overwritten (a `mark_posted` then keeps the key in memory only).
class PostedStore {
 public:
  // No file: the store works in memory only.
  explicit PostedStore(std::optional<std::filesystem::path> file);
  // The process-wide store in the application-data folder, made on first use.
  static std::shared_ptr<PostedStore> shared();

  // Claims the key; yes when it was not claimed before and the file does not hold it.
  bool needs_post(const std::string& key);
  void claim(const std::string& key);
  void release(std::string_view key);
  // Claims the key and records it with its label in the file (a failure is logged at warning level).
  void mark_posted(const std::string& key, const std::string& label);

 private:
  struct Read;
  Read load_posted_parties() const;

  std::optional<std::filesystem::path> file_;
  std::mutex mutex_;
  std::set<std::string, std::less<>> claimed_;
};

}  // namespace quillhaven::integrations::discord
