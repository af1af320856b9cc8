/*
 * Builds the OpenGL objects that the 3D viewport draws with and turns its plain descriptors into
 * GL state. Names made here are wrapped in a shared GlName that deletes the object with the last
 * reference, so the GL context has to be current both when they are made and when they are
 * dropped. Viewport3dRenderer::create makes what meshes share: one program, three pipelines over
 * it, a sampler and the fallback textures. A frame runs through OffscreenTarget: begin binds and
 * clears the multisampled framebuffer, the pipelines and texture groups are bound for the draws,
 * and end resolves the samples into a texture and resets state.
 */
#include "quillhaven/viewport_3d/renderer.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/viewport_3d/shading.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>

namespace quillhaven::viewport_3d {

namespace {

auto log() { return krev_core::logging::get("quillhaven::viewport_3d"); }

// Takes ownership of the GL name: the object is deleted when the last copy of the handle goes, so
// the raw name must not be deleted by hand afterwards.
SharedGl make(GLuint name, GlName::Kind kind) { return std::make_shared<const GlName>(name, kind); }

GLenum gl_compare(CompareFunction compare) {
  switch (compare) {
    case CompareFunction::Never: return GL_NEVER;
    case CompareFunction::Less: return GL_LESS;
    case CompareFunction::LessEqual: return GL_LEQUAL;
    case CompareFunction::Equal: return GL_EQUAL;
    case CompareFunction::Greater: return GL_GREATER;
    case CompareFunction::NotEqual: return GL_NOTEQUAL;
    case CompareFunction::GreaterEqual: return GL_GEQUAL;
    // Leaves the switch for the return below, which also gives a value outside the enum a defined
    // result.
    case CompareFunction::Always: break;
  }
  return GL_ALWAYS;
}

GLenum gl_blend(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: break;
  }
  return GL_ONE_MINUS_SRC_ALPHA;
}

GLint gl_address(AddressMode mode) { return mode == AddressMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE; }

// GL packs the filter within a level and the filter between levels into one constant, so the two
// modes make four cases: Linear with a Nearest mipmap gives GL_LINEAR_MIPMAP_NEAREST.
GLint gl_min_filter(FilterMode min, FilterMode mipmap) {
  if (min == FilterMode::Linear)
    return mipmap == FilterMode::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
  return mipmap == FilterMode::Linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

// Returns the shader name even when compilation fails; the error is logged here and the link in
// create_shader_program then fails too. The caller deletes the shader. The entry name serves the
// log text only.
GLuint compile(GLenum kind, const std::string& source, std::string_view entry) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string message(1024, '\0');
    GLsizei length = 0;
    glGetShaderInfoLog(shader, static_cast<GLsizei>(message.size()), &length, message.data());
    // GL reports the length without the terminating null, so this cuts the padding off the
    // message; a log of more than 1023 characters arrives shortened.
    message.resize(static_cast<std::size_t>(length));
    log()->error("The 3D viewport's {} stage does not compile: {}", entry, message);
  }
  return shader;
}

// "viewport_3d_shader": both entry points linked into one program, its blocks and samplers put at the
// binding points and units of the two groups.
SharedGl create_shader_program() {
  const GLuint vertex = compile(GL_VERTEX_SHADER, shader_source(Stage::Vertex), "vs_main");
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, shader_source(Stage::Fragment), "fs_main");
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  // Locations bound this way take effect at the next link, so the loop has to come before
  // glLinkProgram. A layout(location) in the shader text wins over this call, so the layout and
  // the shader must agree.
  for (const VertexAttribute& attribute : vertex_buffer_layout().attributes) {
    glBindAttribLocation(program, attribute.location, std::string(attribute.name).c_str());
  }
  glLinkProgram(program);
  // The linked program keeps its own executable. Detaching first lets glDeleteShader free the
  // stages at once instead of when the program goes.
  glDetachShader(program, vertex);
  glDetachShader(program, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string message(1024, '\0');
    GLsizei length = 0;
    glGetProgramInfoLog(program, static_cast<GLsizei>(message.size()), &length, message.data());
    message.resize(static_cast<std::size_t>(length));
    log()->error("The 3D viewport's shader does not link: {}", message);
    // A program that failed to link is still wrapped and returned, so the caller gets a non-null
    // handle and the name is deleted with it. The setup below needs a linked program and is
    // skipped.
    return make(program, GlName::Kind::Program);
  }
  // GLSL 3.30 has no binding qualifier for blocks, so the binding points are assigned here after
  // the link. A block name the program does not have yields GL_INVALID_INDEX and is passed over.
  if (const GLuint block = glGetUniformBlockIndex(program, "Uniforms"); block != GL_INVALID_INDEX) {
    glUniformBlockBinding(program, block, kUniformsBindingPoint);
  }
  if (const GLuint block = glGetUniformBlockIndex(program, "CamoParams"); block != GL_INVALID_INDEX) {
    glUniformBlockBinding(program, block, kCamoParamsBindingPoint);
  }
  // glUniform1i writes to the current program, so this one is made current for the two sampler
  // units and the caller's program is put back afterwards. A uniform that is not active has
  // location -1, which GL ignores.
  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "diffuse_texture"), static_cast<GLint>(kDiffuseTextureUnit));
  glUniform1i(glGetUniformLocation(program, "camo_texture"), static_cast<GLint>(kCamoTextureUnit));
  glUseProgram(static_cast<GLuint>(previous));
  return make(program, GlName::Kind::Program);
}

// A sampler object carries wrapping and filtering apart from the texture; while bound to a unit it
// overrides the parameters of the texture there. The descriptor is returned beside the handle.
Sampler create_sampler(const SamplerDescriptor& descriptor) {
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, gl_address(descriptor.address[0]));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, gl_address(descriptor.address[1]));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, gl_address(descriptor.address[2]));
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, descriptor.mag == FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, gl_min_filter(descriptor.min, descriptor.mipmap));
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, descriptor.lod_min);
  glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, descriptor.lod_max);
  glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, descriptor.compare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
  return {descriptor, make(sampler, GlName::Kind::Sampler)};
}

}  // namespace

// Name 0 means no object and is left alone. The kind picks the delete call and must match how the
// name was generated: these kinds are numbered separately, so a buffer 5 and a texture 5 can both
// exist and the wrong call would delete the other one.
GlName::~GlName() {
  if (name == 0) return;
  switch (kind) {
    case Kind::Buffer: glDeleteBuffers(1, &name); break;
    case Kind::Texture: glDeleteTextures(1, &name); break;
    case Kind::Sampler: glDeleteSamplers(1, &name); break;
    case Kind::Program: glDeleteProgram(name); break;
    case Kind::VertexArray: glDeleteVertexArrays(1, &name); break;
    case Kind::Framebuffer: glDeleteFramebuffers(1, &name); break;
    case Kind::Renderbuffer: glDeleteRenderbuffers(1, &name); break;
  }
}

// Writes switchable state in both its on and its off case, so the result does not depend on the
// pipeline bound before. Program and state belong together; OffscreenTarget::end later resets part
// of what is set here.
void RenderPipeline::bind() const {
  glUseProgram(program->name);
  const PrimitiveState& primitive = descriptor.primitive;
  glFrontFace(primitive.front_face == FrontFace::Ccw ? GL_CCW : GL_CW);
  if (primitive.cull_mode == CullMode::None) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(primitive.cull_mode == CullMode::Front ? GL_FRONT : GL_BACK);
  }
  // The core profile takes only GL_FRONT_AND_BACK here, so front and back faces cannot have
  // different modes.
  glPolygonMode(GL_FRONT_AND_BACK, primitive.polygon_mode == PolygonMode::Fill ? GL_FILL : GL_LINE);
  glDisable(GL_DEPTH_CLAMP);  // depth clipping on

  const DepthStencilState& depth = descriptor.depth_stencil;
  // The test stays enabled even for CompareFunction::Always, because GL writes no depth while it
  // is disabled, whatever the depth mask says.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(gl_compare(depth.depth_compare));
  glDepthMask(depth.depth_write_enabled ? GL_TRUE : GL_FALSE);
  glDisable(GL_STENCIL_TEST);
  // Either part alone is enough to need the offset. glPolygonOffset takes the slope factor first
  // and the constant second: a constant of 2 with a slope scale of 1.5 becomes
  // glPolygonOffset(1.5, 2).
  if (depth.bias.constant != 0 || depth.bias.slope_scale != 0.0F) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(depth.bias.slope_scale, static_cast<float>(depth.bias.constant));
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  glEnable(GL_MULTISAMPLE);
  if (descriptor.multisample.alpha_to_coverage) {
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  } else {
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  }
  glDisable(GL_SAMPLE_MASK);  // all samples

  const ColorTargetState& target = descriptor.target;
  glEnable(GL_BLEND);
  // Both equations add, so the result is source times its factor plus target times its factor.
  // With SrcAlpha and OneMinusSrcAlpha, a source alpha of 0.25 gives a quarter of the new colour
  // and three quarters of the old.
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glBlendFuncSeparate(gl_blend(target.color.src), gl_blend(target.color.dst), gl_blend(target.alpha.src),
                      gl_blend(target.alpha.dst));
  // Bits 0 to 3 of the mask are red, green, blue and alpha: a mask of 7 writes colour and keeps
  // the target's alpha.
  glColorMask((target.write_mask & 1) != 0, (target.write_mask & 2) != 0, (target.write_mask & 4) != 0,
              (target.write_mask & 8) != 0);
  // The target is sRGB: blending happens on linear values and the result is encoded.
  glEnable(GL_FRAMEBUFFER_SRGB);
}

// Binds both textures with the one sampler, plus the camo's UV block, so the four handles must be
// non-null. Unit 0 is made active again at the end because texture uploads work on the active
// unit. The sampler bindings last until OffscreenTarget::end clears them.
void TextureBindGroup::bind() const {
  glActiveTexture(GL_TEXTURE0 + kDiffuseTextureUnit);
  glBindTexture(GL_TEXTURE_2D, diffuse_texture->name);
  glBindSampler(kDiffuseTextureUnit, sampler->name);
  glActiveTexture(GL_TEXTURE0 + kCamoTextureUnit);
  glBindTexture(GL_TEXTURE_2D, camo_texture->name);
  glBindSampler(kCamoTextureUnit, sampler->name);
  glActiveTexture(GL_TEXTURE0);
  glBindBufferBase(GL_UNIFORM_BUFFER, kCamoParamsBindingPoint, camo_params->name);
}

// Compiles the program once and shares it between the pipelines, which differ in their
// descriptors. The order of pipeline_descriptors() is relied on here: 0 is the normal pipeline, 1
// the one without depth writes and 2 the overlay. Shader errors are only logged, so the renderer
// is returned in that case as well.
std::shared_ptr<Viewport3dRenderer> Viewport3dRenderer::create() {
  auto renderer = std::make_shared<Viewport3dRenderer>();
  const SharedGl program = create_shader_program();
  renderer->uniform_bgl = {uniform_bgl_descriptor()};
  renderer->texture_bgl = {texture_bgl_descriptor()};
  const auto& pipelines = pipeline_descriptors();
  renderer->pipeline = {pipelines[0], program};
  renderer->pipeline_no_depth_write = {pipelines[1], program};
  renderer->pipeline_overlay = {pipelines[2], program};
  renderer->default_sampler = create_sampler(default_sampler_descriptor());
  // White leaves the vertex colour unchanged when the shader multiplies by it, so untextured
  // meshes show their own colours. The local object goes at the end of the function, but its
  // handle lives on in fallback_texture_bg.
  const GpuTexture fallback = create_solid_texture("viewport_3d_fallback_texture", 0xFFFFFFFFu);
  // With alpha 0 the shader's mix takes nothing from the camo and keeps the stock colour, so one
  // program serves meshes with and without a camo.
  renderer->no_camo_texture = create_solid_texture("viewport_3d_no_camo_texture", 0u);
  renderer->identity_camo_uv = create_uniform_buffer(kIdentityCamoUv.data(), sizeof kIdentityCamoUv);
  GLint largest_texture = 0, largest_renderbuffer = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest_texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest_renderbuffer);
  // A target uses renderbuffers and a texture of the same size, so the smaller limit counts: 16384
  // and 8192 give 8192. The floor of 1 keeps a query that left 0 from turning later target sizes
  // into 0.
  renderer->largest_target_size =
      static_cast<std::uint32_t>(std::max(1, std::min(largest_texture, largest_renderbuffer)));
  renderer->fallback_texture_bg = {"viewport_3d_fallback_texture_bg", fallback.texture,
                                   renderer->default_sampler.sampler, renderer->no_camo_texture.texture,
                                   renderer->identity_camo_uv};
  return renderer;
}

// Makes a texture of one colour and leaves the caller's texture binding and unpack alignment as
// they were. The colour is read as sRGB-encoded bytes; alpha is linear.
GpuTexture create_solid_texture(std::string_view label, std::uint32_t rgba) {
  const TextureDescriptor descriptor = solid_texture_descriptor(label);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  // One mip level: the texture is complete with any sampler.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(descriptor.mip_levels) - 1);
  // Red sits in the lowest byte and alpha in the highest, whatever the machine's byte order:
  // 0x80FF0000 becomes the bytes 0, 0, 255, 128, a half transparent blue.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(rgba), static_cast<std::uint8_t>(rgba >> 8),
                                 static_cast<std::uint8_t>(rgba >> 16), static_cast<std::uint8_t>(rgba >> 24)};
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, static_cast<GLsizei>(descriptor.width),
               static_cast<GLsizei>(descriptor.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Writes a single texel, which fills the texture as long as solid_texture_descriptor gives a
  // size of 1 by 1.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return {make(texture, GlName::Kind::Texture), texture, descriptor};
}

// Allocates a buffer whose size is fixed from here on; the dynamic hint fits the rewriting by
// write_uniform_buffer. Only the general binding is reset to 0, and the indexed binding points set
// with glBindBufferBase keep their buffers.
SharedGl create_uniform_buffer(const void* bytes, std::size_t size) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(size), bytes, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  return make(buffer, GlName::Kind::Buffer);
}

// Overwrites the start of the buffer in place, so binding points that refer to it see the new
// values. The size must not exceed the one given at creation: glBufferSubData does not grow a
// buffer but fails and leaves it unchanged.
void write_uniform_buffer(const GlName& buffer, const void* bytes, std::size_t size) {
  glBindBuffer(GL_UNIFORM_BUFFER, buffer.name);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(size), bytes);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// The array buffer binding is not part of a vertex array's state, so the caller's vertex array is
// not affected.
SharedGl create_vertex_buffer(const void* bytes, std::size_t size) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), bytes, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return make(buffer, GlName::Kind::Buffer);
}

// Records how the vertex layout is read from the given buffer. It attaches no index buffer; upload
// in viewport.cpp does that afterwards. The caller's vertex array is bound again at the end.
SharedGl create_vertex_array(const GlName& vertex_buffer) {
  GLuint array = 0;
  glGenVertexArrays(1, &array);
  GLint previous = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
  glBindVertexArray(array);
  // glVertexAttribPointer captures the buffer bound at the time of the call, so this has to come
  // before the loop, and the binding may be dropped after it.
  glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer.name);
  const VertexBufferLayout& layout = vertex_buffer_layout();
  for (const VertexAttribute& attribute : layout.attributes) {
    // A format that is neither two nor three floats counts as four.
    const GLint components = attribute.format == VertexFormat::Float32x2   ? 2
                             : attribute.format == VertexFormat::Float32x3 ? 3
                                                                           : 4;
    glEnableVertexAttribArray(attribute.location);
    // With a buffer bound, the last argument is a byte offset into it, passed in pointer form.
    glVertexAttribPointer(attribute.location, components, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(layout.stride),
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(attribute.offset)));
    glVertexAttribDivisor(attribute.location, layout.per_instance ? 1 : 0);
  }
  glBindVertexArray(static_cast<GLuint>(previous));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return make(array, GlName::Kind::VertexArray);
}

// Makes multisampled colour and depth storage to draw into and a single-sample texture to resolve
// into, each with its framebuffer. Names are wrapped as soon as they are generated, so the null
// return for an incomplete framebuffer frees them again. Width and height must be positive and
// within the renderer's largest_target_size.
std::unique_ptr<OffscreenTarget> OffscreenTarget::create(int width, int height) {
  std::unique_ptr<OffscreenTarget> target(new OffscreenTarget());
  target->width_ = width;
  target->height_ = height;
  // Colour and depth need the same sample count or the framebuffer is incomplete, and the count
  // should be the one the pipelines are described with. The first descriptor supplies it here and
  // in resize.
  const auto samples = static_cast<GLsizei>(pipeline_descriptors()[0].multisample.count);
  GLuint names[2] = {};
  glGenRenderbuffers(2, names);
  target->colour_ = make(names[0], GlName::Kind::Renderbuffer);
  target->depth_ = make(names[1], GlName::Kind::Renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, names[0]);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_SRGB8_ALPHA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, names[1]);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT32F, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);

  GLuint texture = 0;
  glGenTextures(1, &texture);
  target->resolved_ = make(texture, GlName::Kind::Texture);
  GLint previous_texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // A null pointer allocates storage without filling it; the contents are undefined until the
  // first end().
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // The GUI draws this texture as stored bytes onto a target without sRGB encoding, so it must not be
  // decoded on the way (EXT_texture_sRGB_decode, which Mesa has).
  constexpr GLenum kTextureSrgbDecode = 0x8A48;
  constexpr GLint kSkipDecode = 0x8A4A;
  glTexParameteri(GL_TEXTURE_2D, kTextureSrgbDecode, kSkipDecode);
  (void)glGetError();  // a driver without the extension keeps decoding
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_texture));

  GLint previous_framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_framebuffer);
  GLuint framebuffers[2] = {};
  glGenFramebuffers(2, framebuffers);
  target->multisampled_fbo_ = make(framebuffers[0], GlName::Kind::Framebuffer);
  target->resolve_fbo_ = make(framebuffers[1], GlName::Kind::Framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, names[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, names[1]);
  const GLenum complete = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
  // No depth is attached here because end() copies colour only.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const GLenum resolve_complete = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_framebuffer));
  if (complete != GL_FRAMEBUFFER_COMPLETE || resolve_complete != GL_FRAMEBUFFER_COMPLETE) {
    log()->error("The 3D viewport's targets are incomplete: {:#x}, {:#x}", complete, resolve_complete);
    return nullptr;
  }
  return target;
}

// Gives the existing objects new storage instead of making new ones, so the framebuffer
// attachments and the texture name stay the same. Returns false, after logging, if a framebuffer
// is no longer complete.
bool OffscreenTarget::resize(int width, int height) {
  const auto samples = static_cast<GLsizei>(pipeline_descriptors()[0].multisample.count);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_->name);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_SRGB8_ALPHA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_->name);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT32F, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  GLint previous_texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
  glBindTexture(GL_TEXTURE_2D, resolved_->name);
  // Filters, the level limit and the decode setting belong to the texture object and survive new
  // storage, so they are not set again.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_texture));
  GLint previous_framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, multisampled_fbo_->name);
  const GLenum complete = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, resolve_fbo_->name);
  const GLenum resolve_complete = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_framebuffer));
  if (complete != GL_FRAMEBUFFER_COMPLETE || resolve_complete != GL_FRAMEBUFFER_COMPLETE) {
    log()->error("The 3D viewport's targets are incomplete after a resize: {:#x}, {:#x}", complete, resolve_complete);
    return false;
  }
  // Taken over only after both framebuffers pass, as begin() and end() use these sizes for the
  // viewport and the copy.
  width_ = width;
  height_ = height;
  return true;
}

// Must be followed by end() before the next begin(), because the caller's framebuffer and viewport
// are kept in members and a second begin() would overwrite them.
void OffscreenTarget::begin(const std::array<float, 4>& clear) {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved_framebuffer_);
  glGetIntegerv(GL_VIEWPORT, saved_viewport_.data());
  glBindFramebuffer(GL_FRAMEBUFFER, multisampled_fbo_->name);
  glViewport(0, 0, width_, height_);
  // glClear obeys the scissor rectangle and the write masks, so a leftover scissor or a closed
  // depth mask from the last pipeline would leave old pixels or depth behind.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  // With this on, the clear colour is taken as linear and encoded when stored: 0.5 is stored as
  // about 188 of 255.
  glEnable(GL_FRAMEBUFFER_SRGB);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Must run before the texture is shown or read, since drawing goes to the multisampled storage and
// reaches the texture only through this copy.
void OffscreenTarget::end() {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled_fbo_->name);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo_->name);
  // Copying from a multisampled to a single-sample framebuffer combines the samples of each pixel.
  // Both rectangles must have the same size for that. A scissor would also cut this copy, so it
  // relies on begin() having switched it off.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // What the pipelines change and the GUI's renderer does not set itself.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved_framebuffer_));
  glViewport(saved_viewport_[0], saved_viewport_[1], saved_viewport_[2], saved_viewport_[3]);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // A sampler left bound would override the filtering and wrapping of textures drawn later on
  // these units.
  glBindSampler(kDiffuseTextureUnit, 0);
  glBindSampler(kCamoTextureUnit, 0);
  glBindVertexArray(0);
  glUseProgram(0);
}

std::vector<std::uint8_t> OffscreenTarget::read_pixels() const { return read_texture(*resolved_, width_, height_); }

// Reads level 0 as four bytes per pixel, starting with the bottom row of the rendered image; 640
// by 480 gives 1,228,800 bytes. Width and height must be the texture's own, because GL writes the
// whole level whatever the vector's size is.
std::vector<std::uint8_t> read_texture(const GlName& texture, int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  // Rows are packed without padding, as the vector's size assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return pixels;
}

}  // namespace quillhaven::viewport_3d
