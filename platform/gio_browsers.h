#pragma once

#include "services/browsers.h"

namespace morrowlamp {

// Browsers as GIO knows them: the handlers of x-scheme-handler/https from the
// desktop files and mimeapps.list of the XDG folders. The list is read once and again
// only when GIO says the installed applications changed: the menu asks for it at
// every opening, and reading it walks every desktop file.
class GioBrowsers : public Browsers {
public:
    GioBrowsers();
    ~GioBrowsers() override;
    GioBrowsers(const GioBrowsers&) = delete;
    GioBrowsers& operator=(const GioBrowsers&) = delete;

    std::vector<BrowserEntry> list() override;
    bool installed(const std::string& id) override;
    void open(const std::string& url, const std::optional<std::string>& chosen,
              const std::string& activationToken = {}) override;

    // "Firefox.app ESR" reads "Firefox ESR".
    static std::string withoutAppSuffix(std::string name);

    // How many times the list was read from GIO.
    int reads() const noexcept { return reads_; }

private:
    std::vector<BrowserEntry> read();

    std::optional<std::vector<BrowserEntry>> listed_;
    void* monitor_ = nullptr; // GAppInfoMonitor*, kept out of this header
    unsigned long changedHandler_ = 0;
    int reads_ = 0;
};

} // namespace morrowlamp
