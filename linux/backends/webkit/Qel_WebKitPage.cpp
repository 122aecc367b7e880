/*
 * Shows web pages through WebKitGTK in an offscreen GTK window, with the libraries loaded at run
 * time. Input arrives as synthetic GDK events, and the picture leaves as a pixbuf snapshot in
 * Paint. A tick posted on the overlay layer keeps re-posting itself; it runs GLib's pending work,
 * during which WebKit's signals reach the static handlers, and then tells the client if the page
 * needs painting. Client callbacks may destroy the page, so code that goes on after one checks a
 * weak copy of fAlive first. LoadApi has to succeed before a page is made.
 */
#include "backends/webkit/Qel_WebKitPage.hpp"

#include "Qel_Clock.hpp"
#include "Qel_Event.hpp"
#include "Qel_LinuxLog.hpp"
#include "Qel_ServiceEvents.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace Qel
{

namespace
{

// The few GLib, GTK 3, GDK and WebKitGTK 4.1 calls used, taken from the
// libraries at run time. The structures below are the stable public layouts
// of GTK 3's events and GLib's errors.
struct GError
{
    // Field order and widths must match GLib's, since WebKit hands OnFailed a pointer to its own
    // error.
    unsigned domain;
    int code;
    char* message;
};

struct GdkRGBA
{
    // Each channel runs from 0 to 1, not to 255.
    double red, green, blue, alpha;
};

struct GdkEventButton
{
    // These event structures are laid over memory from gdk_event_new, which allocates room for the
    // largest event and zeroes it, so fields left unset read as zero or null.
    int type;
    void* window;
    signed char sendEvent;
    unsigned time;
    double x, y;
    double* axes;
    unsigned state;
    unsigned button;
    void* device;
    double xRoot, yRoot;
};

struct GdkEventMotion
{
    int type;
    void* window;
    signed char sendEvent;
    unsigned time;
    double x, y;
    double* axes;
    unsigned state;
    // A 16-bit field in GDK; a wider type here would still have to keep the pointer after it at
    // the same offset.
    short isHint;
    void* device;
    double xRoot, yRoot;
};

struct GdkEventKey
{
    int type;
    void* window;
    signed char sendEvent;
    unsigned time;
    unsigned state;
    unsigned keyval;
    int length;
    // Freed with the event by gdk_event_free, so it must come from GLib's allocator or be null.
    char* string;
    unsigned short hardwareKeycode;
    unsigned char group;
    unsigned isModifier : 1;
};

enum
{
    // The values are GDK's own event type numbers and go straight to gdk_event_new.
    kGdkMotionNotify = 3,
    kGdkButtonPress = 4,
    kGdkButtonRelease = 7,
    kGdkKeyPress = 8,
    kGdkKeyRelease = 9,
};

using GCallback = void (*)();

// Member names equal the exported symbol names, because QEL_BIND turns the member into the string
// it looks up. The signatures are written by hand with GLib's objects as void pointers, so the
// compiler cannot check them against the libraries.
struct Api
{
    // GLib / GObject
    int (*g_main_context_iteration)(void*, int);
    unsigned long (*g_signal_connect_data)(void*, const char*, GCallback, void*, void*, int);
    void* (*g_object_ref)(void*);
    void (*g_object_unref)(void*);
    char* (*g_strdup)(const char*);
    // GTK / GDK
    int (*gtk_init_check)(int*, char***);
    void* (*gtk_offscreen_window_new)();
    void* (*gtk_offscreen_window_get_pixbuf)(void*);
    void (*gtk_container_add)(void*, void*);
    void (*gtk_widget_set_size_request)(void*, int, int);
    void (*gtk_widget_show_all)(void*);
    void (*gtk_widget_destroy)(void*);
    void (*gtk_widget_grab_focus)(void*);
    void* (*gtk_widget_get_window)(void*);
    void (*gtk_main_do_event)(void*);
    void* (*gdk_event_new)(int);
    void (*gdk_event_free)(void*);
    void (*gdk_event_set_device)(void*, void*);
    void* (*gdk_display_get_default)();
    void* (*gdk_display_get_default_seat)(void*);
    void* (*gdk_seat_get_pointer)(void*);
    void* (*gdk_seat_get_keyboard)(void*);
    unsigned (*gdk_unicode_to_keyval)(unsigned);
    unsigned char* (*gdk_pixbuf_get_pixels)(void*);
    int (*gdk_pixbuf_get_width)(void*);
    int (*gdk_pixbuf_get_height)(void*);
    int (*gdk_pixbuf_get_rowstride)(void*);
    int (*gdk_pixbuf_get_n_channels)(void*);
    // WebKit
    void* (*webkit_web_view_new)();
    void (*webkit_web_view_load_uri)(void*, const char*);
    void (*webkit_web_view_load_html)(void*, const char*, const char*);
    void (*webkit_web_view_stop_loading)(void*);
    void (*webkit_web_view_go_back)(void*);
    void (*webkit_web_view_go_forward)(void*);
    int (*webkit_web_view_can_go_back)(void*);
    int (*webkit_web_view_can_go_forward)(void*);
    void (*webkit_web_view_reload)(void*);
    void (*webkit_web_view_evaluate_javascript)(void*, const char*, long, const char*, const char*,
                                                void*, void*, void*);
    const char* (*webkit_web_view_get_uri)(void*);
    void (*webkit_web_view_set_background_color)(void*, const GdkRGBA*);
    void* (*webkit_navigation_policy_decision_get_navigation_action)(void*);
    int (*webkit_navigation_action_get_navigation_type)(void*);
    void* (*webkit_navigation_action_get_request)(void*);
    const char* (*webkit_uri_request_get_uri)(void*);
    void (*webkit_policy_decision_use)(void*);
    void (*webkit_policy_decision_ignore)(void*);
    void* (*webkit_web_context_get_default)();
    void* (*webkit_web_context_get_website_data_manager)(void*);
    void (*webkit_website_data_manager_clear)(void*, int, long long, void*, void*, void*);
};

// F is deduced from the table's member, which gives the looked-up address its type.
template <typename F> bool Bind(void* library, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

// Bind stands before the && so that lookups continue after a miss, while ok stays false once any
// symbol has failed.
#define QEL_BIND(lib, name) ok = Bind(lib, #name, api.name) && ok

// Loaded once; null when a library or a symbol is missing or GTK cannot
// open the display.
const Api* LoadApi()
{
    static bool tried = false;
    static Api api;
    static bool ok = false;
    if (tried)
    {
        return ok ? &api : nullptr;
    }
    // Set before the attempt, so a failure is remembered too and later calls neither reload the
    // libraries nor initialise GTK again.
    tried = true;
    // The handles are never closed, since the table's function pointers stay in use for the rest
    // of the process. RTLD_NOW makes unresolved dependencies fail here rather than at a later
    // call.
    void* webkit = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_GLOBAL);
    void* gtk = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
    void* gdk = dlopen("libgdk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
    void* pixbuf = dlopen("libgdk_pixbuf-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    void* gobject = dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!webkit || !gtk || !gdk || !pixbuf || !gobject || !glib)
    {
        return nullptr;
    }
    ok = true;
    QEL_BIND(glib, g_main_context_iteration);
    QEL_BIND(glib, g_strdup);
    QEL_BIND(gobject, g_signal_connect_data);
    QEL_BIND(gobject, g_object_ref);
    QEL_BIND(gobject, g_object_unref);
    QEL_BIND(gtk, gtk_init_check);
    QEL_BIND(gtk, gtk_offscreen_window_new);
    QEL_BIND(gtk, gtk_offscreen_window_get_pixbuf);
    QEL_BIND(gtk, gtk_container_add);
    QEL_BIND(gtk, gtk_widget_set_size_request);
    QEL_BIND(gtk, gtk_widget_show_all);
    QEL_BIND(gtk, gtk_widget_destroy);
    QEL_BIND(gtk, gtk_widget_grab_focus);
    QEL_BIND(gtk, gtk_widget_get_window);
    QEL_BIND(gtk, gtk_main_do_event);
    QEL_BIND(gdk, gdk_event_new);
    QEL_BIND(gdk, gdk_event_free);
    QEL_BIND(gdk, gdk_event_set_device);
    QEL_BIND(gdk, gdk_display_get_default);
    QEL_BIND(gdk, gdk_display_get_default_seat);
    QEL_BIND(gdk, gdk_seat_get_pointer);
    QEL_BIND(gdk, gdk_seat_get_keyboard);
    QEL_BIND(gdk, gdk_unicode_to_keyval);
    QEL_BIND(pixbuf, gdk_pixbuf_get_pixels);
    QEL_BIND(pixbuf, gdk_pixbuf_get_width);
    QEL_BIND(pixbuf, gdk_pixbuf_get_height);
    QEL_BIND(pixbuf, gdk_pixbuf_get_rowstride);
    QEL_BIND(pixbuf, gdk_pixbuf_get_n_channels);
    QEL_BIND(webkit, webkit_web_view_new);
    QEL_BIND(webkit, webkit_web_view_load_uri);
    QEL_BIND(webkit, webkit_web_view_load_html);
    QEL_BIND(webkit, webkit_web_view_stop_loading);
    QEL_BIND(webkit, webkit_web_view_go_back);
    QEL_BIND(webkit, webkit_web_view_go_forward);
    QEL_BIND(webkit, webkit_web_view_can_go_back);
    QEL_BIND(webkit, webkit_web_view_can_go_forward);
    QEL_BIND(webkit, webkit_web_view_reload);
    QEL_BIND(webkit, webkit_web_view_evaluate_javascript);
    QEL_BIND(webkit, webkit_web_view_get_uri);
    QEL_BIND(webkit, webkit_web_view_set_background_color);
    QEL_BIND(webkit, webkit_navigation_policy_decision_get_navigation_action);
    QEL_BIND(webkit, webkit_navigation_action_get_navigation_type);
    QEL_BIND(webkit, webkit_navigation_action_get_request);
    QEL_BIND(webkit, webkit_uri_request_get_uri);
    QEL_BIND(webkit, webkit_policy_decision_use);
    QEL_BIND(webkit, webkit_policy_decision_ignore);
    QEL_BIND(webkit, webkit_web_context_get_default);
    QEL_BIND(webkit, webkit_web_context_get_website_data_manager);
    QEL_BIND(webkit, webkit_website_data_manager_clear);
    if (ok)
    {
        // Snapshots of an offscreen window need WebKit's own drawing, not
        // its compositor.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
        // Nor its DMA-BUF renderer: that opens an EGL display in this
        // process, the very surfaceless one the headless view draws on, and
        // terminates it when it is done, taking the engine's context away.
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
        // Runs after the environment is set, so WebKit finds both variables when the first view
        // starts it. The last argument of 0 above keeps a value the user has already exported.
        ok = api.gtk_init_check(nullptr, nullptr) != 0;
    }
    return ok ? &api : nullptr;
}

#undef QEL_BIND

// WebKit's navigation types in UrlRequestEvent's order: link, form,
// back/forward, reload, form resubmitted, other.
int NavigationType(int webkitType)
{
    // The two numberings agree from 0 to 5, so a link click (0) passes unchanged, while a value
    // such as 6 or -1 becomes kOther.
    return webkitType >= 0 && webkitType <= 5 ? webkitType : int(UrlRequestEvent::kOther);
}

// Errors that are no failure of the page: a load stopped by us or replaced
// by another (cancelled), or one a refused navigation interrupted.
bool IsQuietError(const GError* error)
{
    // A null error counts as quiet, which is what lets OnFailed read the error's fields after this
    // check. The domain is not compared, only the code.
    return !error || error->code == 302 || error->code == 102;
}

// Real elapsed time, not the engine's Clock: Pump uses it as a limit while the virtual clock is in
// charge and cannot be relied on to advance during the wait.
double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class WebKitWebPage : public LinuxWebPage
{
public:
    // Builds the widget tree, connects the handlers before anything can load, and starts the tick.
    // Sizes are clamped to at least 1, because GTK takes -1 in a size request to mean the widget's
    // natural size.
    WebKitWebPage(const Api& api, MWebPageClient& client, OverlayLayer& overlay,
                  MOverlayItem& owner, int width, int height)
        : fApi(api), fClient(client), fOverlay(overlay), fOwner(owner),
          fAlive(std::make_shared<int>(0)), fWidth(std::max(1, width)), fHeight(std::max(1, height))
    {
        fWindow = api.gtk_offscreen_window_new();
        fView = api.webkit_web_view_new();
        // The window takes over the view's initial floating reference, so destroying the window
        // later disposes of the view as well.
        api.gtk_container_add(fWindow, fView);
        api.gtk_widget_set_size_request(fView, fWidth, fHeight);
        // The cast to GCallback drops the parameter list, so each handler's signature has to match
        // its signal by hand. The last pointer passed is handed back as the handler's data
        // argument.
        api.g_signal_connect_data(fView, "decide-policy", reinterpret_cast<GCallback>(&OnDecide),
                                  this, nullptr, 0);
        api.g_signal_connect_data(fView, "load-changed", reinterpret_cast<GCallback>(&OnChanged),
                                  this, nullptr, 0);
        api.g_signal_connect_data(fView, "load-failed", reinterpret_cast<GCallback>(&OnFailed),
                                  this, nullptr, 0);
        api.g_signal_connect_data(fWindow, "damage-event", reinterpret_cast<GCallback>(&OnDamage),
                                  this, nullptr, 0);
        api.gtk_widget_show_all(fWindow);
        ScheduleTick();
    }

    ~WebKitWebPage() override
    {
        // Expires the weak copies first, so a tick that is still posted returns without touching
        // the page.
        fAlive.reset();
        fApi.webkit_web_view_stop_loading(fView);
        fApi.gtk_widget_destroy(fWindow);
        // Lets GLib finish work left over from the teardown. It runs in the destructor body, while
        // the members Pump reads still exist.
        Pump(false);
    }

    void LoadUrl(const std::string& url) override
    {
        // Recorded before the load begins, so OnDecide can recognise the navigation as the host's
        // own. fLoading is raised first as well, which makes a tick under the virtual clock wait
        // for this load.
        fHostUrl = url;
        fLoading = true;
        fApi.webkit_web_view_load_uri(fView, url.c_str());
    }
    void LoadHtml(const std::string& html, const std::string& base) override
    {
        // Without a base, WebKit gives the document the address about:blank, so that is the URL to
        // expect in OnDecide.
        fHostUrl = base.empty() ? "about:blank" : base;
        fLoading = true;
        fApi.webkit_web_view_load_html(fView, html.c_str(), base.empty() ? nullptr : base.c_str());
    }
    void Stop() override
    {
        fLoading = false;
        fApi.webkit_web_view_stop_loading(fView);
    }
    bool CanGoBack() const override { return fApi.webkit_web_view_can_go_back(fView) != 0; }
    bool CanGoForward() const override { return fApi.webkit_web_view_can_go_forward(fView) != 0; }
    void GoBack() override
    {
        fLoading = true;
        fApi.webkit_web_view_go_back(fView);
    }
    void GoForward() override
    {
        fLoading = true;
        fApi.webkit_web_view_go_forward(fView);
    }
    void Reload() override
    {
        fLoading = true;
        fApi.webkit_web_view_reload(fView);
    }
    void DeleteCookies() override
    {
        // Views made by webkit_web_view_new share the default context, so this clears cookies for
        // every such page in the process, not just this one.
        void* context = fApi.webkit_web_context_get_default();
        void* manager =
            context ? fApi.webkit_web_context_get_website_data_manager(context) : nullptr;
        if (manager)
        {
            const int kCookies = 1 << 8;
            // A time span of 0 means cookies of any age. The clearing runs asynchronously and no
            // callback is given, so it may still be under way when this returns.
            fApi.webkit_website_data_manager_clear(manager, kCookies, 0, nullptr, nullptr, nullptr);
        }
    }
    std::string CurrentUrl() const override
    {
        const char* uri = fApi.webkit_web_view_get_uri(fView);
        // WebKit returns null before anything has been loaded; callers get an empty string
        // instead.
        return uri ? uri : "";
    }
    void SetSize(int width, int height) override
    {
        fWidth = std::max(1, width);
        fHeight = std::max(1, height);
        fApi.gtk_widget_set_size_request(fView, fWidth, fHeight);
    }
    void SetBackground(bool opaque) override
    {
        // Zero alpha leaves areas the page does not paint transparent in the snapshot.
        const GdkRGBA color = {1.0, 1.0, 1.0, opaque ? 1.0 : 0.0};
        fApi.webkit_web_view_set_background_color(fView, &color);
    }

    void Paint(OverlayImage& image) override
    {
        // The snapshot is a new pixbuf owned by the caller, hence the unref at the end. It is null
        // while the window has nothing to give, and the image then keeps its earlier content.
        void* pixbuf = fApi.gtk_offscreen_window_get_pixbuf(fWindow);
        if (!pixbuf)
        {
            return;
        }
        // The row stride is passed apart from the width because rows may be padded: 5 pixels of 3
        // channels take 15 bytes but can be stored in 16. A negative stride becomes 0 before the
        // unsigned conversion.
        image.CopyPicture(fApi.gdk_pixbuf_get_pixels(pixbuf), fApi.gdk_pixbuf_get_width(pixbuf),
                          fApi.gdk_pixbuf_get_height(pixbuf),
                          std::size_t(std::max(0, fApi.gdk_pixbuf_get_rowstride(pixbuf))),
                          fApi.gdk_pixbuf_get_n_channels(pixbuf));
        fApi.g_object_unref(pixbuf);
    }

    // Plays one finger as the first mouse button: phase 0 presses, 1 and 2 move, and any other
    // phase, cancellation included, releases. Coordinates are relative to the view and serve as
    // root coordinates too.
    void Touch(int phase, float x, float y) override
    {
        // Null until the view is realised; the touch is then dropped.
        void* window = fApi.gtk_widget_get_window(fView);
        if (!window)
        {
            return;
        }
        const bool moved = phase == 1 || phase == 2; // moved, stationary
        const int type =
            phase == 0 ? kGdkButtonPress : (moved ? kGdkMotionNotify : kGdkButtonRelease);
        void* event = fApi.gdk_event_new(type);
        if (!event)
        {
            return;
        }
        if (type == kGdkMotionNotify)
        {
            auto* motion = static_cast<GdkEventMotion*>(event);
            // gdk_event_free drops the event's window reference, so the event needs one of its
            // own.
            motion->window = fApi.g_object_ref(window);
            motion->x = motion->xRoot = x;
            motion->y = motion->yRoot = y;
            motion->state = 1u << 8; // the first button held
        }
        else
        {
            auto* button = static_cast<GdkEventButton*>(event);
            button->window = fApi.g_object_ref(window);
            button->x = button->xRoot = x;
            button->y = button->yRoot = y;
            button->button = 1;
            if (type == kGdkButtonRelease)
            {
                // GDK reports the state from just before the event, when the button was still
                // down.
                button->state = 1u << 8;
            }
        }
        Dispatch(event, false);
        if (phase == 0)
        {
            // Without the focus, GTK would not route later key events to the page.
            fApi.gtk_widget_grab_focus(fView);
        }
    }

    // Handles named editing and movement keys only; typed characters come through CommitText. A
    // false result tells the caller that the page did not take the key.
    bool Key(const KeyEvent& event) override
    {
        static const struct
        {
            // Names are matched exactly against the event's key name, and the values are GDK key
            // symbols.
            const char* name;
            unsigned keyval;
        } kKeys[] = {
            {"enter", 0xff0d},  {"deleteBack", 0xff08}, {"tab", 0xff09},  {"left", 0xff51},
            {"up", 0xff52},     {"right", 0xff53},      {"down", 0xff54}, {"deleteForward", 0xffff},
            {"escape", 0xff1b}, {"home", 0xff50},       {"end", 0xff57}};
        const char* name = event.GetKeyName();
        for (const auto& k : kKeys)
        {
            if (name && !std::strcmp(name, k.name))
            {
                // Any phase other than kDown is sent as a release.
                SendKey(k.keyval, event.GetPhase() == KeyEvent::kDown);
                return true;
            }
        }
        return false;
    }

    // Decodes UTF-8 one code point at a time and sends each as a key press and release. For é, the
    // bytes C3 A9 give one extra byte and a start value of 3; then 3 shifted left by 6, or 0x29,
    // is 0xE9. Null or empty text sends nothing.
    void CommitText(const char* utf8) override
    {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); p && *p;)
        {
            unsigned cp = *p++;
            int extra = cp >= 0xf0 ? 3 : cp >= 0xe0 ? 2 : cp >= 0xc0 ? 1 : 0;
            cp &= extra == 3 ? 0x07 : extra == 2 ? 0x0f : extra == 1 ? 0x1f : 0x7f;
            // The terminating zero is not a continuation byte, so a sequence cut short ends here
            // and is never read past the end of the string.
            for (; extra > 0 && (*p & 0xc0) == 0x80; --extra)
            {
                cp = (cp << 6) | (*p++ & 0x3f);
            }
            const unsigned keyval = fApi.gdk_unicode_to_keyval(cp);
            SendKey(keyval, true);
            SendKey(keyval, false);
        }
    }

    void FollowLink(const std::string& url) override
    {
        // A click on a link to the URL, made in the page itself.
        const std::string script = "var a = document.createElement('a'); a.href = " + Quoted(url) +
                                   "; (document.body || document.documentElement).appendChild(a); "
                                   "a.click();";
        // fHostUrl is deliberately untouched, so OnDecide passes the click on with WebKit's own
        // navigation type rather than as a host load.
        fLoading = true;
        fApi.webkit_web_view_evaluate_javascript(fView, script.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
    }

    // Reports a failure decided by the host. Stopping the load may raise a cancellation error as
    // well, but OnFailed treats that as quiet, so the client does not hear of it twice.
    void FailLoad(int code, const std::string& message) override
    {
        fLoading = false;
        fApi.webkit_web_view_stop_loading(fView);
        fClient.WebFailed(CurrentUrl(), message, code);
    }

private:
    // Builds a JavaScript string literal: a"b becomes "a\"b". Control characters are left out,
    // since a raw line break would end the literal and spoil the script.
    static std::string Quoted(const std::string& text)
    {
        std::string out = "\"";
        for (const char c : text)
        {
            if (c == '"' || c == '\\')
            {
                out += '\\';
            }
            // The cast matters where char is signed: bytes of UTF-8 sequences would be negative,
            // fall below 0x20 and be dropped.
            if (static_cast<unsigned char>(c) >= 0x20)
            {
                out += c;
            }
        }
        return out + "\"";
    }

    void SendKey(unsigned keyval, bool down)
    {
        void* window = fApi.gtk_widget_get_window(fView);
        void* event = window ? fApi.gdk_event_new(down ? kGdkKeyPress : kGdkKeyRelease) : nullptr;
        if (!event)
        {
            return;
        }
        auto* key = static_cast<GdkEventKey*>(event);
        key->window = fApi.g_object_ref(window);
        key->keyval = keyval;
        // Duplicated with GLib's allocator because gdk_event_free releases the string with g_free.
        key->string = fApi.g_strdup("");
        Dispatch(event, true);
    }

    // Delivers an event and frees it, so callers must not use it afterwards. GTK expects input
    // events to name a device; the seat's keyboard or pointer serves when there is one.
    void Dispatch(void* event, bool keyboard)
    {
        void* display = fApi.gdk_display_get_default();
        void* seat = display ? fApi.gdk_display_get_default_seat(display) : nullptr;
        void* device =
            seat ? (keyboard ? fApi.gdk_seat_get_keyboard(seat) : fApi.gdk_seat_get_pointer(seat))
                 : nullptr;
        if (device)
        {
            fApi.gdk_event_set_device(event, device);
        }
        fApi.gtk_main_do_event(event);
        fApi.gdk_event_free(event);
        // Input often changes the page's look, so the next tick reports a change even if no damage
        // signal arrives.
        fNeedsPaint = true;
    }

    // GLib's pending work: without blocking, or (a load in progress under
    // the virtual clock) until the load ended and the page drew, so runs
    // on the fixed step see a page on the frame after its request.
    void Pump(bool untilSettled)
    {
        // The cap keeps a page that constantly creates work from holding up the frame; what
        // remains waits for the next tick.
        for (int i = 0; i < 1000 && fApi.g_main_context_iteration(nullptr, 0); ++i)
        {
        }
        if (!untilSettled)
        {
            return;
        }
        // A page that never finishes, or never draws after finishing, holds the run for at most
        // about 30 real seconds.
        const double deadline = Seconds() + 30.0;
        std::weak_ptr<int> alive = fAlive;
        // The weak pointer is tested first because the other conditions read members, which are
        // gone if a callback destroyed the page.
        while (!alive.expired() && (fLoading || fNeedsPaintAfterLoad) && Seconds() < deadline)
        {
            if (!fApi.g_main_context_iteration(nullptr, 0))
            {
                // One millisecond of sleep when GLib is idle, so waiting on the network does not
                // spin the processor.
                const timespec pause = {0, 1000000};
                nanosleep(&pause, nullptr);
            }
        }
    }

    void ScheduleTick()
    {
        std::weak_ptr<int> alive = fAlive;
        // Each post fires once, so the chain lives on only by re-posting. The lambda holds a weak
        // copy of fAlive beside the raw pointer: it is checked before Tick for a page destroyed
        // meanwhile, and again after it because Tick itself can lead to the destruction.
        fOverlay.PostLater(&fOwner, Clock::Now() + 1,
                           [this, alive]()
                           {
                               if (alive.expired())
                               {
                                   return;
                               }
                               Tick();
                               if (!alive.expired())
                               {
                                   ScheduleTick();
                               }
                           });
    }

    void Tick()
    {
        std::weak_ptr<int> alive = fAlive;
        // Under the real clock this takes only what is ready; under the virtual one it also waits
        // for a load in progress.
        Pump(Clock::IsVirtual());
        if (alive.expired())
        {
            return;
        }
        if (fNeedsPaint)
        {
            // Cleared before the client is told, so a change that comes up during the callback is
            // kept for the next tick.
            fNeedsPaint = false;
            fClient.WebChanged();
        }
    }

    // Asks the client whether a navigation may go ahead. Returning 1 tells WebKit the decision is
    // handled here; 0 leaves it to WebKit's default.
    static int OnDecide(void*, void* decision, int type, void* data)
    {
        auto* self = static_cast<WebKitWebPage*>(data);
        if (type != 0) // only navigations are asked about
        {
            return 0;
        }
        void* action = self->fApi.webkit_navigation_policy_decision_get_navigation_action(decision);
        void* request = action ? self->fApi.webkit_navigation_action_get_request(action) : nullptr;
        const char* uri = request ? self->fApi.webkit_uri_request_get_uri(request) : nullptr;
        const int navigation =
            action ? NavigationType(self->fApi.webkit_navigation_action_get_navigation_type(action))
                   : int(UrlRequestEvent::kOther);
        // Loads the host started are "other", whatever WebKit calls them.
        const std::string url = uri ? uri : "";
        const int kind = url == self->fHostUrl ? int(UrlRequestEvent::kOther) : navigation;
        // Good for one decision only, so a later click on the same address is reported as a link
        // again.
        self->fHostUrl.clear();
        std::weak_ptr<int> alive = self->fAlive;
        const bool allowed = self->fClient.WebNavigation(url, kind);
        // The client may have destroyed the page, in which case not even fApi can be reached
        // through self.
        if (alive.expired())
        {
            return 1;
        }
        if (allowed)
        {
            self->fApi.webkit_policy_decision_use(decision);
        }
        else
        {
            // A refused navigation will not finish, so a waiting Pump must be let go here.
            self->fLoading = false;
            self->fApi.webkit_policy_decision_ignore(decision);
        }
        return 1;
    }

    static void OnChanged(void*, int loadEvent, void* data)
    {
        auto* self = static_cast<WebKitWebPage*>(data);
        if (loadEvent != 3) // finished
        {
            return;
        }
        // The state is updated before WebLoaded because the client may destroy the page there;
        // self is not used afterwards.
        self->fLoading = false;
        // Loading ends before the result is drawn. This keeps Pump waiting until OnDamage reports
        // the drawing.
        self->fNeedsPaintAfterLoad = true;
        self->fClient.WebLoaded(self->CurrentUrl());
    }

    static int OnFailed(void*, int, const char* uri, GError* error, void* data)
    {
        auto* self = static_cast<WebKitWebPage*>(data);
        self->fLoading = false;
        if (IsQuietError(error))
        {
            // Returning 1 from this signal, here and below, keeps WebKit from showing its own
            // error page.
            return 1;
        }
        self->fClient.WebFailed(uri ? uri : "", error->message ? error->message : "", error->code);
        return 1;
    }

    static int OnDamage(void*, void*, void* data)
    {
        auto* self = static_cast<WebKitWebPage*>(data);
        self->fNeedsPaint = true;
        self->fNeedsPaintAfterLoad = false;
        // Returning 0 lets GTK's other handlers see the damage too.
        return 0;
    }

    // Refers to LoadApi's static table, which outlives every page.
    const Api& fApi;
    MWebPageClient& fClient;
    OverlayLayer& fOverlay;
    MOverlayItem& fOwner;
    // Only its lifetime matters, not the number it holds. This is the sole strong reference, so
    // resetting it expires every weak copy.
    std::shared_ptr<int> fAlive;
    int fWidth;
    int fHeight;
    void* fWindow = nullptr;
    void* fView = nullptr;
    // The URL of a load the host has just requested; empty once OnDecide has used it.
    std::string fHostUrl;
    bool fLoading = false;
    // Starts true, so the first tick asks for a paint even before any damage arrives.
    bool fNeedsPaint = true;
    bool fNeedsPaintAfterLoad = false;
};

} // namespace

bool WebKitPage::IsAvailable()
{
    // The first call is costly: it loads the libraries and initialises GTK. Later ones return the
    // remembered result.
    return LoadApi() != nullptr;
}

std::unique_ptr<LinuxWebPage> WebKitPage::Create(MWebPageClient& client, OverlayLayer& overlay,
                                                 MOverlayItem& owner, int width, int height)
{
    const Api* api = LoadApi();
    if (!api)
    {
        QEL_LINUX_LOG("WebKitGTK 4.1 could not be loaded: no web page");
        return nullptr;
    }
    return std::make_unique<WebKitWebPage>(*api, client, overlay, owner, width, height);
}

} // namespace Qel
