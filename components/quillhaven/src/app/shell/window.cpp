#include "quillhaven/app/shell/window.hpp"

#include "krev_core/logging.hpp"

#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/shell/frame_capture.hpp"
#include "quillhaven/app/shell/frame_damage.hpp"
#include "quillhaven/app/shell/hidden_draws.hpp"
#include "quillhaven/app/textures/texture_changes.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace quillhaven::app::shell {

namespace {

using Clock = std::chrono::steady_clock;

// Repaint requests of one window. Any thread may ask; the frame loop takes them. A request wakes the
// loop's event wait only when it moves the next frame earlier, so a stream of delayed requests costs
// one wake-up.
class WindowWaker final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {
    std::lock_guard lock(mutex_);
    if (std::exchange(now_, true)) return;
    post_locked();
  }
  void request_repaint_after(std::chrono::nanoseconds delay, std::source_location) override {
    const auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(delay);
    std::lock_guard lock(mutex_);
    if (deadline_ && *deadline_ <= at) return;
    deadline_ = at;
    post_locked();
  }

  bool take_due(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    bool due = std::exchange(now_, false);
    if (deadline_ && *deadline_ <= now) {
      deadline_.reset();
      due = true;
    }
    return due;
  }
  std::optional<Clock::time_point> deadline() const {
    std::lock_guard lock(mutex_);
    return deadline_;
  }
  // The window system goes away; later requests only record.
  void detach() {
    std::lock_guard lock(mutex_);
    attached_ = false;
  }

 private:
  void post_locked() {
    if (attached_) glfwPostEmptyEvent();
  }

  mutable std::mutex mutex_;
  bool now_ = false;
  std::optional<Clock::time_point> deadline_;
  bool attached_ = true;
};

// A key, character or mouse button event of the window system, in the order it came.
struct InputEvent {
  enum class Kind { Key, Character, Button };
  Kind kind = Kind::Key;
  int key = 0;  // the button of a Button event
  int scancode = 0;
  int action = 0;
  int mods = 0;
  unsigned int codepoint = 0;
};

constexpr int kCommandMods = GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER;

}  // namespace

struct Window::Impl {
  GLFWwindow* handle = nullptr;
  std::shared_ptr<WindowWaker> waker = std::make_shared<WindowWaker>();
  bool input_seen = true;  // the first frame is drawn without input
  std::array<float, 4> clear_colour{0.08F, 0.08F, 0.10F, 1.0F};
  ImGuiContext* imgui = nullptr;
  bool backends = false;
  gui_setup::GuiContext gui;                         // the atlas refers to its fonts and ranges
  std::vector<std::filesystem::path> dropped_files;  // since the last take_dropped_files
  std::vector<Window::FontChange> font_changes;      // made before the next frame
  std::function<void()> before_new_frame;
  std::function<void()> after_render;
  // ImGui 1.86 reads each key's and button's state once per frame, so a press and its release inside one
  // frame would never be seen. Key, character and mouse button events wait here and reach ImGui's own
  // callbacks at the start of a frame, each key changing state at most once per frame; what follows a second
  // change waits, in order, for the next frame. Typing into a text field only needs its characters, so a
  // key that typed one may go down and up many times in a frame. A click waits for the frame after the
  // characters typed before it, and the characters after it for the frame after the click, so that each
  // lands in the field that had the keyboard when it was typed.
  std::deque<InputEvent> queued_input;
  GLFWkeyfun imgui_key = nullptr;
  GLFWcharfun imgui_char = nullptr;
  GLFWmousebuttonfun imgui_button = nullptr;
  // The buttons as the delivered events left them, and those pressed in the frame being started.
  std::array<bool, 5> buttons_down{};
  std::array<bool, 5> buttons_pressed{};
  // Set once the window system has delivered a button through the queue; until then ImGui's own reading of
  // the buttons stands (events handed to the back end directly, as tests and input scripts do).
  bool buttons_queued = false;
  // The window's back buffer loses its pixels at each swap: a framebuffer of our own keeps the last frame,
  // which is copied in before the frame draws only what changed, and what was drawn is copied back. The
  // drawing itself stays in the back buffer, where it rounds as the whole frame's would.
  std::shared_ptr<textures::TextureChanges> texture_changes = std::make_shared<textures::TextureChanges>();
  FrameDamage damage;
  bool redraw_changes_only = true;
  GLuint kept_frame = 0;
  GLuint kept_pixels = 0;
  int kept_width = 0;
  int kept_height = 0;
  ImTextureID reported_atlas = nullptr;
  long redrawn_pixels = 0;  // by the last frame

  // Makes the framebuffer that keeps the frame for this size; false when it cannot be made.
  bool make_kept_frame(int width, int height) {
    if (!redraw_changes_only || width <= 0 || height <= 0) return false;
    if (kept_frame != 0 && kept_width == width && kept_height == height) return true;
    delete_kept_frame();
    glGenFramebuffers(1, &kept_frame);
    glGenRenderbuffers(1, &kept_pixels);
    glBindRenderbuffer(GL_RENDERBUFFER, kept_pixels);
    glRenderbufferStorage(GL_RENDERBUFFER, kept_format(), width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, kept_frame);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, kept_pixels);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      krev_core::logging::get("quillhaven::app")->warn("The window draws every frame whole: its OpenGL context cannot keep a frame");
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      delete_kept_frame();
      redraw_changes_only = false;
      return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    kept_width = width;
    kept_height = height;
    damage.forget();
    return true;
  }
  // Copies pixels between the kept frame and the back buffer, rectangles from the bottom left.
  void copy_kept(bool into_window, int x, int y, int w, int h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, into_window ? kept_frame : 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into_window ? 0 : kept_frame);
    glBlitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // The window's own format, so that blending rounds as it would there.
  static GLenum kept_format() {
    GLint alpha = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    return alpha > 0 ? GL_RGBA8 : GL_RGB8;
  }
  void delete_kept_frame() {
    if (kept_frame != 0) glDeleteFramebuffers(1, &kept_frame);
    if (kept_pixels != 0) glDeleteRenderbuffers(1, &kept_pixels);
    kept_frame = 0;
    kept_pixels = 0;
    damage.forget();
  }
  // The font atlas changes only when the fonts do.
  void report_font_atlas() {
    const ImTextureID atlas = ImGui::GetIO().Fonts->TexID;
    if (atlas == reported_atlas) return;
    if (reported_atlas != nullptr) texture_changes->released(reported_atlas);
    if (atlas != nullptr) texture_changes->uploaded(atlas, false);
    reported_atlas = atlas;
  }

  void queue(const InputEvent& event) {
    queued_input.push_back(event);
    input_seen = true;
  }

  // A press that types a character (the window system sends the character right after it) without a
  // command modifier, while a text field has the keyboard.
  bool typing_press(bool text_wanted) const {
    const InputEvent& event = queued_input.front();
    return text_wanted && event.action == GLFW_PRESS && (event.mods & kCommandMods) == 0 && queued_input.size() > 1 &&
           queued_input[1].kind == InputEvent::Kind::Character;
  }

  void deliver_queued_input(bool text_wanted) {
    using Kind = InputEvent::Kind;
    std::vector<int> changed;  // the keys pressed or released in this frame
    std::vector<int> typing;   // the keys that typed a character in this frame
    std::vector<int> pressed;  // the buttons pressed in this frame
    bool typed = false;
    bool clicked = false;
    while (!queued_input.empty()) {
      const InputEvent event = queued_input.front();
      if (event.kind == Kind::Button) {
        if (typed) break;
        if (event.action == GLFW_PRESS) {
          if (std::find(pressed.begin(), pressed.end(), event.key) != pressed.end()) break;
          pressed.push_back(event.key);
        }
        clicked = true;
      } else {
        if (clicked) break;
        if (event.kind == Kind::Key && (event.action == GLFW_PRESS || event.action == GLFW_RELEASE)) {
          const bool typed_key = std::find(typing.begin(), typing.end(), event.key) != typing.end();
          if (typing_press(text_wanted)) {
            if (!typed_key) typing.push_back(event.key);
          } else if (!(event.action == GLFW_RELEASE && typed_key)) {
            if (std::find(changed.begin(), changed.end(), event.key) != changed.end()) break;
            changed.push_back(event.key);
          }
        }
        typed = true;
      }
      queued_input.pop_front();
      switch (event.kind) {
        case Kind::Character:
          if (imgui_char != nullptr) imgui_char(handle, event.codepoint);
          break;
        case Kind::Key:
          if (imgui_key != nullptr) imgui_key(handle, event.key, event.scancode, event.action, event.mods);
          break;
        case Kind::Button:
          buttons_queued = true;
          if (event.key >= 0 && event.key < static_cast<int>(buttons_down.size())) {
            buttons_down[static_cast<std::size_t>(event.key)] = event.action == GLFW_PRESS;
            if (event.action == GLFW_PRESS) buttons_pressed[static_cast<std::size_t>(event.key)] = true;
          }
          if (imgui_button != nullptr) imgui_button(handle, event.key, event.action, event.mods);
          break;
      }
    }
  }

  // Over what the back end read of the window system's buttons now: the buttons as the queue has them.
  void apply_buttons() {
    if (!buttons_queued) return;
    ImGuiIO& io = ImGui::GetIO();
    for (std::size_t i = 0; i < buttons_down.size(); ++i) {
      io.MouseDown[i] = buttons_down[i] || buttons_pressed[i];
      buttons_pressed[i] = false;
    }
  }

  ~Impl() {
    waker->detach();
    if (handle != nullptr) delete_kept_frame();
    if (backends) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplGlfw_Shutdown();
    }
    if (imgui != nullptr) ImGui::DestroyContext(imgui);
    if (handle != nullptr) glfwDestroyWindow(handle);
    glfwTerminate();
  }
};

namespace {

Window::Impl& impl_of(GLFWwindow* handle) { return *static_cast<Window::Impl*>(glfwGetWindowUserPointer(handle)); }
void mark_input(GLFWwindow* handle) { impl_of(handle).input_seen = true; }

// Installed before the ImGui back end, which keeps them and still calls them for the events it handles
// itself; the others (cursor motion, size, refresh, minimising, dropped files) are only ours.
void install_input_callbacks(Window::Impl& impl) {
  glfwSetWindowUserPointer(impl.handle, &impl);
  glfwSetKeyCallback(impl.handle, [](GLFWwindow* w, int, int, int, int) { mark_input(w); });
  glfwSetCharCallback(impl.handle, [](GLFWwindow* w, unsigned int) { mark_input(w); });
  glfwSetMouseButtonCallback(impl.handle, [](GLFWwindow* w, int, int, int) { mark_input(w); });
  glfwSetScrollCallback(impl.handle, [](GLFWwindow* w, double, double) { mark_input(w); });
  glfwSetCursorPosCallback(impl.handle, [](GLFWwindow* w, double, double) { mark_input(w); });
  glfwSetCursorEnterCallback(impl.handle, [](GLFWwindow* w, int) { mark_input(w); });
  glfwSetWindowFocusCallback(impl.handle, [](GLFWwindow* w, int) { mark_input(w); });
  glfwSetWindowSizeCallback(impl.handle, [](GLFWwindow* w, int, int) { mark_input(w); });
  glfwSetFramebufferSizeCallback(impl.handle, [](GLFWwindow* w, int, int) { mark_input(w); });
  glfwSetWindowRefreshCallback(impl.handle, [](GLFWwindow* w) { mark_input(w); });
  glfwSetWindowIconifyCallback(impl.handle, [](GLFWwindow* w, int) { mark_input(w); });
  glfwSetDropCallback(impl.handle, [](GLFWwindow* w, int count, const char** paths) {
    auto& target = impl_of(w);
    for (int i = 0; i < count; ++i) {
      if (paths[i] != nullptr) target.dropped_files.emplace_back(paths[i]);
    }
    target.input_seen = true;
  });
}

}  // namespace

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::expected<std::unique_ptr<Window>, std::string> Window::open(const WindowOptions& options) {
  // Mesa reads this when the context is created; the hardware driver is then never loaded.
  if (options.software_rasteriser) ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  if (glfwInit() == GLFW_FALSE) {
    const char* description = nullptr;
    glfwGetError(&description);
    return std::unexpected(std::string("cannot start the window system: ") +
                           (description != nullptr ? description : "unknown error"));
  }
  auto impl = std::make_unique<Impl>();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_MAXIMIZED, options.maximized && !options.fullscreen ? GLFW_TRUE : GLFW_FALSE);
  GLFWmonitor* monitor = options.fullscreen ? glfwGetPrimaryMonitor() : nullptr;
  int width = options.width;
  int height = options.height;
  if (monitor != nullptr) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) width = mode->width, height = mode->height;
  }
  impl->handle = glfwCreateWindow(width, height, options.title.c_str(), monitor, nullptr);
  if (impl->handle == nullptr) {
    const char* description = nullptr;
    glfwGetError(&description);
    return std::unexpected(std::string("cannot open the window: ") +
                           (description != nullptr ? description : "unknown error"));
  }
  glfwSetWindowSizeLimits(impl->handle, options.min_width, options.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (options.position && monitor == nullptr)
    glfwSetWindowPos(impl->handle, options.position->first, options.position->second);
  if (options.icon && !options.icon->rgba.empty()) {
    GLFWimage image{options.icon->width, options.icon->height, const_cast<unsigned char*>(options.icon->rgba.data())};
    glfwSetWindowIcon(impl->handle, 1, &image);
  }
  glfwMakeContextCurrent(impl->handle);
  glfwSwapInterval(1);
  install_input_callbacks(*impl);

  IMGUI_CHECKVERSION();
  impl->imgui = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // layouts live in the database, not in imgui.ini
  (void)gui_setup::set_up_gui_context(impl->gui, *ImGui::GetIO().Fonts);
  // The stored theme and zoom are applied once the persisted state is loaded; until then, the defaults.
  gui_setup::apply_style(impl->gui.options, gui_setup::effective_theme(impl->gui.options));
  if (!ImGui_ImplGlfw_InitForOpenGL(impl->handle, true) || !ImGui_ImplOpenGL3_Init("#version 330")) {
    return std::unexpected(std::string("cannot start the renderer"));
  }
  impl->backends = true;
  // Over the back end's callbacks, which the queue then calls at the start of a frame.
  impl->imgui_key = glfwSetKeyCallback(impl->handle, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    impl_of(w).queue({InputEvent::Kind::Key, key, scancode, action, mods, 0});
  });
  impl->imgui_char = glfwSetCharCallback(impl->handle, [](GLFWwindow* w, unsigned int codepoint) {
    impl_of(w).queue({InputEvent::Kind::Character, 0, 0, 0, 0, codepoint});
  });
  impl->imgui_button = glfwSetMouseButtonCallback(impl->handle, [](GLFWwindow* w, int button, int action, int mods) {
    impl_of(w).queue({InputEvent::Kind::Button, button, 0, action, mods, 0});
  });
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

util::ui_channel::GuiHandle Window::gui_handle() const { return impl_->waker; }

gui_setup::GuiContext& Window::gui_context() { return impl_->gui; }

state::tab_state::MainWindowGeometry Window::geometry() const {
  state::tab_state::MainWindowGeometry out;
  int width = 0;
  int height = 0;
  glfwGetWindowSize(impl_->handle, &width, &height);
  out.inner_size = {static_cast<float>(width), static_cast<float>(height)};
  int x = 0;
  int y = 0;
  // The position that opening the window sets again, so a saved window reopens where it was.
  glfwGetWindowPos(impl_->handle, &x, &y);
  out.outer_position = std::array{static_cast<float>(x), static_cast<float>(y)};
  out.fullscreen = glfwGetWindowMonitor(impl_->handle) != nullptr;
  out.maximized = glfwGetWindowAttrib(impl_->handle, GLFW_MAXIMIZED) != 0;
  return out;
}

bool Window::minimised() const { return glfwGetWindowAttrib(impl_->handle, GLFW_ICONIFIED) != 0; }

bool Window::take_input() { return std::exchange(impl_->input_seen, false); }

bool Window::has_queued_input() const { return !impl_->queued_input.empty(); }

std::vector<std::filesystem::path> Window::take_dropped_files() { return std::exchange(impl_->dropped_files, {}); }

bool Window::take_repaint_request(std::chrono::steady_clock::time_point now) { return impl_->waker->take_due(now); }

std::optional<std::chrono::steady_clock::time_point> Window::repaint_deadline() const {
  return impl_->waker->deadline();
}

void Window::wait_events(std::optional<std::chrono::steady_clock::time_point> until) {
  if (!until) {
    glfwWaitEvents();
    return;
  }
  const double seconds = std::chrono::duration<double>(*until - Clock::now()).count();
  if (seconds <= 0.0) {
    glfwPollEvents();
    return;
  }
  glfwWaitEventsTimeout(seconds);
}

bool Window::should_close() const { return glfwWindowShouldClose(impl_->handle) != 0; }

void Window::request_close() { glfwSetWindowShouldClose(impl_->handle, GLFW_TRUE); }

std::string Window::renderer_name() const {
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name != nullptr ? std::string(name) : std::string();
}

namespace {

Screenshot read_back_buffer(int width, int height) {
  Screenshot shot;
  shot.width = width;
  shot.height = height;
  if (width <= 0 || height <= 0) return shot;
  const auto row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> bottom_up(row * static_cast<std::size_t>(height));
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  shot.rgba.resize(bottom_up.size());
  // OpenGL rows run bottom-up.
  for (int y = 0; y < height; ++y) {
    std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(height - 1 - y)), row,
                shot.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
  }
  return shot;
}

// The picture of what the frame draws up to the ImGui window `top`, leaving out what lies over that window
// (toasts, popups, tooltips); the back buffer is then drawn again in full to be presented. The whole frame
// when that window drew nothing.
Screenshot read_up_to_window(ImDrawData& frame, ImGuiID top, int width, int height) {
  std::vector<ImDrawList*> lists = lists_up_to_window(frame, top);
  if (lists.empty()) return read_back_buffer(width, height);
  ImDrawData part = frame;
  part.CmdLists = lists.data();
  part.CmdListsCount = static_cast<int>(lists.size());
  part.TotalVtxCount = 0;
  part.TotalIdxCount = 0;
  for (const ImDrawList* list : lists) {
    part.TotalVtxCount += list->VtxBuffer.Size;
    part.TotalIdxCount += list->IdxBuffer.Size;
  }
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(&part);
  Screenshot shot = read_back_buffer(width, height);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(&frame);
  return shot;
}

}  // namespace

void Window::frame(const std::function<void()>& draw, Screenshot* capture,
                   const std::function<std::uint32_t()>& capture_top_window) {
  glfwPollEvents();
  // Whether a text field had the keyboard in the frame before.
  impl_->deliver_queued_input(ImGui::GetIO().WantTextInput);
  if (!impl_->font_changes.empty()) {
    auto changes = std::move(impl_->font_changes);
    impl_->font_changes.clear();
    for (const auto& change : changes) change(impl_->gui, *ImGui::GetIO().Fonts);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    if (impl_->reported_atlas != nullptr) impl_->texture_changes->released(impl_->reported_atlas);
    impl_->reported_atlas = nullptr;
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  ImGui_ImplOpenGL3_NewFrame();
  impl_->report_font_atlas();
  ImGui_ImplGlfw_NewFrame();
  impl_->apply_buttons();
  if (impl_->before_new_frame) impl_->before_new_frame();
  ImGui::NewFrame();
  draw();
  ImGui::Render();
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(impl_->handle, &width, &height);
  ImDrawData& drawn = *ImGui::GetDrawData();
  const bool kept = impl_->make_kept_frame(width, height);
  glViewport(0, 0, width, height);
  const auto& [red, green, blue, alpha] = impl_->clear_colour;
  std::optional<std::vector<PixelRect>> redrawn;
  if (kept) {
    redrawn = impl_->damage.changed(drawn, ImGui::ColorConvertFloat4ToU32(ImVec4(red, green, blue, alpha)),
                                    impl_->texture_changes.get());
    const bool whole = redrawn->size() == 1 && redrawn->front() == PixelRect{0, 0, width, height};
    if (!whole) impl_->copy_kept(true, 0, 0, width, height);
  }
  impl_->redrawn_pixels = 0;
  if (redrawn) {
    for (const PixelRect& rect : *redrawn) impl_->redrawn_pixels += rect.area();
  } else {
    impl_->redrawn_pixels = static_cast<long>(std::max(width, 0)) * std::max(height, 0);
  }
  // Scissored clears, pixels from the bottom left.
  const auto clear = [&](const std::array<float, 4>& colour, int x, int y, int w, int h) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  };
  if (redrawn) {
    for (const PixelRect& rect : *redrawn) clear(impl_->clear_colour, rect.x0, height - rect.y1, rect.x1 - rect.x0, rect.y1 - rect.y0);
  } else {
    glClearColor(red, green, blue, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const HiddenDrawClip hidden(drawn, atlas.TexID, atlas.TexUvWhitePixel,
                                redrawn ? std::optional<std::span<const PixelRect>>(*redrawn) : std::nullopt,
                                impl_->texture_changes.get());
    for (const HiddenDrawClip::Fill& fill : hidden.first_fills()) {
      // Clearing the main window's background costs far less than shading it.
      const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(fill.colour);
      clear({colour.x, colour.y, colour.z, colour.w}, fill.x, fill.y, fill.width, fill.height);
    }
    ImGui_ImplOpenGL3_RenderDrawData(&drawn);
  }
  if (kept) {
    glDisable(GL_SCISSOR_TEST);
    for (const PixelRect& rect : *redrawn) {
      impl_->copy_kept(false, rect.x0, height - rect.y1, rect.x1 - rect.x0, rect.y1 - rect.y0);
    }
  }
  if (capture != nullptr) {
    const ImGuiID top = capture_top_window ? capture_top_window() : 0;
    *capture = top != 0 ? read_up_to_window(*ImGui::GetDrawData(), top, width, height) : read_back_buffer(width, height);
  }
  if (impl_->after_render) impl_->after_render();
  glfwSwapBuffers(impl_->handle);
}

void Window::set_frame_hooks(std::function<void()> before_new_frame, std::function<void()> after_render) {
  impl_->before_new_frame = std::move(before_new_frame);
  impl_->after_render = std::move(after_render);
}

// The callbacks installed now (the queue's, which pass to the back end's), as the window system would call them.
void Window::send_key(int key, int action, int mods) {
  GLFWkeyfun installed = glfwSetKeyCallback(impl_->handle, nullptr);
  glfwSetKeyCallback(impl_->handle, installed);
  if (installed != nullptr) installed(impl_->handle, key, glfwGetKeyScancode(key), action, mods);
}

void Window::send_character(unsigned int codepoint) {
  GLFWcharfun installed = glfwSetCharCallback(impl_->handle, nullptr);
  glfwSetCharCallback(impl_->handle, installed);
  if (installed != nullptr) installed(impl_->handle, codepoint);
}

void Window::set_size(int width, int height) { glfwSetWindowSize(impl_->handle, width, height); }

Screenshot Window::read_pixels() const {
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(impl_->handle, &width, &height);
  return read_back_buffer(width, height);
}

void Window::set_clear_colour(std::array<float, 4> colour) { impl_->clear_colour = colour; }

void Window::set_redraw_changes_only(bool on) {
  impl_->redraw_changes_only = on;
  if (!on) impl_->delete_kept_frame();
}

std::shared_ptr<textures::TextureChanges> Window::texture_changes() const { return impl_->texture_changes; }

long Window::redrawn_pixels() const { return impl_->redrawn_pixels; }

void Window::change_fonts(FontChange change) {
  if (change) impl_->font_changes.push_back(std::move(change));
}

}  // namespace quillhaven::app::shell
