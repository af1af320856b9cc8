/*
 * Opens a GLFW window with an OpenGL 3.3 core context and a Dear ImGui context on it, then runs
 * the interface one frame per call. open() records each acquired resource in an Impl, so an error
 * return after that point lets Impl's destructor undo the steps already reached. frame() polls
 * input, lets the caller draw, renders and swaps, and can copy the pixels out just before the
 * swap.
 */
#include "quillhaven/shell/window.hpp"

#include "fonts.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <GL/gl.h>

#include <cstdlib>

namespace quillhaven::shell {

// A null handle, a null context or a false flag means that step of open() was not reached, and the
// destructor skips it.
struct Window::Impl {
  GLFWwindow* handle = nullptr;
  ImGuiContext* imgui = nullptr;
  bool backends = false;
  ImVector<ImWchar> font_ranges;  // the atlas refers to them

  // Teardown runs in reverse order: the backends still need the ImGui and OpenGL contexts, and the
  // window must go before GLFW ends. font_ranges is a member, so it is freed after this body, once
  // DestroyContext has released the atlas that points into it.
  ~Impl() {
    if (backends) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplGlfw_Shutdown();
    }
    if (imgui != nullptr) ImGui::DestroyContext(imgui);
    if (handle != nullptr) glfwDestroyWindow(handle);
    glfwTerminate();
  }
};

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
  // Created only after glfwInit succeeds, since its destructor calls glfwTerminate.
  auto impl = std::make_unique<Impl>();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_MAXIMIZED, options.maximized && !options.fullscreen ? GLFW_TRUE : GLFW_FALSE);
  // A null monitor makes an ordinary window. Fullscreen takes over the monitor's current size, so
  // the display need not switch modes; if no mode can be read, the requested size stays.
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
    // GLFWimage wants a mutable pointer, but GLFW only reads the pixels and copies them before the
    // call returns.
    GLFWimage image{options.icon->width, options.icon->height, const_cast<unsigned char*>(options.icon->rgba.data())};
    glfwSetWindowIcon(impl->handle, 1, &image);
  }
  // The swap interval and the OpenGL backend below act on the current context, so this comes
  // before both.
  glfwMakeContextCurrent(impl->handle);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  impl->imgui = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // layouts live in the database, not in imgui.ini
  ImGui::StyleColorsDark();
  load_interface_fonts(*ImGui::GetIO().Fonts, impl->font_ranges);
  // The shader version matches the 3.3 core context hinted above.
  if (!ImGui_ImplGlfw_InitForOpenGL(impl->handle, true) || !ImGui_ImplOpenGL3_Init("#version 330")) {
    return std::unexpected(std::string("cannot start the renderer"));
  }
  impl->backends = true;
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

bool Window::should_close() const { return glfwWindowShouldClose(impl_->handle) != 0; }

void Window::request_close() { glfwSetWindowShouldClose(impl_->handle, GLFW_TRUE); }

// Needs the context current on the calling thread; a null answer from OpenGL becomes an empty
// string.
std::string Window::renderer_name() const {
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name != nullptr ? std::string(name) : std::string();
}

namespace {

// Returns tightly packed RGBA with the top row first. For 2 by 3 pixels a row is 8 bytes, so
// output row 0 is copied from byte offset 16, the last row read.
Screenshot read_back_buffer(int width, int height) {
  Screenshot shot;
  shot.width = width;
  shot.height = height;
  // With no pixels to read, the shot keeps the given size and an empty buffer.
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

}  // namespace

// ImGui widgets may be used only inside `draw`, which runs between NewFrame and Render.
void Window::frame(const std::function<void()>& draw, Screenshot* capture) {
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  draw();
  ImGui::Render();
  int width = 0;
  int height = 0;
  // Asked for in pixels, which can differ from the window size on a scaled display.
  glfwGetFramebufferSize(impl_->handle, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(0.08f, 0.08f, 0.10f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // Read before the swap, after which the back buffer's content is undefined.
  if (capture != nullptr) *capture = read_back_buffer(width, height);
  glfwSwapBuffers(impl_->handle);
}

}  // namespace quillhaven::shell
