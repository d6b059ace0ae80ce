#include "logic/pair_failure.h"

#include "core/model/unicode_text.h"

#include <string_view>
#include <vector>

namespace morrowlamp {

namespace {

// The most of the hub's own text the window shows.
constexpr std::size_t pairFailureLines = 3;
constexpr std::size_t pairFailureBytes = 300;

// Markup rather than words: an HTML page, or anything that opens with a tag.
bool isMarkup(std::string_view body) {
    return !body.empty() && body.front() == '<';
}

// Up to a few non-empty lines, each with its control characters shown as spaces,
// cut at a character boundary when long.
std::string plainLines(std::string_view body) {
    std::vector<std::string> lines;
    while (!body.empty() && lines.size() < pairFailureLines) {
        const auto end = body.find('\n');
        std::string line(UnicodeText::trimmed(body.substr(0, end)));
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        for (char& c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                c = ' ';
            }
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty()) {
            out += '\n';
        }
        out += line;
    }
    if (out.size() > pairFailureBytes) {
        std::size_t cut = pairFailureBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
            --cut; // not inside a character's bytes
        }
        out.resize(cut);
        out += "…";
    }
    return out;
}

} // namespace

std::string pairFailureText(const HubError& error, const L10n& text) {
    using Kind = HubError::Kind;
    if (error.kind() != Kind::unauthorized && error.kind() != Kind::refused) {
        const std::string message = error.message();
        return message.empty() ? text.t("The hub does not answer") : message;
    }
    const std::string status =
        std::to_string(error.kind() == Kind::unauthorized ? 401 : error.status());
    const std::string_view body = UnicodeText::trimmed(error.text());
    if (isMarkup(body)) {
        return text.t("The hub answered with an error page (HTTP {status})", {{"status", status}});
    }
    std::string shown = plainLines(body);
    if (shown.empty()) {
        return text.t("The hub refused the code (HTTP {status})", {{"status", status}});
    }
    return shown;
}

} // namespace morrowlamp
