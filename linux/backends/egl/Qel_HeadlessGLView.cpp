/*
 * Builds, binds and tears down an offscreen OpenGL ES 2.0 context with its own framebuffer. Create
 * runs Initialize, which opens a display, makes a context current and finishes in
 * CreateFramebuffer; a step that fails logs, returns false and leaves what exists so far to the
 * destructor. Callers use MakeCurrent before drawing and Present after it. When ContextElsewhere()
 * is true, both return without touching EGL or GL themselves. The views share a count of display
 * users, so one view's end does not terminate a display that others still use.
 */
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include "GL/Qel_GLFunctions.hpp"
#include "Qel_LinuxLog.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

namespace Qel
{

namespace
{

// Displays are shared by every view of the process; they are terminated when
// the last view goes.
int sDisplayUsers = 0;

// Finds a whole name in a space-separated list, as plain strstr would also accept the start of a
// longer name. Looking for "EGL_KHR_image" in "EGL_KHR_image_base EGL_KHR_image", the hit at
// offset 0 is followed by '_' and rejected; the one at offset 19 ends the string and counts.
bool HasExtension(const char* list, const char* name)
{
    // eglQueryString returns null when it cannot answer, which here means no extensions.
    if (!list)
    {
        return false;
    }
    const std::size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
    {
        // The test for the list's start comes first, so p[-1] never reads before the string.
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[length] == ' ' || p[length] == '\0';
        if (starts && ends)
        {
            return true;
        }
    }
    return false;
}

EGLDisplay OpenDisplay()
{
    // Asked without a display, EGL lists the extensions of the client library itself, which is how
    // a platform can be chosen before any display is opened.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
    {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
        {
            EGLDisplay display =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            // A surfaceless display that does not initialise is no error yet: control falls
            // through to the default display below.
            if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
            {
                return display;
            }
        }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
    {
        return display;
    }
    return EGL_NO_DISPLAY;
}

// Adapts the function pointer EGL returns to the void* form of loader that Create installs.
void* EglLoadProc(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

} // namespace

std::unique_ptr<HeadlessGLView> HeadlessGLView::Create(int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        QEL_LINUX_LOG("ERROR: cannot create a headless GL surface of %dx%d pixels", width, height);
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique. If Initialize fails, this
    // pointer destroys the partly built view.
    std::unique_ptr<HeadlessGLView> view(new HeadlessGLView(width, height));
    if (!view->Initialize())
    {
        return nullptr;
    }
    // Installed only after Initialize has succeeded, so a failed attempt leaves the current loader
    // in place.
    GLFunctions::SetDefaultProcLoader(&EglLoadProc);
    return view;
}

// Every handle starts at its "none" value, by which the destructor tells what was really made.
HeadlessGLView::HeadlessGLView(int width, int height)
    : fWidth(width), fHeight(height), fDisplay(EGL_NO_DISPLAY), fContext(EGL_NO_CONTEXT),
      fSurface(EGL_NO_SURFACE), fFramebuffer(0), fColorTexture(0)
{
}

bool HeadlessGLView::Initialize()
{
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY)
    {
        QEL_LINUX_LOG("ERROR: no EGL display for headless rendering (EGL error 0x%04x)",
                      eglGetError());
        return false;
    }
    // Recorded and counted together, before anything else can fail: the destructor lowers the
    // count exactly when fDisplay is set, so each early return below stays balanced.
    fDisplay = display;
    ++sDisplayUsers;

    // The bound API is state of the calling thread and decides which kind of context
    // eglCreateContext makes.
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        QEL_LINUX_LOG("ERROR: EGL cannot bind OpenGL ES (EGL error 0x%04x)", eglGetError());
        return false;
    }
    // The colour sizes are minimums. No depth or stencil is requested, and the framebuffer made
    // later has only a colour attachment. The pbuffer bit is for the fallback surface below.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT,
                                       EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // eglChooseConfig can succeed with no match, so the count is tested as well.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1)
    {
        config = nullptr;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // A null config is still usable when the display can create contexts without one; either
    // extension is enough.
    if (!config && !HasExtension(extensions, "EGL_KHR_no_config_context") &&
        !HasExtension(extensions, "EGL_MESA_configless_context"))
    {
        QEL_LINUX_LOG("ERROR: no EGL configuration for an OpenGL ES 2.0 context");
        return false;
    }
    // Without this attribute EGL would default to an OpenGL ES 1 context.
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
    {
        QEL_LINUX_LOG("ERROR: Failed to create ES context (EGL error 0x%04x)", eglGetError());
        return false;
    }
    // Stored before it is made current, so that the destructor also frees it if that step fails.
    fContext = context;

    // Draws go to our own framebuffer; a surface is only needed when the
    // context cannot be current without one.
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context") && config)
    {
        // One pixel is enough, as this surface serves only to make the context current.
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        fSurface = eglCreatePbufferSurface(display, config, pbufferAttributes);
    }
    // fSurface may be EGL_NO_SURFACE, either because none is needed or because the pbuffer could
    // not be made. In the second case this call is the one that reports the failure.
    if (!eglMakeCurrent(display, fSurface, fSurface, context))
    {
        QEL_LINUX_LOG("ERROR: cannot make the headless ES context current (EGL error 0x%04x)",
                      eglGetError());
        return false;
    }
    // Has to come last: its GL calls act on the context made current just above.
    return CreateFramebuffer();
}

bool HeadlessGLView::CreateFramebuffer()
{
    // The smaller of the two limits applies to both sides. With 16384 for renderbuffers and 8192
    // for textures, a width of 10000 is refused. A limit left at 0 by a failed query refuses every
    // size.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    if (maxTexture < maxSize)
    {
        maxSize = maxTexture;
    }
    if (fWidth > maxSize || fHeight > maxSize)
    {
        QEL_LINUX_LOG("ERROR: a headless surface of %dx%d pixels is larger than this GL allows "
                      "(%d)",
                      fWidth, fHeight, maxSize);
        return false;
    }
    glGenTextures(1, &fColorTexture);
    glBindTexture(GL_TEXTURE_2D, fColorTexture);
    // The default minifying filter needs mipmaps, and this texture has only level 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Null data reserves the storage without filling it: the pixels are undefined until something
    // is drawn or cleared.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, fWidth, fHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenFramebuffers(1, &fFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, fFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fColorTexture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        QEL_LINUX_LOG("ERROR: the headless framebuffer of %dx%d pixels is incomplete "
                      "(status 0x%04x)",
                      fWidth, fHeight, status);
        return false;
    }
    // A context's first viewport takes the size of the surface it was made current with, here one
    // pixel or none, so the real size has to be set.
    glViewport(0, 0, fWidth, fHeight);
    return true;
}

// Also runs for a view whose Initialize stopped halfway, so each resource is tested before it is
// released.
HeadlessGLView::~HeadlessGLView()
{
    if (fDisplay == EGL_NO_DISPLAY)
    {
        return;
    }
    EGLDisplay display = static_cast<EGLDisplay>(fDisplay);
    if (fContext != EGL_NO_CONTEXT)
    {
        // GL deletes names in the current context, so they are deleted only if this one can be
        // made current. Otherwise they are left to go with the context.
        if (eglMakeCurrent(display, static_cast<EGLSurface>(fSurface),
                           static_cast<EGLSurface>(fSurface), static_cast<EGLContext>(fContext)))
        {
            if (fFramebuffer)
            {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glDeleteFramebuffers(1, &fFramebuffer);
            }
            if (fColorTexture)
            {
                glDeleteTextures(1, &fColorTexture);
            }
        }
        // Released first, because EGL puts off destroying a context that is still current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, static_cast<EGLContext>(fContext));
    }
    if (fSurface != EGL_NO_SURFACE)
    {
        eglDestroySurface(display, static_cast<EGLSurface>(fSurface));
    }
    // EGL hands out the same display for repeated requests, and terminating it would invalidate
    // the contexts of the remaining views. With two views alive, the first to go lowers the count
    // to 1 and the second terminates.
    if (--sDisplayUsers == 0)
    {
        eglTerminate(display);
        eglReleaseThread();
    }
}

bool HeadlessGLView::MakeCurrent()
{
    if (fContext == EGL_NO_CONTEXT)
    {
        return false;
    }
    // Reports success without binding the framebuffer on this thread.
    if (ContextElsewhere())
    {
        return true;
    }
    EGLContext context = static_cast<EGLContext>(fContext);
    // The switch is skipped when the context is already current, but the framebuffer is bound
    // either way, since other drawing may have left another one bound. The viewport is not
    // restored.
    if (eglGetCurrentContext() != context &&
        !eglMakeCurrent(static_cast<EGLDisplay>(fDisplay), static_cast<EGLSurface>(fSurface),
                        static_cast<EGLSurface>(fSurface), context))
    {
        QEL_LINUX_LOG("ERROR: cannot make the headless ES context current (EGL error 0x%04x)",
                      eglGetError());
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fFramebuffer);
    return true;
}

void HeadlessGLView::ReleaseCurrent()
{
    // A view without a display has nothing to release, and EGL would reject the call.
    if (fDisplay != EGL_NO_DISPLAY)
    {
        eglMakeCurrent(static_cast<EGLDisplay>(fDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE,
                       EGL_NO_CONTEXT);
    }
}

void HeadlessGLView::Present()
{
    // PostPresent takes over the whole step, so no GL call is made here.
    if (ContextElsewhere())
    {
        PostPresent();
        return;
    }
    // Nothing is shown; hand the frame's commands to the driver.
    glFlush();
}

} // namespace Qel
