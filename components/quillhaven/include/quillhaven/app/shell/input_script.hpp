#pragma once
// A script of input steps that the frame loop plays into the program as a person's input, so that tests can
// drive the whole program in its real window. Off unless QUILLHAVEN_INPUT_SCRIPT names a script file.
//
// One step a line; `#` starts a comment; texts are in double quotes (\" and \\ inside them):
//   size W H                      the window's inner size
//   move|click|ctrl-click|shift-click|double-click|right-click TARGET   (ctrl-click and shift-click hold Ctrl or
//                                 Shift around the click)
//   drag TARGET to TARGET         press, move over several frames, release
//   key CHORD                     e.g. enter, ctrl+a, escape; held for two frames
//   type "text" [PER_SECOND]      all at once, or this many characters a second as a hand types them
//   wait "text" [SECONDS]         until the text is drawn (default 20 s)
//   wait-gone "text" [SECONDS]    until it is no longer drawn
//   wait-window "title" [SECONDS] until a window whose title holds the text is shown
//   wait-file "path" [SECONDS]    until the file exists and is not empty
//   frames N                      lets N frames pass
//   idle MS ["name"]              sends nothing and asks for no frame for MS milliseconds but one at their end, so
//                                 that only the program's own wake-ups draw; with a name, each frame it draws
//                                 so is saved as "name-1.png", "name-2.png", ... (at most 100)
//   measure MS "name"             as idle, but counts the frames drawn and the process's processor time over the
//                                 MS milliseconds into "name.txt" (lines "frames N", "milliseconds N",
//                                 "processor_seconds X")
//   shot "name.png"               a screenshot into the script's folder
//   close                         closes the window as its title bar's close button does
// A TARGET is a point `X Y` in window points, or `"text"` (the centre of where that text is drawn, the top-most
// place when it is drawn more than once), optionally followed by `alone` (only where no other glyph goes on
// right before or after it: the tab "Settings", not "in Settings."), `first` (the place drawn first, furthest
// back: a button under a table header of the same text) and an offset `DX DY`.
// A step that does not come true in time ends the script: the reason goes to standard error, a screenshot
// "<script name>-failed.png" beside the script, and the window is closed.

#include "quillhaven/app/shell/window.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImDrawData;
struct ImFontAtlas;

namespace quillhaven::app::shell {

inline constexpr const char* kInputScriptVariable = "QUILLHAVEN_INPUT_SCRIPT";

// Which of the places a text is drawn at a target means.
struct TextChoice {
  bool alone = false;  // not drawn as part of a longer text
  bool first = false;  // the place drawn first, not the top-most
};

struct ScriptTarget {
  std::optional<std::string> text;  // empty: the point itself
  TextChoice which;
  float x = 0.0F;  // the point, or the offset from the text's centre
  float y = 0.0F;
};

struct ScriptStep {
  enum class Kind : std::uint8_t {
    Size,
    Move,
    Click,
    DoubleClick,
    RightClick,
    Drag,
    Key,
    Type,
    WaitText,
    WaitGone,
    WaitWindow,
    WaitFile,
    Frames,
    Idle,
    Measure,
    Shot,
    Close
  };
  Kind kind = Kind::Frames;
  int line = 0;
  ScriptTarget target;
  ScriptTarget to;    // where a drag ends
  bool ctrl = false;   // a click with Ctrl held
  bool shift = false;  // a click with Shift held
  std::string text;   // the chord, typed text, waited text, title, file or screenshot name
  int width = 0;      // a size; a number of frames; characters a second; idle milliseconds
  int height = 0;
  std::chrono::milliseconds timeout{20000};
};

[[nodiscard]] std::expected<std::vector<ScriptStep>, std::string> parse_input_script(std::string_view text);

// Where `text` is drawn in a frame whole, found from its glyphs in the frame's vertices: the last (top-most)
// place, or as `which` chooses. Spaces draw nothing, so they match any gap.
struct TextPlace {
  float min_x = 0.0F;
  float min_y = 0.0F;
  float max_x = 0.0F;
  float max_y = 0.0F;
};
std::optional<TextPlace> find_drawn_text(const ImDrawData& frame, const ImFontAtlas& fonts, std::string_view text,
                                         TextChoice which = {});

// Plays a parsed script. The pointer is written into ImGui's input where the platform back end writes the
// one it polls; keys and characters go through the window's own key and character callbacks. Paced typing
// presses and releases each character's key around it, as a keyboard does.
class InputScript {
 public:
  struct Host {
    std::function<void(int key, int action, int mods)> key;
    std::function<void(unsigned int codepoint)> character;
    std::function<void(int width, int height)> resize;
    std::function<Screenshot()> read_pixels;
    std::function<void(std::chrono::milliseconds)> keep_drawing;  // asks for a frame after the delay
    std::function<void()> close;
    std::function<void(const std::string&)> report;  // one line of progress or failure
  };

  InputScript(std::vector<ScriptStep> steps, std::filesystem::path script_path, Host host);

  // Reads and parses the script that QUILLHAVEN_INPUT_SCRIPT names; nothing when the variable is unset.
  // A script that cannot be read fails at once (reported and the window closed).
  static std::optional<InputScript> from_environment(Host host);

  // After the back end's new frame, before ImGui's.
  void before_new_frame();
  // After the frame is rendered, before it is presented: the current step looks at what was drawn.
  void after_render();

  bool running() const { return state_ == State::Running; }
  bool failed() const { return state_ == State::Failed; }

 private:
  enum class State : std::uint8_t { Running, Done, Failed };
  struct InputFrame {
    std::optional<std::pair<float, float>> pointer;
    std::optional<int> press;                     // mouse button
    std::optional<int> release;                   // mouse button
    std::vector<std::pair<int, int>> keys;        // (key, action)
    std::vector<std::pair<int, int>> keys_after;  // after the characters
    int mods = 0;
    std::u32string characters;
    std::optional<std::chrono::steady_clock::time_point> not_before;  // a paced keystroke's time
  };

  static InputFrame pointer_at(std::pair<float, float> at);
  static InputFrame pressed(int button);
  static InputFrame released(int button);
  void fail(const std::string& reason);
  void take_shot(const std::string& name);
  bool step_done(const ScriptStep& step);
  void advance();
  // An idle step's frame: true while it lasts.
  bool idle(const ScriptStep& step, std::chrono::steady_clock::time_point now);
  std::optional<std::pair<float, float>> resolve(const ScriptTarget& target) const;
  void queue_pointer(const ScriptStep& step, std::pair<float, float> at, std::optional<std::pair<float, float>> to);
  [[nodiscard]] bool queue_chord(const ScriptStep& step);

  std::vector<ScriptStep> steps_;
  std::filesystem::path script_path_;
  Host host_;
  std::size_t current_ = 0;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  int frames_left_ = -1;
  std::optional<std::chrono::steady_clock::time_point> idle_start_;
  int idle_shots_ = 0;  // screenshots, or frames counted by a measure step
  double idle_processor_start_ = 0.0;
  std::deque<InputFrame> queued_;
  std::pair<float, float> pointer_{-1.0e9F, -1.0e9F};
  bool buttons_[3] = {false, false, false};
  State state_ = State::Running;
};

}  // namespace quillhaven::app::shell
