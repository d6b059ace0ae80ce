/*
 * Makes faulty answers out of good ones: redirects that mislead, bodies that stop early or crawl,
 * a header without end, a damaged token. The faulty bodies and the header are httplib content
 * providers, which run after `answer` or `endlessHeader` has returned, so they share ownership of
 * the snapshot or use static data. A provider that returns false makes httplib give up the answer,
 * which is how a body ends under its declared length.
 */
#include "tools/devhub/misbehaviour.h"

#include "tools/devhub/routes.h"

#include <chrono>
#include <limits>
#include <memory>
#include <thread>

namespace morrowlamp::devhub {

using Routes::json;

bool Misbehaviour::known(const std::string& mode) {
    return mode == "drip" || mode == "cut" || mode == "short" || mode == "redirect-http" ||
           mode == "redirect-loop";
}

bool Misbehaviour::knownTokenMode(const std::string& mode) {
    return mode == "crlf" || mode == "nul" || mode == "empty" || mode == "huge" || mode == "spaces";
}

// An unlisted mode gives the token back unchanged. "nul" and "spaces" overwrite the ninth
// character, so they need a token of at least nine.
std::string Misbehaviour::spoilt(const std::string& mode, std::string token) {
    if (mode == "crlf") {
        token += "\r\nX-Injected: yes"; // a header of its own in every later request
    } else if (mode == "nul") {
        token[8] = '\0';
    } else if (mode == "empty") {
        token.clear();
    } else if (mode == "huge") {
        token.append(std::size_t{1} << 20, 'a');
    } else if (mode == "spaces") {
        token[8] = ' '; // in place: GCC 12 takes an insert here for an overlapping copy
    }
    return token;
}

void Misbehaviour::endlessHeader(httplib::Response& response) {
    // The server writes its own header first: an interim answer, which clients pass
    // over, so that the real answer's status line and its endless field are ours.
    response.status = 100;
    response.set_content_provider(
        std::numeric_limits<std::size_t>::max() / 2, "text/plain",
        [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            static const std::string filler(std::size_t{64} << 10, 'a');
            // httplib moves the offset on by what was written, so the opening goes out once; later
            // calls only lengthen the same field, 64 KiB at a time, with no line end to close it.
            if (offset == 0) {
                const std::string start = "HTTP/1.1 200 OK\r\nX-Endless: ";
                return sink.write(start.data(), start.size());
            }
            return sink.is_writable() && sink.write(filler.data(), filler.size());
        });
}

void Misbehaviour::answer(const std::string& mode, std::string fleet,
                          const httplib::Request& request, httplib::Response& response, int port) {
    if (mode == "redirect-http") {
        response.set_redirect("http://127.0.0.1:" + std::to_string(port) + request.target);
    } else if (mode == "redirect-loop") {
        // The target holds path and query, so the client is sent back to the very request it made.
        response.set_redirect(request.target);
    } else if (mode == "short") {
        auto body = std::make_shared<std::string>(std::move(fleet));
        response.set_content_provider(
            body->size() + 1000, json,
            [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // A 500-byte fleet is declared as 1500: the first call writes all 500, the next
                // finds the offset at the end and returns false.
                return offset < body->size() &&
                       sink.write(body->data() + offset, body->size() - offset);
            });
    } else if (mode == "drip") {
        auto body = std::make_shared<std::string>(std::move(fleet));
        response.set_content_provider(
            body->size(), json, [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // One byte a second, so 600 bytes take ten minutes; the check for a writable sink
                // ends the drip once the client has gone.
                std::this_thread::sleep_for(std::chrono::seconds(1));
                return sink.is_writable() && sink.write(body->data() + offset, 1);
            });
    } else {
        // Half the snapshot, then the connection closes under the declared length.
        auto body = std::make_shared<std::string>(std::move(fleet));
        response.set_content_provider(
            body->size(), json, [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // Of 1001 bytes, the first call sends 500 and the second, at offset 500, stops.
                // Any mode not named above lands here too, so a new one in `known` needs its own
                // branch.
                if (offset >= body->size() / 2) {
                    return false;
                }
                return sink.write(body->data() + offset, body->size() / 2 - offset);
            });
    }
}

} // namespace morrowlamp::devhub
