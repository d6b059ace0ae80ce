#pragma once

#include "platform/browsers.h"

namespace morrowlamp {

// Browsers as GIO knows them: the handlers of x-scheme-handler/https from the
// desktop files and mimeapps.list of the XDG folders.
class GioBrowsers : public Browsers {
public:
    std::vector<BrowserEntry> list() override;
    bool installed(const std::string& id) override;
    void open(const std::string& url, const std::optional<std::string>& chosen,
              const std::string& activationToken = {}) override;

    // "Firefox.app ESR" reads "Firefox ESR".
    static std::string withoutAppSuffix(std::string name);
};

} // namespace morrowlamp
