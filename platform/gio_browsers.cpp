// GLib's headers come before Qt's, which are built with QT_NO_KEYWORDS here.
#include "platform/gio_browsers.h"

#include "platform/logging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <memory>
#include <set>

namespace morrowlamp {

namespace {

// Both lookups in read() use this type, so the default browser and the full list answer the same
// question.
constexpr const char* httpsHandler = "x-scheme-handler/https";

// Gives back one reference, so a GObjectPtr must be built only from a pointer whose reference the
// caller owns, not from one GIO merely lends.
template <class T> struct GObjectDeleter {
    void operator()(T* object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

void openWithDefault(const std::string& url, const std::string& activationToken);

// What the log says of a page: where it is, not what it asks for.
QString originOf(const std::string& url) {
    // Leaves scheme, host and port; paths, queries and user names may be private and stay out of
    // the log.
    return QUrl(QString::fromStdString(url))
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                  QUrl::RemoveFragment)
        .toString();
}

// The launch's environment carries the activation token, under both names desktops
// read: XDG_ACTIVATION_TOKEN (Wayland) and DESKTOP_STARTUP_ID (X11).
GAppLaunchContext* launchContext(const std::string& activationToken) {
    // With no token there is no context at all, which GIO accepts. Otherwise the caller owns the
    // new context and must release it; both callers wrap it in a GObjectPtr.
    if (activationToken.empty()) {
        return nullptr;
    }
    GAppLaunchContext* context = g_app_launch_context_new();
    g_app_launch_context_setenv(context, "XDG_ACTIVATION_TOKEN", activationToken.c_str());
    g_app_launch_context_setenv(context, "DESKTOP_STARTUP_ID", activationToken.c_str());
    return context;
}

void defaultOpened(GObject*, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    // The outcome of the launch is only available through this call. A failure ends in the log, as
    // there is no further browser to fall back on.
    g_app_info_launch_default_for_uri_finish(result, &error);
    if (error != nullptr) {
        qCWarning(browserLog) << "no browser would open the page:" << error->message;
        g_error_free(error);
    }
}

void openWithDefault(const std::string& url, const std::string& activationToken) {
    qCDebug(browserLog) << "a page on" << originOf(url) << "goes to the default browser"
                        << (activationToken.empty() ? "without" : "with") << "an activation token";
    GObjectPtr<GAppLaunchContext> context(launchContext(activationToken));
    g_app_info_launch_default_for_uri_async(url.c_str(), context.get(), nullptr, defaultOpened,
                                            nullptr);
}

// Copies for the fallback: the strings given to open() may be gone by the time the launch reports
// its result.
struct Launch {
    std::string url;
    std::string activationToken;
};

void chosenOpened(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the object that open() released, so it is freed on every way out of here.
    const std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
    GError* error = nullptr;
    g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error);
    if (error == nullptr) {
        return;
    }
    qCWarning(browserLog) << "the chosen browser would not start:" << error->message;
    g_error_free(error);
    // The chosen browser would not start: the default one opens the page instead,
    // from the event loop's own thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [url = launch->url, token = launch->activationToken] { openWithDefault(url, token); },
        Qt::QueuedConnection);
}

} // namespace

std::string GioBrowsers::withoutAppSuffix(std::string name) {
    // The search goes on from the cut, so repeats go as well: "Web.app.app" becomes "Web.app",
    // then "Web".
    for (auto at = name.find(".app"); at != std::string::npos; at = name.find(".app", at)) {
        name.erase(at, 4);
    }
    return name;
}

// The monitor must be held for as long as changes are to be heard; the reference taken here is
// given back in the destructor.
GioBrowsers::GioBrowsers() : monitor_(g_app_info_monitor_get()) {
    // Delivered on the thread that asked for the monitor, through its main context:
    // the event loop's, which Qt runs on GLib's.
    changedHandler_ = g_signal_connect_swapped(
        monitor_, "changed", G_CALLBACK(+[](GioBrowsers* self) { self->listed_.reset(); }), this);
}

GioBrowsers::~GioBrowsers() {
    // The handler holds a bare pointer to this object, and the monitor may outlive our reference
    // to it, so the handler has to go first.
    g_signal_handler_disconnect(monitor_, changedHandler_);
    g_object_unref(monitor_);
}

std::vector<BrowserEntry> GioBrowsers::list() {
    // An empty optional means "not read yet" or "changed since"; a list that was read and found
    // empty is kept like any other. Callers get a copy.
    if (!listed_) {
        listed_ = read();
    }
    return *listed_;
}

std::vector<BrowserEntry> GioBrowsers::read() {
    ++reads_;
    std::vector<GObjectPtr<GAppInfo>> candidates;
    // The default goes in first, which puts it at the head of the result.
    if (GAppInfo* preferred = g_app_info_get_default_for_type(httpsHandler, FALSE)) {
        candidates.emplace_back(preferred);
    }
    GList* all = g_app_info_get_all_for_type(httpsHandler);
    for (GList* item = all; item != nullptr; item = item->next) {
        candidates.emplace_back(G_APP_INFO(item->data)); // takes the list's reference
    }
    // Frees the nodes alone; the references to the applications have moved to the candidates.
    g_list_free(all);

    std::vector<BrowserEntry> out;
    std::set<std::string> taken;
    for (const auto& info : candidates) {
        const char* id = g_app_info_get_id(info.get());
        // The default normally turns up again in the full list, and only its first place counts:
        // with default B and handlers A, B, C the result is B, A, C. An entry without an id is
        // left out, as open() could not find it again.
        if (id == nullptr || !taken.insert(id).second) {
            continue;
        }
        BrowserEntry entry;
        entry.id = id;
        const char* name = g_app_info_get_display_name(info.get());
        entry.name = withoutAppSuffix(name != nullptr ? name : id);
        if (G_IS_DESKTOP_APP_INFO(info.get())) {
            const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info.get()));
            entry.location = file != nullptr ? file : "";
        }
        // The icon is only lent and is not released here, unlike the text made from it, which must
        // be freed.
        if (GIcon* icon = g_app_info_get_icon(info.get())) {
            gchar* text = g_icon_to_string(icon);
            entry.icon = text != nullptr ? text : "";
            g_free(text);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// Looks the desktop file up afresh instead of searching the cached list, so it does not depend on
// whether the application handles https.
bool GioBrowsers::installed(const std::string& id) {
    return GObjectPtr<GDesktopAppInfo>(g_desktop_app_info_new(id.c_str())) != nullptr;
}

void GioBrowsers::open(const std::string& url, const std::optional<std::string>& chosen,
                       const std::string& activationToken) {
    if (chosen) {
        GObjectPtr<GDesktopAppInfo> browser(g_desktop_app_info_new(chosen->c_str()));
        if (browser) {
            qCDebug(browserLog) << "a page on" << originOf(url) << "goes to" << chosen->c_str();
            // A list of one, built on the stack: data, next, previous.
            GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
            GObjectPtr<GAppLaunchContext> context(launchContext(activationToken));
            // Success here only means the launch was requested. chosenOpened() learns the result,
            // owns the released Launch from now on, and does the fallback itself, hence the return
            // below.
            g_app_info_launch_uris_async(
                G_APP_INFO(browser.get()), &uris, context.get(), nullptr, chosenOpened,
                std::make_unique<Launch>(Launch{url, activationToken}).release());
            return;
        }
        // Goes on to the default browser, so a page still opens after the chosen one was removed.
        qCWarning(browserLog) << "the chosen browser" << chosen->c_str() << "is not installed";
    }
    openWithDefault(url, activationToken);
}

} // namespace morrowlamp
