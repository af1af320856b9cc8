#include "quillhaven/integrations/discord/posted_store.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_core/utf8.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace quillhaven::integrations::discord {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxPostedFileBytes = 16 << 20;

auto logger() { return krev_core::logging::get("quillhaven::sharing"); }

// Keys and replay file names are bytes, the file is UTF-8 JSON. A text that is UTF-8 without NUL is stored as
// it is; any other as NUL followed by its bytes percent-encoded. No file name holds a NUL, so the two forms
// never meet.
std::string stored_text(std::string_view bytes) {
  if (krev_core::is_valid_utf8(bytes) && bytes.find('\0') == std::string_view::npos) return std::string(bytes);
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out(1, '\0');
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '%' || byte < 0x20 || byte >= 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes a stored text stands for; a "%" without two hex digits after it stands for itself.
std::string bytes_of(std::string_view text) {
  if (!text.starts_with('\0')) return std::string(text);
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

PostedStore::PostedStore(fs::path file) : file_(std::move(file)) {}

std::shared_ptr<PostedStore> PostedStore::load(fs::path file) {
  auto store = std::make_shared<PostedStore>(file);
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxPostedFileBytes) return store;
  std::stringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  return from_text(std::move(file), text.str());
}

std::shared_ptr<PostedStore> PostedStore::from_text(fs::path file, std::string_view text) {
  auto store = std::make_shared<PostedStore>(std::move(file));
  auto json = nlohmann::json::parse(text, nullptr, false, true);
  if (json.is_discarded() || !json.is_object()) {
    logger()->warn("discord : suivi des parties postees illisible, il repart de zero");
    return store;
  }
  for (const auto& [key, name] : json.items()) {
    auto bytes = bytes_of(key);
    store->keys_.insert(bytes);
    store->files_[std::move(bytes)] = name.is_string() ? bytes_of(name.get<std::string>()) : std::string();
  }
  return store;
}

bool PostedStore::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return keys_.contains(key);
}

void PostedStore::insert(std::string key) {
  std::lock_guard lock(mutex_);
  keys_.insert(std::move(key));
}

void PostedStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = keys_.find(key); it != keys_.end()) keys_.erase(it);
}

void PostedStore::mark_posted(const std::string& key, const std::string& replay_file_name) {
  std::lock_guard lock(mutex_);
  keys_.insert(key);
  files_[key] = replay_file_name;
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [k, name] : files_) json[stored_text(k)] = stored_text(name);
  // Every stored text is UTF-8, so the dump cannot throw.
  if (auto written = krev_core::replace_file(file_, json.dump(2)); !written) {
    logger()->warn("discord : suivi des parties postees non ecrit : {}", written.error().to_string());
  }
}

}  // namespace quillhaven::integrations::discord
