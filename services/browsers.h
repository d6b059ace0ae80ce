#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// An application that opens web pages.
struct BrowserEntry {
    std::string id;       // its desktop-file id, such as "firefox-esr.desktop"
    std::string name;     // its display name
    std::string location; // its desktop file
    std::string icon;     // its icon: a theme name or a file, as GIcon writes it

    bool operator==(const BrowserEntry&) const = default;
};

// The applications that open https addresses, and the opening of a page in the
// chosen one.
class Browsers {
public:
    virtual ~Browsers() = default;

    // The default browser first, then every other one, each id once.
    virtual std::vector<BrowserEntry> list() = 0;
    virtual bool installed(const std::string& id) = 0;
    // Opens the page with the chosen browser when it is installed, falling back to
    // the default handler when it will not start; else with the default handler. An
    // activation token (XDG activation on Wayland, startup notification on X11) lets the
    // browser's window come to the front; empty when there is none.
    virtual void open(const std::string& url, const std::optional<std::string>& chosen,
                      const std::string& activationToken = {}) = 0;
};

} // namespace morrowlamp
