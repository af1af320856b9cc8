#pragma once
// A test suite's one window with a real OpenGL context (Mesa's llvmpipe under Xvfb) and the viewport's
// renderer on it; every test must leave no GL error behind.

#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <memory>

namespace qh_test {

template <int Width, int Height>
class GpuWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    quillhaven::app::shell::WindowOptions options;
    options.width = Width;
    options.height = Height;
    auto opened = quillhaven::app::shell::Window::open(options);
    ASSERT_TRUE(opened) << opened.error();
    window = std::move(*opened);
    renderer = quillhaven::viewport_3d::Viewport3dRenderer::create();
  }
  static void TearDownTestSuite() {
    renderer.reset();
    window.reset();
  }
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

  static inline std::unique_ptr<quillhaven::app::shell::Window> window;
  static inline std::shared_ptr<quillhaven::viewport_3d::Viewport3dRenderer> renderer;
};

}  // namespace qh_test
