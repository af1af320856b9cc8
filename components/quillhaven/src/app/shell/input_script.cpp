/*
 * Plays a text script of user input against a Dear ImGui application that runs on GLFW. The script
 * is parsed up front into steps. After a rendered frame, advance() carries steps out until one has
 * to wait or has put input in queued_, and before_new_frame() then hands that queue to the host
 * callbacks and ImGuiIO one entry per frame. Steps that name a text find it by matching glyph
 * quads in the vertex buffers of the frame just drawn, so the application needs no widget
 * identifiers. A failure reports its reason, takes a screenshot and asks the host to close.
 */
#include "quillhaven/app/shell/input_script.hpp"

#include "qh_platform/processors.hpp"
#include "quillhaven/app/shell/screenshot.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace quillhaven::app::shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Kind = ScriptStep::Kind;

// One word or quoted text of a script line. The quoted flag outlives the quotes so that "to" or
// "12" in quotes stays a text and is not taken for the keyword or the number.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a line in one pass. A '#' or a quote has its special meaning only where a token begins:
// a#b is one word. A line with nothing but blanks or a comment gives an empty list, which
// parse_input_script skips.
std::expected<std::vector<Token>, std::string> tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token token{{}, true};
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          token.text.push_back(line[i + 1]);
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          token.text.push_back(line[i++]);
        }
      }
      if (!closed) return std::unexpected(std::string("a text without its closing quote"));
      tokens.push_back(std::move(token));
    } else {
      Token token;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') token.text.push_back(line[i++]);
      tokens.push_back(std::move(token));
    }
  }
  return tokens;
}

// Accepts a token only if the whole of it is a number: "12px" leaves ptr short of end and gives
// nullopt.
std::optional<float> number(const Token& token) {
  if (token.quoted) return std::nullopt;
  float value = 0.0F;
  const char* begin = token.text.data();
  const char* end = begin + token.text.size();
  // std::from_chars takes a minus sign but no plus, so the plus of an offset such as +10 is
  // stepped over here.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// A target starting at tokens[at]; `at` moves past it.
std::expected<ScriptTarget, std::string> parse_target(const std::vector<Token>& tokens, std::size_t& at) {
  ScriptTarget target;
  if (at < tokens.size() && tokens[at].quoted) {
    target.text = tokens[at++].text;
    // The choice words may come in either order and both may be given. The first other word ends
    // the loop and stays unread for the caller, which is how the "to" of a drag survives.
    for (; at < tokens.size() && !tokens[at].quoted; ++at) {
      if (tokens[at].text == "alone") {
        target.which.alone = true;
      } else if (tokens[at].text == "first") {
        target.which.first = true;
      } else {
        break;
      }
    }
    // After a text the two numbers are an offset from its centre: "Save" alone 10 -4 gives x = 10
    // and y = -4. A single number is not consumed, and the caller rejects it as a leftover.
    if (at + 1 < tokens.size() && number(tokens[at]) && number(tokens[at + 1])) {
      target.x = *number(tokens[at]);
      target.y = *number(tokens[at + 1]);
      at += 2;
    }
    return target;
  }
  if (at + 1 < tokens.size() && number(tokens[at]) && number(tokens[at + 1])) {
    target.x = *number(tokens[at]);
    target.y = *number(tokens[at + 1]);
    at += 2;
    return target;
  }
  return std::unexpected(std::string("a target is X Y or a quoted text"));
}

// The three click spellings share one kind; parse_step tells them apart by looking at the word
// again. The string_view keys refer to string literals, so they stay valid for the life of the
// static map.
const std::map<std::string_view, Kind, std::less<>>& step_names() {
  static const std::map<std::string_view, Kind, std::less<>> names = {
      {"size", Kind::Size},
      {"move", Kind::Move},
      {"click", Kind::Click},
      {"ctrl-click", Kind::Click},
      {"shift-click", Kind::Click},
      {"double-click", Kind::DoubleClick},
      {"right-click", Kind::RightClick},
      {"drag", Kind::Drag},
      {"key", Kind::Key},
      {"type", Kind::Type},
      {"wait", Kind::WaitText},
      {"wait-gone", Kind::WaitGone},
      {"wait-window", Kind::WaitWindow},
      {"wait-file", Kind::WaitFile},
      {"frames", Kind::Frames},
      {"idle", Kind::Idle},
      {"measure", Kind::Measure},
      {"shot", Kind::Shot},
      {"close", Kind::Close},
  };
  return names;
}

// Needs at least one token. Kinds with a fixed shape check their own token count and return inside
// the switch; the others move `at` past what they read and break, so that the check after the
// switch can refuse leftovers.
std::expected<ScriptStep, std::string> parse_step(const std::vector<Token>& tokens) {
  const auto found = step_names().find(tokens[0].text);
  if (tokens[0].quoted || found == step_names().end())
    return std::unexpected("unknown step \"" + tokens[0].text + "\"");
  ScriptStep step;
  step.kind = found->second;
  step.ctrl = tokens[0].text == "ctrl-click";
  step.shift = tokens[0].text == "shift-click";
  std::size_t at = 1;
  // Reads the quoted token at `at` into step.text and moves on. `what` names the expected thing in
  // the error message.
  auto quoted = [&](const char* what) -> std::expected<void, std::string> {
    if (at >= tokens.size() || !tokens[at].quoted) return std::unexpected(std::string(what) + " in double quotes");
    step.text = tokens[at++].text;
    return {};
  };
  switch (step.kind) {
    case Kind::Size: {
      if (tokens.size() != 3 || !number(tokens[1]) || !number(tokens[2]))
        return std::unexpected(std::string("size takes a width and a height"));
      // The field width serves several kinds: pixels here, characters a second for Type,
      // milliseconds for Idle and Measure, a frame count for Frames.
      step.width = static_cast<int>(*number(tokens[1]));
      step.height = static_cast<int>(*number(tokens[2]));
      if (step.width < 1 || step.height < 1) return std::unexpected(std::string("a size is positive"));
      return step;
    }
    case Kind::Move:
    case Kind::Click:
    case Kind::DoubleClick:
    case Kind::RightClick:
    case Kind::Drag: {
      auto target = parse_target(tokens, at);
      if (!target) return std::unexpected(target.error());
      step.target = *target;
      if (step.kind == Kind::Drag) {
        if (at >= tokens.size() || tokens[at].quoted || tokens[at].text != "to")
          return std::unexpected(std::string("drag takes a target, \"to\" and a target"));
        // `at` now stands behind "to", so the second parse_target reads the end point by the same
        // rules as the start.
        ++at;
        auto to = parse_target(tokens, at);
        if (!to) return std::unexpected(to.error());
        step.to = *to;
      }
      break;
    }
    case Kind::Key:
      if (tokens.size() < 2 || tokens[1].quoted)
        return std::unexpected(std::string("key takes a chord such as ctrl+a"));
      step.text = tokens[at++].text;
      break;
    case Kind::Type:
    case Kind::Shot:
    case Kind::WaitText:
    case Kind::WaitGone:
    case Kind::WaitWindow:
    case Kind::WaitFile: {
      if (auto text = quoted(step.kind == Kind::Shot ? "a file name" : "a text"); !text)
        return std::unexpected(text.error());
      // The name is later joined to the script's own directory, so a slash or a leading dot is
      // refused: "main.png" passes, "out/main.png" and "../main.png" do not.
      if (step.kind == Kind::Shot &&
          (step.text.empty() || step.text.find('/') != std::string::npos || step.text.starts_with(".")))
        return std::unexpected(std::string("a screenshot's name is a plain file name"));
      // Of the kinds in this case, the four waits may carry a time-out, while Type may carry a
      // pace and Shot takes nothing after its name.
      const bool waits = step.kind != Kind::Type && step.kind != Kind::Shot;
      if (step.kind == Kind::Type && at < tokens.size()) {
        const auto rate = number(tokens[at]);
        if (!rate || *rate < 1.0F || *rate > 1000.0F)
          return std::unexpected(std::string("a typing pace is 1 to 1000 characters a second"));
        step.width = static_cast<int>(*rate);
        ++at;
      }
      if (waits && at < tokens.size()) {
        const auto seconds = number(tokens[at]);
        if (!seconds || *seconds <= 0.0F) return std::unexpected(std::string("a time-out is a number of seconds"));
        // Seconds become whole milliseconds: 2.5 gives 2500. Without a number the step keeps its
        // default time-out.
        step.timeout = std::chrono::milliseconds(static_cast<long long>(*seconds * 1000.0F));
        ++at;
      }
      break;
    }
    case Kind::Close:
      if (tokens.size() != 1) return std::unexpected(std::string("close takes nothing"));
      return step;
    case Kind::Idle: {
      const auto ms = tokens.size() >= 2 ? number(tokens[1]) : std::nullopt;
      // The upper bound is 600000 ms, ten minutes. The lower bound of 1 ms matters for Measure
      // too, since idle() divides by the elapsed time, which is at least this long.
      if (!ms || *ms < 1.0F || *ms > 600000.0F || tokens.size() > 3 || (tokens.size() == 3 && !tokens[2].quoted))
        return std::unexpected(std::string("idle takes milliseconds and maybe a screenshot name"));
      step.width = static_cast<int>(*ms);
      if (tokens.size() == 3) {
        // This is a name stem, not a full file name: idle() appends a counter and ".png".
        step.text = tokens[2].text;
        if (step.text.empty() || step.text.find('/') != std::string::npos || step.text.starts_with("."))
          return std::unexpected(std::string("a screenshot's name is a plain file name"));
      }
      return step;
    }
    case Kind::Measure: {
      const auto ms = tokens.size() == 3 ? number(tokens[1]) : std::nullopt;
      if (!ms || *ms < 1.0F || *ms > 600000.0F || !tokens[2].quoted || tokens[2].text.empty() ||
          tokens[2].text.find('/') != std::string::npos || tokens[2].text.starts_with("."))
        return std::unexpected(std::string("measure takes milliseconds and a plain file name"));
      step.width = static_cast<int>(*ms);
      step.text = tokens[2].text;
      return step;
    }
    case Kind::Frames:
      if (tokens.size() != 2 || !number(tokens[1]) || *number(tokens[1]) < 0.0F)
        return std::unexpected(std::string("frames takes a count"));
      step.width = static_cast<int>(*number(tokens[1]));
      return step;
  }
  // Reached by the kinds that break out of the switch. For them `at` is below the token count if
  // something was left unread, so tokens[at] exists here.
  if (at != tokens.size()) return std::unexpected("unexpected \"" + tokens[at].text + "\"");
  return step;
}

// Decodes with ImGui's own routine, so the code points are the ones ImGui looks up when it draws
// the same text.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    unsigned int c = 0;
    const int used = ImTextCharFromUtf8(&c, at, end);
    // A call that consumed nothing would leave `at` in place and loop forever.
    if (used <= 0) break;
    at += used;
    out.push_back(c);
  }
  return out;
}

// The corners of a glyph in the font atlas. They identify the glyph wherever it is drawn and at
// whatever scale or colour, which positions could not do.
struct GlyphQuad {
  float u0, v0, u1, v1;
};

// Whole seconds, plus one truncated decimal if there is a remainder: 2000 gives "2 s", 2500 gives
// "2.5 s" and 1290 gives "1.2 s".
std::string seconds_text(std::chrono::milliseconds time) {
  const auto ms = time.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) text += "." + std::to_string(ms % 1000 / 100);
  return text + " s";
}

// The tolerance absorbs float noise and still separates neighbouring texels, which lie about
// 2.4e-4 apart even in an atlas 4096 pixels wide.
bool same(float a, float b) { return std::abs(a - b) < 1e-6F; }

// A glyph drawn by ImFont::RenderText: four vertices, the first at (u0, v0), the third at (u1, v1).
bool quad_at(const ImVector<ImDrawVert>& vertices, int at, const GlyphQuad& glyph) {
  if (at + 3 >= vertices.Size) return false;
  const ImDrawVert& first = vertices[at];
  const ImDrawVert& third = vertices[at + 2];
  return same(first.uv.x, glyph.u0) && same(first.uv.y, glyph.v0) && same(third.uv.x, glyph.u1) &&
         same(third.uv.y, glyph.v1);
}

// The clip rectangle of the command that draws each vertex of a list; vertices no command draws get an empty one.
std::vector<ImVec4> vertex_clips(const ImDrawList& list) {
  // With the empty rectangle as the default, the clip test in find_drawn_text fails for a vertex
  // that no command draws, so leftovers in the buffer do not count as visible text.
  std::vector<ImVec4> clips(static_cast<std::size_t>(list.VtxBuffer.Size), ImVec4(0.0F, 0.0F, 0.0F, 0.0F));
  for (const ImDrawCmd& command : list.CmdBuffer) {
    // A callback command draws no triangles of its own, so it has no clip to record.
    if (command.UserCallback != nullptr) continue;
    for (unsigned int i = 0; i < command.ElemCount; ++i) {
      const std::size_t index = command.IdxOffset + i;
      if (index >= static_cast<std::size_t>(list.IdxBuffer.Size)) break;
      // Indices are relative to the command's VtxOffset, which is non-zero once a large list is
      // split. Without adding it the clip would land on the wrong vertex.
      const std::size_t vertex = command.VtxOffset + list.IdxBuffer[static_cast<int>(index)];
      if (vertex < clips.size()) clips[vertex] = command.ClipRect;
    }
  }
  return clips;
}

// Looks up the last part of a chord. Names are lower case and must match exactly. Letters and
// digits rely on GLFW numbering them in a row: "c" is GLFW_KEY_A + 2. The second value is a
// modifier mask, 0 for each name here.
std::optional<std::pair<int, int>> chord_key(std::string_view name) {
  static const std::map<std::string_view, int, std::less<>> named = {
      {"enter", GLFW_KEY_ENTER},    {"escape", GLFW_KEY_ESCAPE},
      {"tab", GLFW_KEY_TAB},        {"backspace", GLFW_KEY_BACKSPACE},
      {"delete", GLFW_KEY_DELETE},  {"up", GLFW_KEY_UP},
      {"down", GLFW_KEY_DOWN},      {"left", GLFW_KEY_LEFT},
      {"right", GLFW_KEY_RIGHT},    {"home", GLFW_KEY_HOME},
      {"end", GLFW_KEY_END},        {"space", GLFW_KEY_SPACE},
      {"pageup", GLFW_KEY_PAGE_UP}, {"pagedown", GLFW_KEY_PAGE_DOWN},
      {"f1", GLFW_KEY_F1},
  };
  if (auto found = named.find(name); found != named.end()) return std::pair(found->second, 0);
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return std::pair(GLFW_KEY_A + (name[0] - 'a'), 0);
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return std::pair(GLFW_KEY_0 + (name[0] - '0'), 0);
  return std::nullopt;
}

// The key (and its modifiers) that types a character on a US keyboard, for the few characters paths and names use.
std::optional<std::pair<int, int>> typing_key(char32_t c) {
  if (c >= 'a' && c <= 'z') return std::pair(GLFW_KEY_A + static_cast<int>(c - 'a'), 0);
  if (c >= 'A' && c <= 'Z') return std::pair(GLFW_KEY_A + static_cast<int>(c - 'A'), GLFW_MOD_SHIFT);
  if (c >= '0' && c <= '9') return std::pair(GLFW_KEY_0 + static_cast<int>(c - '0'), 0);
  switch (c) {
    case '/': return std::pair(GLFW_KEY_SLASH, 0);
    case '.': return std::pair(GLFW_KEY_PERIOD, 0);
    case '-': return std::pair(GLFW_KEY_MINUS, 0);
    case '_': return std::pair(GLFW_KEY_MINUS, GLFW_MOD_SHIFT);
    case ' ': return std::pair(GLFW_KEY_SPACE, 0);
    // The character is still typed without a key: advance() sends its character event and leaves
    // out the press and release.
    default: return std::nullopt;
  }
}

// Looks at ImGui's window list instead of the drawn glyphs. Part of a title is enough, so "Sett"
// finds "Settings".
bool window_shown(std::string_view title) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr) return false;
  for (ImGuiWindow* window : context->Windows) {
    // ImGui keeps windows in this list after they are no longer submitted, so being listed does
    // not mean being on screen.
    if (!window->Active || window->Hidden) continue;
    std::string_view name = window->Name;
    // ImGui does not display what follows "##" in a name, so it is cut off before the comparison.
    // Without "##", find gives npos and the whole name remains.
    name = name.substr(0, name.find("##"));
    if (name.find(title) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

// Stops at the first bad line and returns its message with the line number; the steps read so far
// are dropped. Blank and comment lines make no step but are counted, so the numbers match a text
// editor.
std::expected<std::vector<ScriptStep>, std::string> parse_input_script(std::string_view text) {
  std::vector<ScriptStep> steps;
  int line_number = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    // The last line may lack a newline: find then gives npos and min turns it into the text's end.
    // Start becomes end + 1, past the size, and the loop stops.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    ++line_number;
    auto tokens = tokenize(text.substr(start, end - start));
    if (!tokens) return std::unexpected("line " + std::to_string(line_number) + ": " + tokens.error());
    if (!tokens->empty()) {
      auto step = parse_step(*tokens);
      if (!step) return std::unexpected("line " + std::to_string(line_number) + ": " + step.error());
      step->line = line_number;
      steps.push_back(std::move(*step));
    }
    start = end + 1;
  }
  return steps;
}

// A glyph drawn at `at` on the line of `line_top`, its near edge closer to `edge` than a space would put it:
// the matched text goes on there ("Settings." around "Settings"). `space` is a space's width as drawn.
bool glyph_touches(const ImVector<ImDrawVert>& vertices, int at, float space, float line_top, float edge, bool before) {
  if (at < 0 || at + 3 >= vertices.Size) return false;
  const ImDrawVert& first = vertices[at];
  const ImDrawVert& third = vertices[at + 2];
  // Filled shapes sample one white texel, so their corners share a texture coordinate. Such a quad
  // beside a label, a background for instance, is not a letter.
  const bool glyph_uv = first.uv.x != third.uv.x && first.uv.y != third.uv.y;
  // Glyph tops differ within a line, as with "x" and "h", so the comparison is loose: with a space
  // of 4 pixels, tops up to 16 pixels apart count as the same line.
  if (!glyph_uv || std::abs(first.pos.y - line_top) > 4.0F * space) return false;
  const float gap = before ? edge - third.pos.x : first.pos.x - edge;
  // With a space of 4 pixels, a gap between -8 and 2.8 counts as touching. The negative side
  // allows for glyphs that overlap; the upper limit stays below a full space so that a separate
  // word does not count.
  return gap > -2.0F * space && gap < 0.7F * space;
}

// For each font, turns the text into the run of quads it would draw and searches the vertex lists
// for that run. The same character has different atlas corners in another font or size, hence the
// outer loop. The result spans the first glyph's top left to the last glyph's bottom right.
std::optional<TextPlace> find_drawn_text(const ImDrawData& frame, const ImFontAtlas& fonts, std::string_view text,
                                         TextChoice which) {
  const std::u32string characters = decode_utf8(text);
  std::optional<TextPlace> found;
  std::pair<int, int> found_at{-1, -1};  // (list, vertex): the list drawn last lies on top
  for (ImFont* font : fonts.Fonts) {
    std::vector<GlyphQuad> glyphs;
    const ImFontGlyph* first_glyph = nullptr;
    for (char32_t c : characters) {
      if (c == '\n' || c == '\r') continue;
      const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
      // Spaces and line breaks draw no quad, so they take no part in the match: "Save as" is
      // looked for as six consecutive glyphs.
      if (glyph == nullptr || !glyph->Visible) continue;
      glyphs.push_back({glyph->U0, glyph->V0, glyph->U1, glyph->V1});
      if (first_glyph == nullptr) first_glyph = glyph;
    }
    // Text with nothing visible in it has no quads to look for, so it is not found.
    if (glyphs.empty()) continue;
    const ImFontGlyph* space_glyph = font->FindGlyphNoFallback(' ');
    // A font without a space glyph gets a quarter of its size as an estimate.
    const float space_advance = space_glyph != nullptr ? space_glyph->AdvanceX : font->FontSize * 0.25F;
    for (int list = 0; list < frame.CmdListsCount; ++list) {
      const ImVector<ImDrawVert>& vertices = frame.CmdLists[list]->VtxBuffer;
      const std::vector<ImVec4> clips = vertex_clips(*frame.CmdLists[list]);
      // Moves on by one vertex, not four, because shapes with other vertex counts may come before
      // the text and shift its alignment.
      for (int at = 0; at + 4 * static_cast<int>(glyphs.size()) <= vertices.Size; ++at) {
        bool whole = true;
        for (std::size_t g = 0; g < glyphs.size() && whole; ++g) {
          whole = quad_at(vertices, at + 4 * static_cast<int>(g), glyphs[g]);
        }
        if (!whole) continue;
        const ImDrawVert& first = vertices[at];
        // The third vertex of the last glyph is its bottom right corner. With three glyphs
        // starting at vertex 100 it is vertex 100 + 8 + 2 = 110.
        const ImDrawVert& last = vertices[at + 4 * static_cast<int>(glyphs.size() - 1) + 2];
        // Text clipped away (a tab label past its bar, a row scrolled out of its child) cannot be clicked.
        const ImVec2 centre((first.pos.x + last.pos.x) / 2.0F, (first.pos.y + last.pos.y) / 2.0F);
        const ImVec4& clip = clips[static_cast<std::size_t>(at)];
        if (!(centre.x >= clip.x && centre.x < clip.z && centre.y >= clip.y && centre.y < clip.w)) continue;
        if (which.alone) {
          // The text may be drawn larger or smaller than the font's own size.
          const float drawn = vertices[at + 2].pos.y - first.pos.y;
          const float own = first_glyph->Y1 - first_glyph->Y0;
          // Scales the space to the drawn size: if the first glyph is 10 high in the font and 15
          // high on screen, an advance of 4 becomes 6.
          const float space = space_advance * (own > 0.0F ? drawn / own : 1.0F);
          const int after = at + 4 * static_cast<int>(glyphs.size());
          // The quads directly before and after the run are tested, because a longer word puts its
          // other letters there.
          if (glyph_touches(vertices, at - 4, space, first.pos.y, first.pos.x, true) ||
              glyph_touches(vertices, after, space, first.pos.y, last.pos.x, false)) {
            continue;
          }
        }
        // Pairs compare by list, then by vertex. By default the greatest one wins, the text drawn
        // last and so on top; with `first` the smallest wins. The comparison runs across fonts
        // too, so their order does not decide.
        if (!found || (which.first ? std::pair(list, at) < found_at : std::pair(list, at) > found_at)) {
          found_at = {list, at};
          found = TextPlace{first.pos.x, first.pos.y, last.pos.x, last.pos.y};
        }
      }
    }
  }
  return found;
}

// The host's callbacks are optional, and each is tested before it is called, here and in the other
// methods.
InputScript::InputScript(std::vector<ScriptStep> steps, fs::path script_path, Host host)
    : steps_(std::move(steps)), script_path_(std::move(script_path)), host_(std::move(host)) {
  if (host_.report) host_.report("input script: " + std::to_string(steps_.size()) + " steps");
}

// An unset or empty variable means no script and gives nullopt. A script that cannot be read or
// parsed still gives an object, already failed, so the cause reaches the host. The host's report,
// read_pixels and close may therefore be called before this returns.
std::optional<InputScript> InputScript::from_environment(Host host) {
  const char* named = std::getenv(kInputScriptVariable);
  if (named == nullptr || *named == '\0') return std::nullopt;
  const fs::path path(named);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Tests the file, not `text`: copying an empty file sets the fail bit on `text`, and an empty
  // script is to count as one without steps.
  if (!in) {
    InputScript script({}, path, std::move(host));
    script.fail("cannot read " + path.string());
    return script;
  }
  auto steps = parse_input_script(text.str());
  if (!steps) {
    InputScript script({}, path, std::move(host));
    script.fail(steps.error());
    return script;
  }
  return InputScript(std::move(*steps), path, std::move(host));
}

// Works once, and only while running. The state changes before the callbacks, so a second failure
// during them does nothing. For login.txt the picture is login-failed.png in the same directory.
void InputScript::fail(const std::string& reason) {
  if (state_ != State::Running) return;
  state_ = State::Failed;
  if (host_.report) host_.report("input script failed: " + reason);
  take_shot(script_path_.stem().string() + "-failed.png");
  if (host_.close) host_.close();
}

// Saves beside the script. A picture that cannot be written is reported but does not fail the
// script.
void InputScript::take_shot(const std::string& name) {
  if (!host_.read_pixels) return;
  std::string error;
  const fs::path path = script_path_.parent_path() / name;
  if (!save_png(host_.read_pixels(), path, error) && host_.report) host_.report("input script: " + error);
}

// Call this after the back end has polled its input and before ImGui::NewFrame, so that the values
// set here are the ones ImGui reads. Once the script is done or failed it leaves ImGuiIO alone and
// the real pointer counts again.
void InputScript::before_new_frame() {
  if (state_ != State::Running) return;
  ImGuiIO& io = ImGui::GetIO();
  // At most one entry is played per frame, so ImGui sees a press and its release as separate
  // frames. An entry whose time has not come also holds back those behind it, which keeps the
  // order.
  if (!queued_.empty() && (!queued_.front().not_before || *queued_.front().not_before <= Clock::now())) {
    InputFrame frame = std::move(queued_.front());
    queued_.pop_front();
    // Position and buttons are kept in members, since an entry names only what changes: a button
    // stays down until an entry releases it.
    if (frame.pointer) pointer_ = *frame.pointer;
    if (frame.press) buttons_[*frame.press] = true;
    if (frame.release) buttons_[*frame.release] = false;
    // Presses go out first, then characters, then keys_after, the order in which a real keystroke
    // reaches the application.
    for (const auto& [key, action] : frame.keys) {
      if (host_.key) host_.key(key, action, frame.mods);
    }
    for (char32_t c : frame.characters) {
      if (host_.character) host_.character(static_cast<unsigned int>(c));
    }
    for (const auto& [key, action] : frame.keys_after) {
      if (host_.key) host_.key(key, action, frame.mods);
    }
  }
  // In place of the pointer the back end polled from the window system.
  io.MousePos = ImVec2(pointer_.first, pointer_.second);
  // Written on each running frame, even with nothing queued, because the back end's polling would
  // otherwise let the real mouse buttons through.
  for (int button = 0; button < 3; ++button) io.MouseDown[button] = buttons_[button];
}

// Without a text, x and y are the position itself. With one they are added to its centre: a text
// from (100, 20) to (160, 36) and an offset of 10 -4 give (140, 24). Nullopt means not drawn at
// present, and advance() tries again after the next frame.
std::optional<std::pair<float, float>> InputScript::resolve(const ScriptTarget& target) const {
  if (!target.text) return std::pair(target.x, target.y);
  // The draw data holds the last frame from ImGui::Render until the next NewFrame, which is why
  // steps are carried out from after_render().
  const ImDrawData* frame = ImGui::GetDrawData();
  if (frame == nullptr) return std::nullopt;
  auto place = find_drawn_text(*frame, *ImGui::GetIO().Fonts, *target.text, target.which);
  if (!place) return std::nullopt;
  return std::pair((place->min_x + place->max_x) / 2.0F + target.x, (place->min_y + place->max_y) / 2.0F + target.y);
}

InputScript::InputFrame InputScript::pointer_at(std::pair<float, float> at) {
  InputFrame frame;
  frame.pointer = at;
  return frame;
}

InputScript::InputFrame InputScript::pressed(int button) {
  InputFrame frame;
  frame.press = button;
  return frame;
}

InputScript::InputFrame InputScript::released(int button) {
  InputFrame frame;
  frame.release = button;
  return frame;
}

// Queues a whole mouse gesture, one entry per frame. A plain click takes five: move, settle,
// press, release, settle; with a held modifier it takes eight. For a Drag, `to` must be set.
void InputScript::queue_pointer(const ScriptStep& step, std::pair<float, float> at,
                                std::optional<std::pair<float, float>> to) {
  // The modifier held around the click, pressed a frame before it and let go a frame after.
  const int held_key = step.ctrl ? GLFW_KEY_LEFT_CONTROL : step.shift ? GLFW_KEY_LEFT_SHIFT : 0;
  if (held_key != 0) {
    InputFrame hold;
    hold.mods = step.ctrl ? GLFW_MOD_CONTROL : GLFW_MOD_SHIFT;
    hold.keys.emplace_back(held_key, GLFW_PRESS);
    queued_.push_back(std::move(hold));
  }
  queued_.push_back(pointer_at(at));
  queued_.push_back({});  // hover settles before the press
  // Button 1 is the right one in ImGui, 0 the left. Double clicks and drags use the left.
  const int button = step.kind == Kind::RightClick ? 1 : 0;
  switch (step.kind) {
    case Kind::Move: break;
    // Queues the first press and release, then falls through for the second. The four entries
    // follow each other directly so that ImGui counts them as one double click.
    case Kind::DoubleClick:
      queued_.push_back(pressed(button));
      queued_.push_back(released(button));
      [[fallthrough]];
    case Kind::Click:
    case Kind::RightClick:
      queued_.push_back(pressed(button));
      queued_.push_back(released(button));
      break;
    case Kind::Drag: {
      queued_.push_back(pressed(button));
      constexpr int kSteps = 12;
      // Moves in twelve equal parts, the last at t = 1 on the end point: from 0 to 120 it goes 10,
      // 20 and so on to 120. A single jump would skip what lies between.
      for (int i = 1; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps;
        queued_.push_back(
            pointer_at(std::pair(at.first + (to->first - at.first) * t, at.second + (to->second - at.second) * t)));
      }
      // Keeps the button down at the end point for two more frames, so that whatever reacts to a
      // hovering drag can do so before the release.
      queued_.push_back({});
      queued_.push_back({});
      queued_.push_back(released(button));
      break;
    }
    default: break;
  }
  queued_.push_back({});
  if (held_key != 0) {
    InputFrame let_go;
    let_go.keys.emplace_back(held_key, GLFW_RELEASE);
    queued_.push_back(std::move(let_go));
    queued_.push_back({});
  }
}

// Splits a chord such as ctrl+shift+s at the plus signs. All parts but the last must be modifiers
// and the last a name chord_key knows, so "ctrl" by itself is refused. On false nothing has been
// queued.
bool InputScript::queue_chord(const ScriptStep& step) {
  std::vector<std::string_view> parts;
  std::string_view chord = step.text;
  while (!chord.empty()) {
    const auto plus = chord.find('+');
    parts.push_back(chord.substr(0, plus));
    chord = plus == std::string_view::npos ? std::string_view() : chord.substr(plus + 1);
  }
  if (parts.empty()) return false;
  int mods = 0;
  std::vector<int> modifier_keys;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "ctrl") {
      mods |= GLFW_MOD_CONTROL;
      modifier_keys.push_back(GLFW_KEY_LEFT_CONTROL);
    } else if (parts[i] == "shift") {
      mods |= GLFW_MOD_SHIFT;
      modifier_keys.push_back(GLFW_KEY_LEFT_SHIFT);
    } else if (parts[i] == "alt") {
      mods |= GLFW_MOD_ALT;
      modifier_keys.push_back(GLFW_KEY_LEFT_ALT);
    } else {
      return false;
    }
  }
  const auto key = chord_key(parts.back());
  if (!key) return false;
  InputFrame press;
  press.mods = mods;
  // Modifiers go down before the key and come up after it, as on a keyboard. The empty entry
  // between press and release gives the application a frame with the chord held.
  for (int modifier : modifier_keys) press.keys.emplace_back(modifier, GLFW_PRESS);
  press.keys.emplace_back(key->first, GLFW_PRESS);
  queued_.push_back(std::move(press));
  queued_.push_back({});
  InputFrame release;
  release.keys.emplace_back(key->first, GLFW_RELEASE);
  for (int modifier : modifier_keys) release.keys.emplace_back(modifier, GLFW_RELEASE);
  queued_.push_back(std::move(release));
  queued_.push_back({});
  return true;
}

// Answers for the wait kinds whether their condition holds at this moment; it does not block. The
// time-out is kept by advance().
bool InputScript::step_done(const ScriptStep& step) {
  const ImDrawData* frame = ImGui::GetDrawData();
  auto drawn = [&](const std::string& text) {
    return frame != nullptr && find_drawn_text(*frame, *ImGui::GetIO().Fonts, text).has_value();
  };
  switch (step.kind) {
    case Kind::WaitText: return drawn(step.text);
    // With no draw data the text counts as not drawn, so this wait is then over at once.
    case Kind::WaitGone: return !drawn(step.text);
    case Kind::WaitWindow: return window_shown(step.text);
    case Kind::WaitFile: {
      std::error_code ec;
      // An empty file does not count, so one just created but not yet written keeps the wait
      // going. On error file_size returns the largest value, so `!ec` is what rejects a file that
      // vanished between the two calls. A relative path starts at the working directory, not at
      // the script's.
      return fs::is_regular_file(step.text, ec) && fs::file_size(step.text, ec) > 0 && !ec;
    }
    default: return false;
  }
}

// Shared by Idle and Measure; true means the step is still running. The first call notes the start
// and asks for one frame at the end. A call before that time means something else caused a frame,
// which is saved as a picture or counted.
bool InputScript::idle(const ScriptStep& step, Clock::time_point now) {
  constexpr int kMostShots = 100;
  if (!idle_start_) {
    // The one frame it asks for: its end.
    idle_start_ = now;
    idle_shots_ = 0;
    idle_processor_start_ = qh_platform::process_processor_seconds();
    if (host_.keep_drawing) host_.keep_drawing(std::chrono::milliseconds(step.width));
    return true;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *idle_start_);
  if (elapsed.count() < step.width) {
    // A frame asked for earlier may have taken the place of the one at the end.
    if (host_.keep_drawing) host_.keep_drawing(std::chrono::milliseconds(step.width) - elapsed);
    if (step.kind == ScriptStep::Kind::Measure) {
      // Measure counts without a limit and takes no pictures; kMostShots bounds only the files an
      // Idle step writes.
      ++idle_shots_;
    } else if (!step.text.empty() && idle_shots_ < kMostShots) {
      const std::string name = step.text + "-" + std::to_string(++idle_shots_) + ".png";
      take_shot(name);
      if (host_.report)
        host_.report("input script: drawn while idle " + name + " at " + std::to_string(elapsed.count()) + " ms");
    }
    return true;
  }
  // Ends the period, so that the next Idle or Measure step starts afresh and after_render() goes
  // back to asking for frames.
  idle_start_.reset();
  if (step.kind == ScriptStep::Kind::Measure) {
    // The frame at the end is the step's own: only those before it count.
    const double processor = qh_platform::process_processor_seconds() - idle_processor_start_;
    // Replaces the result of an earlier run with the same name.
    std::ofstream out(script_path_.parent_path() / (step.text + ".txt"), std::ios::trunc);
    out << "frames " << idle_shots_ << "\nmilliseconds " << elapsed.count() << "\nprocessor_seconds " << processor
        << "\n";
    if (host_.report) {
      // The share of one core in percent: 0.5 processor seconds in 2000 ms give 0.5 * 100000 /
      // 2000 = 25. It can pass 100 if several threads work.
      host_.report("input script: measured " + step.text + ": " + std::to_string(idle_shots_) + " frames in " +
                   std::to_string(elapsed.count()) + " ms, " +
                   std::to_string(static_cast<int>(processor * 100000.0 / static_cast<double>(elapsed.count()))) +
                   "% of a core");
    }
  }
  return false;
}

// Call this after ImGui::Render, while the frame's draw data is still there to search.
void InputScript::after_render() {
  if (state_ != State::Running) return;
  advance();
  // During an Idle or Measure step, asking for frames here would itself cause the drawing that the
  // step is meant to detect.
  if (idle_start_) return;
  // Paced keystrokes are due at their own times; a frame at 15 ms is close enough to each.
  if (host_.keep_drawing) host_.keep_drawing(std::chrono::milliseconds(15));
}

// Carries out steps in order. Those that need no frame, such as Shot or Close, follow each other
// in one call; a step that queued input or is not done yet ends the call, and the next frame goes
// on from there.
void InputScript::advance() {
  // The next step must see the effect of the input before it, so nothing starts until the queue is
  // played out.
  if (!queued_.empty()) return;
  while (current_ < steps_.size()) {
    const ScriptStep& step = steps_[current_];
    const auto now = Clock::now();
    // The time-out runs from the moment the step is first reached, not from the start of the
    // script.
    if (!deadline_) deadline_ = now + step.timeout;
    const std::string where = "line " + std::to_string(step.line) + ": ";
    bool done = false;
    switch (step.kind) {
      case Kind::Size:
        if (host_.resize) host_.resize(step.width, step.height);
        // Three frames without input let the window and layout take the new size before the next
        // step looks for text.
        for (int i = 0; i < 3; ++i) queued_.push_back({});
        done = true;
        break;
      case Kind::Frames:
        // -1 marks a count not yet started. With "frames 2" the first two calls count down and
        // return, and the third finds 0 and finishes the step.
        if (frames_left_ < 0) frames_left_ = step.width;
        if (frames_left_ == 0) {
          frames_left_ = -1;
          done = true;
        } else {
          --frames_left_;
          return;
        }
        break;
      case Kind::Shot:
        take_shot(step.text);
        done = true;
        break;
      case Kind::Close:
        if (host_.close) host_.close();
        done = true;
        break;
      case Kind::Key:
        if (!queue_chord(step)) {
          fail(where + "unknown key chord \"" + step.text + "\"");
          return;
        }
        done = true;
        break;
      case Kind::Type:
        if (step.width > 0) {
          // At 20 characters a second the strokes are 50000 microseconds apart, so the third is
          // due 100 ms after the start. Each takes a frame of its own, so slow frames make the
          // typing slower than asked.
          const auto every = std::chrono::microseconds(1000000 / step.width);
          int index = 0;
          for (char32_t c : decode_utf8(step.text)) {
            InputFrame stroke;
            stroke.characters.push_back(c);
            stroke.not_before = now + every * index++;
            if (const auto key = typing_key(c)) {
              stroke.mods = key->second;
              stroke.keys.emplace_back(key->first, GLFW_PRESS);
              stroke.keys_after.emplace_back(key->first, GLFW_RELEASE);
            }
            queued_.push_back(std::move(stroke));
          }
          queued_.push_back({});
        } else {
          // Without a pace the whole text arrives in one frame as character events, with no key
          // presses.
          queued_.emplace_back();
          queued_.back().characters = decode_utf8(step.text);
          queued_.push_back({});
        }
        done = true;
        break;
      case Kind::Idle:
      case Kind::Measure:
        if (idle(step, now)) return;
        done = true;
        break;
      case Kind::Move:
      case Kind::Click:
      case Kind::DoubleClick:
      case Kind::RightClick:
      case Kind::Drag: {
        const auto at = resolve(step.target);
        // Both ends of a drag are looked up in the same frame, and nothing is queued until both
        // are found. For the other kinds `to` just repeats `at`.
        const auto to = step.kind == Kind::Drag ? resolve(step.to) : at;
        if (at && to) {
          queue_pointer(step, *at, to);
          done = true;
        } else if (now >= *deadline_) {
          // A target given by coordinates resolves at once, so the missing one is a text, and the
          // message can name it.
          const auto& missing = at ? step.to : step.target;
          fail(where + "\"" + missing.text.value_or("") + "\" was not drawn within " + seconds_text(step.timeout));
          return;
        }
        break;
      }
      case Kind::WaitText:
      case Kind::WaitGone:
      case Kind::WaitWindow:
      case Kind::WaitFile:
        // The condition is tested before the deadline, so a wait that comes true on the very last
        // look still succeeds.
        done = step_done(step);
        if (!done && now >= *deadline_) {
          static const std::map<Kind, const char*> what = {{Kind::WaitText, "was not drawn"},
                                                           {Kind::WaitGone, "was still drawn"},
                                                           {Kind::WaitWindow, "no window showed"},
                                                           {Kind::WaitFile, "no file appeared at"}};
          fail(where + what.at(step.kind) + " \"" + step.text + "\" within " + seconds_text(step.timeout));
          return;
        }
        break;
    }
    if (!done) return;
    if (host_.report) host_.report("input script: done line " + std::to_string(step.line));
    ++current_;
    deadline_.reset();
    // The last step may end the program (Quit) before its queued input has all been played.
    if (current_ == steps_.size() && host_.report) host_.report("input script: finished");
    // Leaves the state at Running even after the last step, so that before_new_frame() goes on
    // playing what is queued. A later call with an empty queue skips the loop and sets Done.
    if (!queued_.empty()) return;
  }
  // A script without steps does not enter the loop, so its end is reported here.
  if (steps_.empty() && host_.report) host_.report("input script: finished");
  state_ = State::Done;
}

}  // namespace quillhaven::app::shell
