/*
 * Runs the slow work on game files away from the GUI thread: text search through the files,
 * loading the assets container, and composing camouflage images. Each start function makes a
 * channel, moves the sending end into a named thread and returns the receiving end. Search and
 * loading end by themselves after one job, while the camouflage thread keeps serving requests. The
 * search first turns the user's text into a matcher, either a regular expression or a faster byte
 * search.
 */
#include "quillhaven/task/game_files/game_file_threads.hpp"

#include "krev_core/utf8.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_viewmodel/unpacker/glob.hpp"
#include "quillhaven_viewmodel/unpacker/search.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

namespace quillhaven::task::game_files {

namespace {

using quillhaven_viewmodel::unpacker::GlobPattern;

// A text with none of these characters matches only itself as an expression, so compile can use
// the byte search for it.
constexpr std::string_view kRegexSpecials = "\\^$.|?*+()[]{}";

class RegexMatcher final : public ContentMatcher {
 public:
  explicit RegexMatcher(std::unique_ptr<re2::RE2> regex) : regex_(std::move(regex)) {}
  // The whole content is passed along with an offset, not a cut view, so start and end count from
  // the beginning of the content. An expression such as a* can match nothing, and then end equals
  // start.
  bool next(std::string_view content, std::size_t from, std::size_t& start, std::size_t& end) const override {
    re2::StringPiece found;
    if (!regex_->Match(re2::StringPiece(content.data(), content.size()), from, content.size(), re2::RE2::UNANCHORED,
                       &found, 1)) {
      return false;
    }
    start = static_cast<std::size_t>(found.data() - content.data());
    end = start + found.size();
    return true;
  }

 private:
  std::unique_ptr<re2::RE2> regex_;
};

// How common a byte is in the game's text files (XML, scripts, logs): higher is more common.
constexpr int byte_frequency(unsigned char c) {
  if (c == ' ' || c == '\n' || c == '\t' || c == '\r') return 9;
  if (c == 'e' || c == 't' || c == 'a' || c == 'o' || c == 'i' || c == 'n' || c == 's' || c == 'r') return 8;
  if (c >= 'a' && c <= 'z') return 6;
  if (c == '<' || c == '>' || c == '"' || c == '=' || c == '/' || c == '_' || c == '.' || c == '0' || c == '1')
    return 6;
  if (c >= '0' && c <= '9') return 5;
  if (c >= 'A' && c <= 'Z') return 3;
  if (c >= 0x80) return 2;
  return 1;
}

// Text without special characters means the same as an expression and as bytes. The byte search scans for
// the needle's rarest byte with memchr and compares around each hit, as fast as plain-text tools; when that
// byte turns out to be common in the content, it goes on with Boyer-Moore-Horspool.
class LiteralMatcher final : public ContentMatcher {
 public:
  explicit LiteralMatcher(std::string needle) : needle_(std::move(needle)), searcher_(needle_.begin(), needle_.end()) {
    // The strict comparison keeps the first of equally rare bytes. For "tileZ", rare_ goes from 0
    // (t, 8) to 2 (l, 6) to 4 (Z, 3).
    for (std::size_t i = 1; i < needle_.size(); ++i) {
      if (byte_frequency(static_cast<unsigned char>(needle_[i])) <
          byte_frequency(static_cast<unsigned char>(needle_[rare_]))) {
        rare_ = i;
      }
    }
  }
  bool next(std::string_view content, std::size_t from, std::size_t& start, std::size_t& end) const override {
    const std::size_t m = needle_.size();
    // The test of from comes before the subtraction, which would wrap round otherwise. It also
    // keeps last from underflowing. An empty needle never matches.
    if (m == 0 || from > content.size() || content.size() - from < m) return false;
    const char* base = content.data();
    const std::size_t last = content.size() - m;  // the last position a match can start at
    std::size_t at = from;
    std::size_t misses = 0;
    while (at <= last) {
      // The scan covers just the places where the rare byte of a fitting match can lie. With 10
      // bytes of content, a needle of 3, rare_ 2 and at 0, last is 7 and the 8 bytes at offsets 2
      // to 9 are searched.
      const void* hit = std::memchr(base + at + rare_, needle_[rare_], last - at + 1);
      if (hit == nullptr) return false;
      // Steps back from the rare byte to where the needle would have to start.
      at = static_cast<std::size_t>(static_cast<const char*>(hit) - base) - rare_;
      if (std::memcmp(base + at, needle_.data(), m) == 0) {
        start = at;
        end = at + m;
        return true;
      }
      ++at;
      // Gives up on memchr after more than 16 false hits if they come closer than one per 64
      // bytes. At the 17th miss that means fewer than 1088 bytes passed since from. Every start
      // before at is already ruled out, so the other search can go on from there.
      if (++misses > 16 && misses * 64 > at - from) return next_by_skipping(content, at, start, end);
    }
    return false;
  }

 private:
  bool next_by_skipping(std::string_view content, std::size_t from, std::size_t& start, std::size_t& end) const {
    const auto found = std::search(content.begin() + static_cast<std::ptrdiff_t>(from), content.end(), searcher_);
    if (found == content.end()) return false;
    start = static_cast<std::size_t>(found - content.begin());
    end = start + needle_.size();
    return true;
  }

  // searcher_ holds iterators into needle_, so needle_ must be declared first and must not be
  // changed or moved once the matcher is built.
  std::string needle_;
  std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher_;
  std::size_t rare_ = 0;  // index of the needle byte that memchr looks for
};

// Returns null for text that is not a valid expression. That is ordinary input here, as compile
// falls back to a literal search, so RE2 is told not to log it.
std::unique_ptr<re2::RE2> compile_regex(const std::string& text) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto regex = std::make_unique<re2::RE2>(text, options);
  if (!regex->ok()) return nullptr;
  return regex;
}

using quillhaven_viewmodel::unpacker::AssetsBinLoadError;

bool container_exists(const VirtualPath& build_root) {
  auto file = build_root.join("content/assets.bin");
  if (!file) return false;
  auto exists = file->exists();
  return !exists || *exists;  // a failed look-up is not proof of absence
}

void send(const util::ui_channel::UiSender<SearchEvent>& events, SearchEvent event) {
  // A refused send is not an error here: the unpacker stops the search through the cancel flag.
  (void)events.send(std::move(event));
}

}  // namespace

// Text such as "a(" is no valid expression and is searched for as those two characters. Null comes
// back only when RE2 refuses the quoted form too, for example for text that is not valid UTF-8.
// Empty text gives a matcher that finds nothing.
std::unique_ptr<ContentMatcher> ContentMatcher::compile(const std::string& text) {
  const bool plain = text.find_first_of(kRegexSpecials) == std::string::npos;
  if (auto regex = compile_regex(text)) {
    if (plain) return std::make_unique<LiteralMatcher>(text);
    return std::make_unique<RegexMatcher>(std::move(regex));
  }
  // Not an expression: search the text itself.
  if (!compile_regex(re2::RE2::QuoteMeta(text))) return nullptr;
  return std::make_unique<LiteralMatcher>(text);
}

// Finished is the last event on each way out, so the receiver can wait for it. The cancel flag is
// read between files: a file already being searched is gone through to its end.
void vfs_search_thread(VfsSearchJob job) {
  const auto matcher = ContentMatcher::compile(job.text);
  if (!matcher) {
    send(job.events, {SearchEvent::Finished{}});
    return;
  }
  std::optional<GlobPattern> pattern;
  if (!job.pattern.empty()) {
    // A pattern that does not compile leaves the optional empty, which has the same effect as
    // giving no pattern.
    if (auto compiled = GlobPattern::compile(job.pattern)) pattern = std::move(*compiled);
  }
  const FileListing& listing = *job.listing;
  std::vector<std::uint32_t> candidates;
  for (const std::uint32_t index : listing.matching_files(pattern ? &*pattern : nullptr)) {
    // Entries without a file path are dropped before counting, so total is the number of files the
    // loop below visits.
    if (listing.file_path(index)) candidates.push_back(index);
  }
  const std::uint64_t total = candidates.size();
  send(job.events, {SearchEvent::Progress{0, total}});

  std::uint64_t hits = 0;
  for (std::uint64_t count = 0; count < total; ++count) {
    if (job.cancel->load() || hits >= kSearchHitLimit) break;
    if (count % kSearchProgressEvery == 0) send(job.events, {SearchEvent::Progress{count, total}});
    const std::uint32_t index = candidates[count];
    auto file = listing.file_path(index);
    if (!file) continue;
    // A reader holds the whole file (mapped from its package, or inflated once): it is searched where it
    // lies, and released before the next file is opened.
    if (auto reader = file->open_file()) {
      const auto bytes = reader->content().span();
      const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      std::optional<bool> utf8;  // checked once, at the first match
      matcher->for_each_match(content, [&](std::size_t start, std::size_t end) {
        // This leaves only the callback for one match. Later matches in the file are neither
        // counted nor sent, so hits stops at exactly kSearchHitLimit.
        if (hits >= kSearchHitLimit) return;
        ++hits;
        if (!utf8) utf8 = krev_core::is_valid_utf8(content);
        send(job.events, {SearchEvent::Match{std::string(listing.path_text(index)),
                                             quillhaven_viewmodel::unpacker::search_match_snippet(
                                                 content, *utf8, start, end, kSearchSnippetContext),
                                             *file, start}});
      });
    }
  }
  // Sent after an early break as well, so the progress ends at its full value.
  send(job.events, {SearchEvent::Progress{total, total}});
  // The flag is also true when the files hold exactly kSearchHitLimit matches.
  send(job.events, {SearchEvent::Finished{hits >= kSearchHitLimit}});
}

VfsSearch start_vfs_search(std::string text, std::string pattern, std::shared_ptr<const FileListing> listing,
                           util::ui_channel::GuiHandle gui) {
  auto [sender, receiver] =
      util::ui_channel::ui_channel_with_repaint<SearchEvent>(std::move(gui), std::chrono::milliseconds(100));
  // Shared by the job and the returned object: setting it there ends the loop in the thread.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  util::threads::spawn_named_thread(
      "vfs-search", [job = VfsSearchJob{std::move(text), std::move(pattern), std::move(listing), cancel,
                                        std::move(sender)}]() mutable { vfs_search_thread(std::move(job)); });
  return {std::move(receiver), std::move(cancel)};
}

// Both failure and success come out of the lambda as one value, so exactly one result is sent.
void load_assets_bin_thread(VirtualPath build_root, util::ui_channel::UiSender<AssetsBinResult> result) {
  AssetsBinResult outcome = [&]() -> AssetsBinResult {
    auto root = quillhaven_viewmodel::unpacker::open_assets_bin_vfs(build_root);
    if (!root) {
      auto error = std::move(root.error());
      // The opener reports a file that is not there as unreadable; the user is told it is missing.
      if (error.kind == AssetsBinLoadError::Kind::Unreadable && !container_exists(build_root)) {
        error.kind = AssetsBinLoadError::Kind::Missing;
      }
      return std::unexpected(error.to_string());
    }
    // Built before root is moved into the result on the next line.
    auto listing = std::make_shared<const FileListing>(FileListing::build(*root));
    return AssetsBinListing{std::move(*root), std::move(listing)};
  }();
  (void)result.send(std::move(outcome));
}

util::ui_channel::UiReceiver<AssetsBinResult> start_load_assets_bin(VirtualPath build_root,
                                                                    util::ui_channel::GuiHandle gui) {
  auto [sender, receiver] = util::ui_channel::ui_channel_with_context<AssetsBinResult>(std::move(gui));
  util::threads::spawn_named_thread("load-assets-bin",
                                    [root = std::move(build_root), sender = std::move(sender)]() mutable {
                                      load_assets_bin_thread(std::move(root), std::move(sender));
                                    });
  // receiver is a structured binding, which a return statement does not move by itself.
  return std::move(receiver);
}

void decode_camo_thread(RequestReceiver<CamoRequest> requests, util::ui_channel::UiSender<CamoResult> results,
                        std::shared_ptr<const CamoDecoder> decoder) {
  // Blocks until a request comes and ends the thread when receive gives none. If requests 4, 5 and
  // 6 are waiting, 4 and 5 are discarded and only 6 is decoded.
  while (auto request = requests.receive()) {
    // Only the newest request matters; the pane ignores answers to the ones it replaced.
    while (auto newer = requests.try_receive()) request = std::move(newer);
    // The sequence is copied after the skipping, so the answer bears the number of the request it
    // was really made for.
    CamoResult result{request->sequence, std::string()};
    auto textures = decoder->decode_camo_textures(*request->source, request->scheme);
    if (textures) {
      result.value = CamoResult::Composed{
          decoder->decode_camouflage(**textures, *request->composition, request->option), request->scheme, *textures};
    } else {
      result.value = std::move(textures.error());
    }
    // A refused result means nobody is left to receive, so the thread stops.
    if (!results.send(std::move(result))) break;
  }
}

CamoWorker start_decode_camo(std::shared_ptr<const CamoDecoder> decoder, util::ui_channel::GuiHandle gui) {
  auto [requests, request_receiver] = request_channel<CamoRequest>();
  auto [results, result_receiver] = util::ui_channel::ui_channel_with_context<CamoResult>(std::move(gui));
  util::threads::spawn_named_thread(
      "decode-camo",
      [receiver = std::move(request_receiver), results = std::move(results), decoder = std::move(decoder)]() mutable {
        decode_camo_thread(std::move(receiver), std::move(results), std::move(decoder));
      });
  return {std::move(requests), std::move(result_receiver)};
}

}  // namespace quillhaven::task::game_files
