#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morrowlamp {

// Reads one HTTP/1.1 response as its bytes arrive, within bounds: a peer that sends a
// header without end, a chunk size of a hundred digits or more body than may be held
// is stopped at the bound, whatever it sends after. Pure: the caller hands it the bytes
// and says when the connection closed.
//
// Interim answers (100 Continue, 103 Early Hints) are passed over. The body comes by
// Content-Length, chunked, or up to the close; encodings other than chunked are never
// asked for, so a response that uses one is refused.
class HttpResponseReader {
public:
    struct Limits {
        // The status lines, header fields and trailers together, interim answers included.
        std::size_t headerBytes = std::size_t{64} << 10;
        std::size_t headerFields = 100;
        std::size_t bodyBytes = std::size_t{64} << 20;
        // Room reserved beyond an announced length, for a reader of the body that reads
        // ahead of its end.
        std::size_t bodyPadding = 0;
    };

    enum class Fault {
        none,
        malformed,       // not an HTTP/1.x response
        headersTooLarge, // more header than headerBytes or headerFields allow
        bodyTooLarge,    // more body than bodyBytes allows, sent or announced
        cutShort,        // the connection closed before the response was whole
    };

    // `noBody`: the request was HEAD, so no response to it has a body.
    explicit HttpResponseReader(Limits limits, bool noBody = false);

    // Takes what arrived. Once the response is whole or faulty, later bytes are not
    // taken; extra() says whether any came.
    void take(std::string_view bytes);
    // The peer closed the connection.
    void closed();

    bool complete() const noexcept { return state_ == State::done; }
    Fault fault() const noexcept { return fault_; }
    // The final status line and its fields are in.
    bool headed() const noexcept { return headed_; }
    // Whether any byte of a response came.
    bool started() const noexcept { return started_; }
    // Bytes that came after the whole response.
    bool extra() const noexcept { return extra_; }

    int status() const noexcept { return status_; }
    // Field names in lower case, values without surrounding white space, in order.
    const std::vector<std::pair<std::string, std::string>>& fields() const noexcept {
        return fields_;
    }
    // The first field of that name (given in lower case).
    std::optional<std::string_view> field(std::string_view name) const;
    std::string takeBody() { return std::move(body_); }
    std::size_t bodySize() const noexcept { return body_.size(); }
    // The connection may carry another request: the response was whole, framed by its
    // length or chunks, nothing came after it, and neither side asked to close.
    bool reusable() const noexcept;

private:
    enum class State {
        statusLine,
        fields,
        length,
        chunkSize,
        chunkData,
        chunkEnd,
        trailers,
        untilClose,
        done,
        failed,
    };

    // Moves `bytes` up to and including the next line feed into line_, failing with
    // `tooLong` past `longest` bytes; true when a line is whole (line_ then holds it
    // without its end). A header line counts against the header's bytes as it comes.
    bool takeLine(std::string_view& bytes, std::size_t longest, Fault tooLong, bool header);
    void statusLine();
    void fieldLine();
    void headersEnd();
    void chunkSizeLine();
    void appendBody(std::string_view piece);
    void fail(Fault fault);

    Limits limits_;
    bool noBody_;
    State state_ = State::statusLine;
    Fault fault_ = Fault::none;
    bool started_ = false;
    bool extra_ = false;
    bool http11_ = false;
    bool close_ = false;
    bool headed_ = false;
    std::size_t headerUsed_ = 0;
    std::string line_;
    int status_ = 0;
    std::vector<std::pair<std::string, std::string>> fields_;
    std::size_t left_ = 0; // of the announced length, or of the current chunk
    std::string body_;
};

} // namespace morrowlamp
