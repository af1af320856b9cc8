#include "fonts.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/i18n/translations.hpp"

#include <fontconfig/fontconfig.h>
#include <spdlog/spdlog.h>
#include <stb/stb_truetype.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::shell {
namespace {

constexpr float kFontSize = 16.0f;
// Larger files are not fonts we ship with; the whole file is held in memory while the atlas builds.
constexpr std::uintmax_t kMaxFontFile = 64u << 20;

struct Script {
  const char* name;
  const char* family;             // the Debian font we ask fontconfig for first
  std::u32string_view samples;    // characters the font must have to serve this script
  const char* debian_path;        // where that font lies when fontconfig is unusable
  int oversample_h;
};

constexpr Script kScripts[] = {
    {"Latin, Greek and Cyrillic", "DejaVu Sans", U"AéЖΩ", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 2},
    {"Thai", "Loma", U"กไ", "/usr/share/fonts/truetype/tlwg/Loma.ttf", 2},
    // One font for Chinese, Japanese and Korean; CJK glyphs need no horizontal oversampling.
    {"Chinese, Japanese and Korean", "WenQuanYi Micro Hei", U"中體あア한", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
     1},
};

struct FontFile {
  std::string path;
  int index = 0;
};

using FcConfigPtr = std::unique_ptr<FcConfig, void (*)(FcConfig*)>;

// A configuration of our own, freed after the look-up: the library's global one is never released.
FcConfigPtr load_fontconfig() { return FcConfigPtr(FcInitLoadConfigAndFonts(), &FcConfigDestroy); }

std::optional<FontFile> fontconfig_match(FcConfig* config, const Script& script) {
  if (config == nullptr) return std::nullopt;
  std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(FcPatternCreate(), &FcPatternDestroy);
  std::unique_ptr<FcCharSet, void (*)(FcCharSet*)> wanted(FcCharSetCreate(), &FcCharSetDestroy);
  if (!pattern || !wanted) return std::nullopt;
  for (char32_t c : script.samples) FcCharSetAddChar(wanted.get(), c);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(script.family));
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, void (*)(FcPattern*)> match(FcFontMatch(config, pattern.get(), &result),
                                                         &FcPatternDestroy);
  if (!match) return std::nullopt;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return std::nullopt;
  FontFile found{reinterpret_cast<const char*>(file), 0};
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &found.index);
  return found;
}

// The file's bytes, allocated for the atlas to own, when it is a font that has every sample character.
struct LoadedFont {
  void* data = nullptr;
  int size = 0;
};

std::optional<LoadedFont> load_checked(const FontFile& font, std::u32string_view samples) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(font.path, ec);
  if (ec || size < 12 || size > kMaxFontFile) return std::nullopt;
  std::ifstream in(font.path, std::ios::binary);
  std::unique_ptr<void, void (*)(void*)> data(IM_ALLOC(size), [](void* p) { IM_FREE(p); });
  if (!in.read(static_cast<char*>(data.get()), static_cast<std::streamsize>(size))) return std::nullopt;
  const auto* bytes = static_cast<const unsigned char*>(data.get());
  const int offset = stbtt_GetFontOffsetForIndex(bytes, font.index);
  stbtt_fontinfo info;
  if (offset < 0 || stbtt_InitFont(&info, bytes, offset) == 0) return std::nullopt;
  for (char32_t c : samples) {
    if (stbtt_FindGlyphIndex(&info, static_cast<int>(c)) == 0) return std::nullopt;
  }
  return LoadedFont{data.release(), static_cast<int>(size)};
}

// Fontconfig's choice first (it may be another font with the script), else the Debian path.
std::optional<std::pair<FontFile, LoadedFont>> find_font(FcConfig* config, const Script& script) {
  std::optional<FontFile> candidates[] = {fontconfig_match(config, script), FontFile{script.debian_path, 0}};
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    if (auto loaded = load_checked(*candidate, script.samples)) return std::pair{*candidate, *loaded};
  }
  return std::nullopt;
}

void build_ranges(ImFontAtlas& atlas, ImVector<ImWchar>& ranges) {
  ImFontGlyphRangesBuilder builder;
  // Latin-1 and Cyrillic in full for names and paths the user types or the game provides.
  builder.AddRanges(atlas.GetGlyphRangesDefault());
  builder.AddRanges(atlas.GetGlyphRangesCyrillic());
  i18n::translation_backend().for_each_text(
      [&](std::string_view text) { builder.AddText(text.data(), text.data() + text.size()); });
  ranges.clear();
  builder.BuildRanges(&ranges);
}

}  // namespace

void load_interface_fonts(ImFontAtlas& atlas, ImVector<ImWchar>& ranges) {
  auto log = krev_core::logging::get("quillhaven::shell::fonts");
  const auto start = std::chrono::steady_clock::now();
  build_ranges(atlas, ranges);
  const FcConfigPtr fontconfig = load_fontconfig();
  for (const Script& script : kScripts) {
    const bool main = &script == &kScripts[0];
    auto found = find_font(fontconfig.get(), script);
    if (!found) {
      log->warn("No font for {} text is installed ({} expected); such text shows as boxes", script.name,
                script.family);
      if (main) atlas.AddFontDefault();
      continue;
    }
    ImFontConfig config;
    config.MergeMode = !main;
    config.FontNo = found->first.index;
    config.OversampleH = script.oversample_h;
    config.PixelSnapH = true;
    const auto& name = found->first.path;
    const auto shown = krev_core::utf8_suffix(name, sizeof(config.Name) - 1);
    std::memcpy(config.Name, shown.data(), shown.size());
    config.Name[shown.size()] = '\0';
    atlas.AddFontFromMemoryTTF(found->second.data, found->second.size, kFontSize, &config, ranges.Data);
    log->info("Font for {} text: {} (face {})", script.name, name, found->first.index);
  }
  if (!atlas.Build()) {
    log->warn("The interface fonts do not fit in one texture; using the built-in font");
    atlas.Clear();
    atlas.AddFontDefault();
    atlas.Build();
    return;
  }
  // The font files (megabytes for CJK) are not needed once their glyphs are in the texture.
  atlas.ClearInputData();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  log->info("Font atlas: {} glyph ranges, {}x{} pixels, built in {} ms", ranges.Size / 2, atlas.TexWidth,
            atlas.TexHeight, took.count());
}

}  // namespace quillhaven::shell
