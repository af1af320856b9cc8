#pragma once
// Background work on the files of an installed game build: the unpacker's content search, loading
// content/assets.bin into a file listing, and the armor viewer's camouflage decoding worker.

#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/export/camo_textures.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "quillhaven/task/game_files/request_channel.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_viewmodel/unpacker/listing.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven::task::game_files {

using dovuzeruro::data::VirtualPath;
using quillhaven_viewmodel::unpacker::FileListing;

// Content search ("vfs-search").

struct SearchEvent {
  struct Match {
    std::string path;          // the listing's path text, "/gui/a.xml"
    std::string snippet;       // the text around the match
    VirtualPath file;          // to open the file again
    std::uint64_t offset = 0;  // of the match's first byte in the file
  };
  struct Progress {
    std::uint64_t searched = 0;
    std::uint64_t total = 0;
    bool operator==(const Progress&) const = default;
  };
  struct Finished {
    bool truncated = false;  // stopped at kSearchHitLimit hits
  };

  std::variant<Match, Progress, Finished> value;
};

inline constexpr std::size_t kSearchSnippetContext = 30;
inline constexpr std::uint64_t kSearchProgressEvery = 100;
// A search stops after this many hits, so an expression that matches almost everywhere cannot exhaust memory.
inline constexpr std::uint64_t kSearchHitLimit = 100'000;

struct VfsSearchJob {
  std::string text;     // a regular expression; searched as plain text when it is not one
  std::string pattern;  // a file-name wildcard pattern; empty (or not compilable) for every file
  std::shared_ptr<const FileListing> listing;
  std::shared_ptr<std::atomic<bool>> cancel;
  util::ui_channel::UiSender<SearchEvent> events;
};

// The job of "vfs-search". A refused send does not stop it; the cancel flag and the hit limit do.
void vfs_search_thread(VfsSearchJob job);

// Finds the matches of one search text in byte buffers: the compiled expression, or plain bytes when
// the expression is plain text anyway; one per search.
class ContentMatcher {
 public:
  // None when neither the expression nor its escaped literal form compiles.
  static std::unique_ptr<ContentMatcher> compile(const std::string& text);
  virtual ~ContentMatcher() = default;
  // Calls `found(start, end)` for every non-empty match, left to right, not overlapping.
  template <class F>
  void for_each_match(std::string_view content, F&& found) const {
    std::size_t from = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    while (from <= content.size() && next(content, from, start, end)) {
      if (end > start) found(start, end);
      from = end > start ? end : start + 1;
    }
  }
  // The first match at or after `from`; false when there is none.
  virtual bool next(std::string_view content, std::size_t from, std::size_t& start, std::size_t& end) const = 0;
};

struct VfsSearch {
  util::ui_channel::UiReceiver<SearchEvent> events;
  std::shared_ptr<std::atomic<bool>> cancel;
};

// Starts "vfs-search" on a channel that asks for a repaint 100 ms after an event.
VfsSearch start_vfs_search(std::string text, std::string pattern, std::shared_ptr<const FileListing> listing,
                           util::ui_channel::GuiHandle gui);

// The content/assets.bin listing ("load-assets-bin").

struct AssetsBinListing {
  VirtualPath root;  // of the container's own file system
  std::shared_ptr<const FileListing> listing;
};
// The listing, or the failure text ("the build has no content/assets.bin", ...).
using AssetsBinResult = std::expected<AssetsBinListing, std::string>;

// The job of "load-assets-bin": opens the container below `build_root` and lists it.
void load_assets_bin_thread(VirtualPath build_root, util::ui_channel::UiSender<AssetsBinResult> result);
// Starts "load-assets-bin"; the result arrives on the returned receiver.
util::ui_channel::UiReceiver<AssetsBinResult> start_load_assets_bin(VirtualPath build_root,
                                                                    util::ui_channel::GuiHandle gui);

// Camouflage decoding ("decode-camo").

// What the armor pane decodes with. The source and the scheme ids come from the model export; the other
// records belong to the armor panes, and this worker only hands them through.
using dovuzeruro::model_export::CamoSchemeId;
using dovuzeruro::model_export::CamoSource;
using dovuzeruro::model_export::ShipModel;
}  // namespace quillhaven::task::game_files

namespace quillhaven::armor_common::ship_loading {
struct CamoComposition;
struct DecodedCamo;
struct ComposedCamo;
}  // namespace quillhaven::armor_common::ship_loading

namespace quillhaven::task::game_files {

struct CamoRequest {
  std::shared_ptr<const CamoSource> source;
  std::shared_ptr<const armor_common::ship_loading::CamoComposition> composition;
  std::uint8_t option = 0;
  std::uint64_t sequence = 0;
  CamoSchemeId scheme;
};

struct CamoResult {
  struct Composed {
    std::shared_ptr<const armor_common::ship_loading::ComposedCamo> textures;
    CamoSchemeId scheme;
    std::shared_ptr<const armor_common::ship_loading::DecodedCamo> decoded;  // what the pane caches for the scheme
  };
  std::uint64_t sequence = 0;
  std::variant<Composed, std::string> value;  // the composed textures, or the failure text
};

// The two decoding steps: the scheme's textures (failure: the debug form of the scheme look-up error),
// then the pane's composition of them.
class CamoDecoder {
 public:
  virtual ~CamoDecoder() = default;
  [[nodiscard]] virtual std::expected<std::shared_ptr<const armor_common::ship_loading::DecodedCamo>, std::string>
  decode_camo_textures(const CamoSource& source, CamoSchemeId scheme) const = 0;
  virtual std::shared_ptr<const armor_common::ship_loading::ComposedCamo> decode_camouflage(
      const armor_common::ship_loading::DecodedCamo& textures,
      const armor_common::ship_loading::CamoComposition& composition, std::uint8_t option) const = 0;
};

// The job of "decode-camo": decodes only the newest of the waiting requests, until the pane releases
// either end.
void decode_camo_thread(RequestReceiver<CamoRequest> requests, util::ui_channel::UiSender<CamoResult> results,
                        std::shared_ptr<const CamoDecoder> decoder);

// The pane's ends of a running worker. Releasing either one ends it.
struct CamoWorker {
  RequestSender<CamoRequest> requests;
  util::ui_channel::UiReceiver<CamoResult> results;
};
// Starts "decode-camo" with a new request channel and result channel.
CamoWorker start_decode_camo(std::shared_ptr<const CamoDecoder> decoder, util::ui_channel::GuiHandle gui);

}  // namespace quillhaven::task::game_files
