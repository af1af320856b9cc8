#pragma once
// The battles already posted to Discord, shared by the automatic and the manual post.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace quillhaven::integrations::discord {

// The battles already posted to Discord, kept in "discord_parties_postees.json" as an object from
// party key to the replay's file name. A key or name that is not UTF-8 (or holds a NUL) is stored as a NUL
// followed by its bytes percent-encoded, and read back to the same bytes.
class PostedStore {
 public:
  explicit PostedStore(std::filesystem::path file);
  // Reads the file; a missing or unreadable file is an empty record.
  static std::shared_ptr<PostedStore> load(std::filesystem::path file);
  // The record in the file's text, kept in `file`; text that is not a JSON object is an empty record.
  static std::shared_ptr<PostedStore> from_text(std::filesystem::path file, std::string_view text);

  bool contains(std::string_view key) const;
  // Marks the key in memory only, while a post of it runs.
  void insert(std::string key);
  void remove(std::string_view key);
  // Records the key as posted and rewrites the file (a failure is logged).
  void mark_posted(const std::string& key, const std::string& replay_file_name);

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> keys_;
  std::map<std::string, std::string, std::less<>> files_;
};

}  // namespace quillhaven::integrations::discord
