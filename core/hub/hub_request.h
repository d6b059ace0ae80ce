#pragma once

#include <string>
#include <utility>
#include <vector>

namespace morrowlamp {

// One request to the hub or the product site, exactly as it goes on the wire.
struct HubRequest {
    std::string url;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers; // in the order they are sent
    std::string body;
    int timeoutSeconds = 20;
    bool bypassCache = true; // never answered from a local cache

    // The value of a header, or the empty text when it is not set.
    std::string header(const std::string& name) const {
        for (const auto& [key, value] : headers) {
            if (key == name) {
                return value;
            }
        }
        return {};
    }

    void setHeader(std::string name, std::string value) {
        for (auto& [key, current] : headers) {
            if (key == name) {
                current = std::move(value);
                return;
            }
        }
        headers.emplace_back(std::move(name), std::move(value));
    }

    bool operator==(const HubRequest&) const = default;
};

} // namespace morrowlamp
