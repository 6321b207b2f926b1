#include "Foundation/Renderer/GLBridge.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Renderer/Texture.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace QOR {

namespace {

std::atomic<uint32_t> lastGLError{0};

const char* GLErrorName(GLenum error)
{
    switch (error) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_TABLE_TOO_LARGE: return "GL_TABLE_TOO_LARGE";
    default: return "UNKNOWN";
    }
}

GLenum PixelFormat(int32_t channels)
{
    if (channels == 1)
        return GL_LUMINANCE;
    return channels == 3 ? GL_RGB : GL_RGBA;
}

const char* GLString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

#define QOR_CHECK_GL() GLBridge::CheckErrors(__FILE__, __LINE__)

uint32_t LastGLErrorCode()
{
    return lastGLError.load(std::memory_order_relaxed);
}

bool GLBridge::CheckErrors(const char* file, int line)
{
    bool any = false;
    // A lost context can report errors for ever; a bounded loop keeps the frame going.
    for (int i = 0; i < 64; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        any = true;
        lastGLError.store(error, std::memory_order_relaxed);
        ReportWarning("OpenGL Error in %s@%i: %s (0x%x)", file, line, GLErrorName(error), unsigned(error));
    }
    return any;
}

uint32_t GLBridge::DetectCapabilities(uint32_t mask)
{
    glewExperimental = GL_TRUE;
    const GLenum glewStatus = glewInit();
    // GLEW may leave an error behind from probing; it is not the game's.
    while (glGetError() != GL_NO_ERROR) {
    }
    // GLEW also probes the window system's extensions; only the GL entry points matter here.
    if (glewStatus != GLEW_OK && glewStatus != GLEW_ERROR_NO_GLX_DISPLAY)
        ReportWarning("Unable to resolve OpenGL entry points: %s (%u)",
            reinterpret_cast<const char*>(glewGetErrorString(glewStatus)), unsigned(glewStatus));

    const char* version = GLString(GL_VERSION);
    QOR_TRACE("OpenGL Vendor:\n%s\n", GLString(GL_VENDOR));
    QOR_TRACE("OpenGL Renderer:\n%s\n", GLString(GL_RENDERER));
    QOR_TRACE("OpenGL Version:\n%s\n", version);
    QOR_TRACE("OpenGL Extensions:\n%s\n", GLString(GL_EXTENSIONS));
    uint32_t capabilities = 0;
    if (version[0] >= '2')
        capabilities |= kCapNonPowerOfTwo | kCapVersion2;
    if (version[0] >= '3')
        capabilities |= kCapVersion3 | kCapFramebufferCore;
    if (SDL_GL_ExtensionSupported("GL_ARB_texture_non_power_of_two"))
        capabilities |= kCapNonPowerOfTwo;
    if (SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object"))
        capabilities |= kCapFramebufferCore;
    if (SDL_GL_ExtensionSupported("GL_EXT_framebuffer_object"))
        capabilities |= kCapFramebufferExt;
    if (glTexImage3D != nullptr && glTexSubImage3D != nullptr)
        capabilities |= kCapTexture3D;
    capabilities &= ~mask;
    largestStackSide_ = 0;
    if ((capabilities & kCapTexture3D) != 0) {
        GLint side = 0;
        glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &side);
        largestStackSide_ = side;
    }
    // An advertised path whose entry points did not resolve is not usable.
    if (glGenFramebuffers == nullptr || glBindFramebuffer == nullptr || glFramebufferTexture2D == nullptr ||
        glCheckFramebufferStatus == nullptr || glDeleteFramebuffers == nullptr)
        capabilities &= ~kCapFramebufferCore;
    if (glGenFramebuffersEXT == nullptr || glBindFramebufferEXT == nullptr || glFramebufferTexture2DEXT == nullptr ||
        glCheckFramebufferStatusEXT == nullptr || glDeleteFramebuffersEXT == nullptr)
        capabilities &= ~kCapFramebufferExt;
    capabilities_ = capabilities;
    extFramebuffers_ = (capabilities & kCapFramebufferCore) == 0 && (capabilities & kCapFramebufferExt) != 0;
    return capabilities;
}

void GLBridge::SetUpState(uint32_t capabilities)
{
    capabilities_ = capabilities;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    if (glActiveTexture != nullptr)
        glActiveTexture(GL_TEXTURE0);
    // Rows of 1- and 3-byte pixels are not 4-byte aligned, padded or not.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_BLEND);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    QOR_CHECK_GL();
    if (vertexBuffer_ == 0 && glGenBuffers != nullptr && glBindBuffer != nullptr && glBufferData != nullptr &&
        glBufferSubData != nullptr && glDeleteBuffers != nullptr) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        vertexBuffer_ = name;
        vertexBufferBytes_ = 0;
        QOR_CHECK_GL();
    }
    if ((capabilities & kCapFramebuffers) != 0) {
        GLint current = 0;
        glGetIntegerv(extFramebuffers_ ? GL_FRAMEBUFFER_BINDING_EXT : GL_FRAMEBUFFER_BINDING, &current);
        defaultFramebuffer_ = current;
        GLuint name = 0;
        if (extFramebuffers_)
            glGenFramebuffersEXT(1, &name);
        else
            glGenFramebuffers(1, &name);
        framebuffer_ = name;
        BindFramebuffer(uint32_t(defaultFramebuffer_));
        QOR_CHECK_GL();
    }
}

void GLBridge::ResetCache()
{
    boundTexture_ = 0;
    boundStack_ = 0;
    stackTarget_ = false;
    matrixDepth_ = 0;
    blendKnown_ = false;
    blendMode_ = 0;
    pendingCount_ = 0;
}

void GLBridge::SetProjection(const Letterbox& box)
{
    glViewport(box.viewportX, box.viewportY, box.viewportWidth, box.viewportHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(box.visibleLeft, box.visibleLeft + box.visibleWidth, box.visibleTop + box.visibleHeight, box.visibleTop,
        1.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
    QOR_CHECK_GL();
}

void GLBridge::BindFramebuffer(uint32_t name)
{
    if (extFramebuffers_)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
    else
        glBindFramebuffer(GL_FRAMEBUFFER, name);
}

void GLBridge::FlushDraw()
{
    if (pendingCount_ == 0)
        return;
    glDrawArrays(GL_QUADS, GLint(pendingFirst_), GLsizei(pendingCount_));
    ++counters_.drawCalls;
    pendingCount_ = 0;
    QOR_CHECK_GL();
}

void GLBridge::BindTexture(const Texture* texture)
{
    // A texture whose upload is still queued leaves the previous binding in force.
    if (texture == nullptr || !texture->uploaded)
        return;
    if (texture->stacked) {
        BindStack(*texture->page);
        return;
    }
    if (texture->glName == boundTexture_ && !stackTarget_)
        return;
    FlushDraw();
    LeaveStackTarget();
    if (texture->glName == boundTexture_)
        return;
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    boundTexture_ = texture->glName;
    ++counters_.textureBinds;
    QOR_CHECK_GL();
}

void GLBridge::BindStack(const Texture& stack)
{
    if (stack.glName == boundStack_ && stackTarget_ && stack.depth == matrixDepth_)
        return;
    FlushDraw();
    if (!stackTarget_) {
        // The 3D target takes precedence over the 2D one while it is enabled.
        glEnable(GL_TEXTURE_3D);
        stackTarget_ = true;
    }
    if (stack.glName != boundStack_) {
        glBindTexture(GL_TEXTURE_3D, stack.glName);
        boundStack_ = stack.glName;
        ++counters_.textureBinds;
    }
    if (stack.depth != matrixDepth_) {
        // Quads name the middle of their layer counted in layers; the texture matrix scales that
        // third coordinate, and only it, to the stack's depth: a power of two, so exactly. The first
        // two rows keep u and v as they are, and so a stack may grow under a recorded frame.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glScalef(1.0f, 1.0f, 1.0f / float(stack.depth));
        glMatrixMode(GL_MODELVIEW);
        matrixDepth_ = stack.depth;
    }
    QOR_CHECK_GL();
}

void GLBridge::LeaveStackTarget()
{
    if (!stackTarget_)
        return;
    glDisable(GL_TEXTURE_3D);
    if (matrixDepth_ != 0) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        matrixDepth_ = 0;
    }
    stackTarget_ = false;
}

void GLBridge::SetBlendMode(int32_t mode, bool opaque)
{
    if (blendKnown_ && mode == blendMode_ && opaque == blendOff_)
        return;
    FlushDraw();
    if (opaque != blendOff_) {
        if (opaque)
            glDisable(GL_BLEND);
        else
            glEnable(GL_BLEND);
        blendOff_ = opaque;
    }
    if (blendKnown_ && mode == blendMode_) {
        QOR_CHECK_GL();
        return;
    }
    blendKnown_ = true;
    blendMode_ = mode;
    ++counters_.blendChanges;
    switch (mode) {
    case kBlendReplace:
        glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ZERO, GL_ONE);
        break;
    case kBlendAdditive:
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        break;
    default:
        if (mode != kBlendAlpha)
            ReportWarning("Blend mode %i is not supported yet", mode);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
    QOR_CHECK_GL();
}

void GLBridge::Scissor(const CommandList& list, uint32_t clipIndex, bool enable, const RenderTargetView& view)
{
    FlushDraw();
    const std::vector<int32_t>& clips = list.Clips();
    if (!enable || size_t(clipIndex) + 5 > clips.size()) {
        glDisable(GL_SCISSOR_TEST);
        QOR_CHECK_GL();
        return;
    }
    const Letterbox& box = view.letterbox;
    const float p = 1.0f / box.unitsPerPixel;
    const float px0 = (float(clips[clipIndex + 1]) - box.visibleLeft) * p + box.offsetX;
    const float py0 = (float(clips[clipIndex + 2]) - box.visibleTop) * p + box.offsetY;
    const float px1 = (float(clips[clipIndex + 3]) - box.visibleLeft) * p + box.offsetX;
    const float py1 = (float(clips[clipIndex + 4]) - box.visibleTop) * p + box.offsetY;
    glEnable(GL_SCISSOR_TEST);
    if (px1 <= 0.0f || py1 <= 0.0f) {
        // Wholly above or left of the window: nothing of it is visible, so nothing may be drawn.
        glScissor(0, 0, 0, 0);
    } else {
        const int x = int(px0);
        const int y = int(float(view.windowHeight) - py1);
        const int width = int(px1 - px0);
        const int height = int(py1 - py0);
        glScissor(x, y, width > 0 ? width : 0, height > 0 ? height : 0);
    }
    QOR_CHECK_GL();
}

void GLBridge::CheckFramebuffer(const Texture* texture)
{
    const GLenum status = extFramebuffers_ ? glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT)
                                           : glCheckFramebufferStatus(GL_FRAMEBUFFER);
    QOR_CHECK_GL();
    switch (status) {
    case 0:
    case GL_FRAMEBUFFER_COMPLETE:
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        ReportWarning("Framebuffer incomplete: attachments not complete (texture %u: %i channels, %gx%g (%gx%g), "
                      "loaded: %s)",
            texture->glName, texture->channels, double(texture->width), double(texture->height),
            double(texture->glWidth), double(texture->glHeight), texture->uploaded ? "true" : "false");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        ReportWarning("Framebuffer incomplete: missing attachment (no attached image)");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        ReportWarning("Framebuffer incomplete: formats (attachments have differing formats)");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        ReportWarning("Framebuffer incomplete: draw buffer (no attached draw buffer)");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        ReportWarning("Framebuffer incomplete: read buffer (no attached read buffer)");
        break;
    case GL_FRAMEBUFFER_UNSUPPORTED:
        ReportWarning("Framebuffer unsupported for this set of attachments");
        break;
    default:
        ReportError("Framebuffer incorrect: %u", unsigned(status));
        break;
    }
}

void GLBridge::BeginRenderToTexture(Texture* texture)
{
    FlushDraw();
    if ((capabilities_ & kCapFramebuffers) == 0 || texture == nullptr)
        return; // the drawing lands in the back buffer and is copied at the end
    BindFramebuffer(framebuffer_);
    if (extFramebuffers_)
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture->glName, 0);
    else
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glName, 0);
    QOR_CHECK_GL();
    CheckFramebuffer(texture);
}

void GLBridge::EndRenderToTexture(Texture* texture)
{
    FlushDraw();
    glFinish();
    if ((capabilities_ & kCapFramebuffers) != 0) {
        BindFramebuffer(uint32_t(defaultFramebuffer_));
        QOR_CHECK_GL();
        return;
    }
    if (texture == nullptr || texture->glName == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, GLsizei(texture->width), GLsizei(texture->height));
    texture->uploaded = true;
    glBindTexture(GL_TEXTURE_2D, boundTexture_);
    QOR_CHECK_GL();
}

bool GLBridge::StreamVertices(const std::vector<Vertex>& vertices)
{
    if (vertices.empty())
        return false;
    const char* base = reinterpret_cast<const char*>(vertices.data());
    if (vertexBuffer_ != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        const size_t bytes = vertices.size() * sizeof(Vertex);
        if (bytes > vertexBufferBytes_) {
            vertexBufferBytes_ = std::max(bytes, 2 * vertexBufferBytes_);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBufferBytes_), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), base);
        base = nullptr; // offsets into the buffer from here on
    }
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, x));
    glTexCoordPointer(3, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, u));
    glColorPointer(4, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, r));
    ++counters_.arraySetups;
    QOR_CHECK_GL();
    return true;
}

void GLBridge::Execute(const CommandList& list, const RenderTargetView& view)
{
    const std::vector<Vertex>& vertices = list.Vertices();
    pendingCount_ = 0;
    bool streamed = false;
    for (const RenderCommand& command : list.Commands()) {
        switch (command.type) {
        case kCommandDrawQuads: {
            if (command.second == 0 || size_t(command.argument) + command.second > vertices.size())
                break;
            // Once per list, at its first draw: the vertices are all recorded by then.
            if (!streamed)
                streamed = StreamVertices(vertices);
            const uint32_t first = uint32_t(command.argument);
            if (pendingCount_ != 0 && pendingFirst_ + pendingCount_ == first) {
                pendingCount_ += command.second;
            } else {
                FlushDraw();
                pendingFirst_ = first;
                pendingCount_ = command.second;
            }
            break;
        }
        case kCommandBindTexture:
            BindTexture(command.TextureArgument());
            break;
        case kCommandSetBlendMode:
            SetBlendMode(int32_t(uint32_t(command.argument)), command.second == kDrawnOpaque);
            break;
        case kCommandClear:
            FlushDraw();
            glClear(GLbitfield(command.argument));
            QOR_CHECK_GL();
            break;
        case kCommandSwap:
            FlushDraw();
            SDL_GL_SwapWindow(view.window);
            QOR_CHECK_GL();
            break;
        case kCommandBeginRenderToTexture:
            BeginRenderToTexture(command.TextureArgument());
            break;
        case kCommandEndRenderToTexture:
            EndRenderToTexture(command.TextureArgument());
            break;
        case kCommandScissor:
            Scissor(list, command.second, command.argument != 0, view);
            break;
        case kCommandEndBatch:
            FlushDraw();
            break;
        default:
            break;
        }
    }
    FlushDraw();
    // Whoever draws next (the texture queue's uploads, a loading frame) finds the 2D target.
    LeaveStackTarget();
    // Blending stays on between lists, as the state was set up.
    if (blendOff_) {
        glEnable(GL_BLEND);
        blendOff_ = false;
    }
    // Whoever draws next from client arrays must not find the buffer bound.
    if (streamed && vertexBuffer_ != 0)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLBridge::UploadTexture(const uint8_t* pixels, Texture& texture)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    QOR_CHECK_GL();
    const GLenum format = PixelFormat(texture.channels);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), GLsizei(texture.glWidth), GLsizei(texture.glHeight), 0, format,
        GL_UNSIGNED_BYTE, pixels);
    QOR_CHECK_GL();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    QOR_CHECK_GL();
    texture.glName = name;
    boundTexture_ = name;
    texture.uploaded = true;
}

void GLBridge::DeleteTexture(Texture& texture)
{
    if (texture.glName == 0)
        return;
    GLuint name = texture.glName;
    glDeleteTextures(1, &name);
    if (boundTexture_ == name)
        boundTexture_ = 0;
    if (boundStack_ == name)
        boundStack_ = 0;
    texture.glName = 0;
    texture.uploaded = false;
    QOR_CHECK_GL();
}

void GLBridge::UpdateTexture(const Texture& texture, int32_t x, int32_t y, int32_t width, int32_t height,
    int32_t sourceWidth, const void* pixels)
{
    glBindTexture(GL_TEXTURE_2D, texture.glName);
    // A source wider than the part written keeps its own rows: without the row length GL would step
    // through it by the part's width and shear the picture.
    if (sourceWidth != width)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, sourceWidth);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, PixelFormat(texture.channels), GL_UNSIGNED_BYTE, pixels);
    if (sourceWidth != width)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, boundTexture_);
    QOR_CHECK_GL();
}

void GLBridge::ReadTextureImage(const Texture& texture, uint8_t* buffer)
{
    ++counters_.readBacks;
    const GLenum target = texture.stacked ? GL_TEXTURE_3D : GL_TEXTURE_2D;
    glBindTexture(target, texture.glName);
    glGetTexImage(target, 0, PixelFormat(texture.channels), GL_UNSIGNED_BYTE, buffer);
    glBindTexture(target, texture.stacked ? boundStack_ : boundTexture_);
    QOR_CHECK_GL();
}

void GLBridge::GrowStack(Texture& stack, int32_t layers)
{
    int32_t depth = 1;
    while (depth < layers)
        depth *= 2;
    if (stack.glName != 0 && depth <= stack.depth)
        return;
    const size_t layerBytes = size_t(stack.glWidth) * size_t(stack.glHeight) * size_t(stack.channels);
    // The layers held so far, read back and given to the larger texture: a stack grows while pictures
    // load, a few times in its life.
    std::vector<uint8_t> kept;
    if (stack.glName != 0 && stack.depth > 0) {
        kept.resize(layerBytes * size_t(depth));
        ReadTextureImage(stack, kept.data());
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_3D, name);
    const GLenum format = PixelFormat(stack.channels);
    glTexImage3D(GL_TEXTURE_3D, 0, GLint(format), GLsizei(stack.glWidth), GLsizei(stack.glHeight), depth, 0, format,
        GL_UNSIGNED_BYTE, kept.empty() ? nullptr : kept.data());
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    QOR_CHECK_GL();
    DeleteTexture(stack);
    stack.glName = name;
    stack.depth = depth;
    stack.uploaded = true;
    glBindTexture(GL_TEXTURE_3D, boundStack_);
    QOR_CHECK_GL();
}

void GLBridge::UpdateLayer(const Texture& stack, int32_t layer, const void* pixels)
{
    glBindTexture(GL_TEXTURE_3D, stack.glName);
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, layer, GLsizei(stack.glWidth), GLsizei(stack.glHeight), 1,
        PixelFormat(stack.channels), GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_3D, boundStack_);
    QOR_CHECK_GL();
}

void GLBridge::Shutdown()
{
    if (framebuffer_ != 0) {
        BindFramebuffer(uint32_t(defaultFramebuffer_));
        GLuint name = framebuffer_;
        if (extFramebuffers_)
            glDeleteFramebuffersEXT(1, &name);
        else
            glDeleteFramebuffers(1, &name);
        framebuffer_ = 0;
    }
    if (vertexBuffer_ != 0) {
        GLuint name = vertexBuffer_;
        glDeleteBuffers(1, &name);
        vertexBuffer_ = 0;
        vertexBufferBytes_ = 0;
    }
    LeaveStackTarget();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    QOR_CHECK_GL();
    ResetCache();
}

} // namespace QOR
