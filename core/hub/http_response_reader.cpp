/*
 * Parses an HTTP/1.x response with a state machine that can stop and resume at any byte. take()
 * loops over the input: line states collect text in line_ through takeLine() and hand each whole
 * line to its parser, while body states copy straight into body_. headersEnd() decides how the
 * body is framed, and left_ counts what the current length or chunk still owes. Both done and
 * failed are final, so a new response needs a new reader. The caller must report the end of the
 * connection through closed(), the only way a body without a length can finish.
 */
#include "core/hub/http_response_reader.h"

#include <algorithm>
#include <charconv>

namespace morrowlamp {

namespace {

// A chunk's size line: some hex digits and perhaps an extension, never a header's worth.
constexpr std::size_t longestChunkLine = 1024;
// Hex digits of a chunk size: more would overflow, and no body here is that large.
constexpr std::size_t chunkDigits = 15;

// No space or tab is in the set, so a field written as "Name : x" is refused.
bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Visible characters, spaces, tabs and obsolete text: no NUL, CR, LF or other control.
bool isFieldValue(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

// The comma-separated elements of every field of that name, trimmed.
std::vector<std::string_view>
elements(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view name) {
    // The views point into `fields`, which must stay unchanged while they are used. Empty elements
    // are kept: "a,,b" gives three, and an empty value gives one.
    std::vector<std::string_view> out;
    for (const auto& [field, value] : fields) {
        if (field != name) {
            continue;
        }
        std::string_view rest = value;
        while (true) {
            const auto comma = rest.find(',');
            out.push_back(trimmed(rest.substr(0, comma)));
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    return out;
}

bool sameLetters(std::string_view one, std::string_view other) {
    return lower(one) == lower(other);
}

} // namespace

HttpResponseReader::HttpResponseReader(Limits limits, bool noBody)
    : limits_(limits), noBody_(noBody) {}

std::optional<std::string_view> HttpResponseReader::field(std::string_view name) const {
    for (const auto& [field, value] : fields_) {
        if (field == name) {
            return value;
        }
    }
    return std::nullopt;
}

bool HttpResponseReader::reusable() const noexcept {
    return complete() && http11_ && !close_ && !extra_;
}

// Clearing line_ invalidates the views the line parsers hold on it, so they return right after
// failing. The partial body is dropped, but the status and fields stay.
void HttpResponseReader::fail(Fault fault) {
    state_ = State::failed;
    fault_ = fault;
    line_.clear();
    body_.clear();
    body_.shrink_to_fit();
}

bool HttpResponseReader::takeLine(std::string_view& bytes, std::size_t longest, Fault tooLong,
                                  bool header) {
    // Without a line feed the whole input counts as part of the line, so an endless line hits the
    // bound before it is stored. Headers are measured by headerUsed_, which is never reset and so
    // spans interim answers; other lines are measured by line_ alone.
    const auto end = bytes.find('\n');
    const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
    const std::size_t before = header ? headerUsed_ : line_.size();
    if (before + length > longest) {
        fail(tooLong);
        return false;
    }
    if (header) {
        headerUsed_ += length;
    }
    line_.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
    // The partial line stays in line_ until the next take() brings the rest.
    if (end == std::string_view::npos) {
        return false;
    }
    // Both CR LF and a bare LF end a line. Only one CR is dropped; another one stays in the text
    // and is refused as a control character.
    line_.pop_back();
    if (!line_.empty() && line_.back() == '\r') {
        line_.pop_back();
    }
    return true;
}

void HttpResponseReader::take(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (state_ == State::done || state_ == State::failed) {
        extra_ = true;
        return;
    }
    started_ = true;
    // One call may carry several stages, such as headers, body and the start of something else, so
    // each pass consumes what its state needs and leaves the rest.
    while (!bytes.empty() && state_ != State::done && state_ != State::failed) {
        switch (state_) {
        case State::statusLine:
        case State::fields:
        case State::trailers:
            if (takeLine(bytes, limits_.headerBytes, Fault::headersTooLarge, true)) {
                if (state_ == State::statusLine) {
                    statusLine();
                } else {
                    fieldLine();
                }
                line_.clear();
            }
            break;
        case State::chunkSize:
            if (takeLine(bytes, longestChunkLine, Fault::malformed, false)) {
                chunkSizeLine();
                line_.clear();
            }
            break;
        case State::chunkEnd:
            // Chunk data must be followed by an empty line, and 2 bytes are just enough for CR LF,
            // even when the two arrive in separate calls.
            if (takeLine(bytes, 2, Fault::malformed, false)) {
                if (!line_.empty()) {
                    fail(Fault::malformed);
                } else {
                    state_ = State::chunkSize;
                }
            }
            break;
        case State::length:
        case State::chunkData: {
            // With 10 bytes owed and 4 arrived, 4 are taken and left_ becomes 6; with 15 arrived,
            // 10 are taken and 5 remain for the next state.
            const std::size_t piece = std::min(left_, bytes.size());
            appendBody(bytes.substr(0, piece));
            bytes.remove_prefix(piece);
            left_ -= piece;
            // appendBody() may have failed, and that state must not be overwritten by done.
            if (state_ != State::failed && left_ == 0) {
                state_ = state_ == State::length ? State::done : State::chunkEnd;
            }
            break;
        }
        case State::untilClose:
            appendBody(bytes);
            bytes = {};
            break;
        case State::done:
        case State::failed:
            break;
        }
    }
    if (state_ == State::done && !bytes.empty()) {
        extra_ = true;
    }
}

// A close before the first byte also counts as cut short; started() tells the two cases apart.
// After done or failed this changes nothing.
void HttpResponseReader::closed() {
    if (state_ == State::untilClose) {
        state_ = State::done;
    } else if (state_ != State::done && state_ != State::failed) {
        fail(Fault::cutShort);
    }
}

void HttpResponseReader::statusLine() {
    // "HTTP/1.1 200 OK", the reason perhaps empty or missing.
    const std::string_view line = line_;
    // The shortest valid line has 12 characters, "HTTP/1.1 200", which also keeps the fixed
    // positions and substr(12) below within range.
    if (line.size() < 12 || !line.starts_with("HTTP/1.") || (line[7] != '0' && line[7] != '1') ||
        line[8] != ' ' || (line.size() > 12 && line[12] != ' ')) {
        fail(Fault::malformed);
        return;
    }
    int status = 0;
    const auto digits = line.substr(9, 3);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
    // The end check refuses "20x", and the range refuses "-10", which from_chars would accept as a
    // number.
    if (error != std::errc() || end != digits.data() + digits.size() || status < 100 ||
        status > 599 || !isFieldValue(line.substr(12))) {
        fail(Fault::malformed);
        return;
    }
    status_ = status;
    http11_ = line[7] == '1';
    // Drops the fields of an interim answer, so only those of the final response remain.
    fields_.clear();
    state_ = State::fields;
}

void HttpResponseReader::fieldLine() {
    const std::string_view line = line_;
    if (line.empty()) {
        if (state_ == State::trailers) {
            state_ = State::done;
        } else {
            headersEnd();
        }
        return;
    }
    if (!isFieldValue(line)) {
        fail(Fault::malformed);
        return;
    }
    if (state_ == State::trailers) {
        // Trailers are read past, not kept: nothing here needs them.
        return;
    }
    // A blank continuation adds nothing. Continuations do not count against headerFields, only
    // against headerBytes.
    if (line.front() == ' ' || line.front() == '\t') {
        // A value folded onto the next line (obsolete): one space joins the parts.
        if (fields_.empty()) {
            fail(Fault::malformed);
            return;
        }
        auto& value = fields_.back().second;
        const auto more = trimmed(line);
        if (!more.empty()) {
            // Appended in place: GCC 12 at -O3 takes " " + a string for an overlapping copy.
            if (!value.empty()) {
                value.push_back(' ');
            }
            value.append(more);
        }
        return;
    }
    const auto colon = line.find(':');
    const auto name = line.substr(0, colon);
    // Without a colon `name` is the whole line, so the missing colon has to be tested for itself.
    if (colon == std::string_view::npos || name.empty() ||
        !std::all_of(name.begin(), name.end(), isTokenChar)) {
        fail(Fault::malformed);
        return;
    }
    if (fields_.size() >= limits_.headerFields) {
        fail(Fault::headersTooLarge);
        return;
    }
    // Names are stored in lower case because field() and elements() compare them exactly.
    fields_.emplace_back(lower(name), std::string(trimmed(line.substr(colon + 1))));
}

void HttpResponseReader::headersEnd() {
    if (status_ < 200) {
        // An interim answer: the real one follows. A switch of protocols is never asked for.
        if (status_ == 101) {
            fail(Fault::malformed);
            return;
        }
        state_ = State::statusLine;
        return;
    }
    headed_ = true;
    // Done before the body is framed, so that a response without a body also records whether its
    // connection may be used again.
    for (const auto connection : elements(fields_, "connection")) {
        close_ = close_ || sameLetters(connection, "close");
    }
    // HTTP/1.0 connections are never reused, even if the peer offers to keep them alive.
    close_ = close_ || !http11_;
    if (noBody_ || status_ == 204 || status_ == 304) {
        state_ = State::done;
        return;
    }
    // Looked at before the length, so chunks win when both are present. "gzip, chunked" gives two
    // elements and is refused.
    if (field("transfer-encoding")) {
        const auto codings = elements(fields_, "transfer-encoding");
        if (codings.size() != 1 || !sameLetters(codings.front(), "chunked")) {
            fail(Fault::malformed);
            return;
        }
        // A length beside the chunks is a sign of a confused peer: this response is read
        // by its chunks, and its connection carries no more.
        close_ = close_ || field("content-length").has_value();
        state_ = State::chunkSize;
        return;
    }
    if (field("content-length")) {
        std::optional<std::size_t> length;
        // Repeated lengths must agree: "5, 5" is read as 5, while "5, 6" and an empty element are
        // malformed.
        for (const auto value : elements(fields_, "content-length")) {
            std::size_t one = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), one);
            if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
                (length && *length != one)) {
                fail(Fault::malformed);
                return;
            }
            length = one;
        }
        if (!length) { // a field of no element at all
            fail(Fault::malformed);
            return;
        }
        // Checked before reserving, so an announced size over the bound allocates nothing.
        if (*length > limits_.bodyBytes) {
            fail(Fault::bodyTooLarge);
            return;
        }
        // One buffer of the announced size: no growing copies.
        body_.reserve(*length + limits_.bodyPadding);
        left_ = *length;
        // A length of 0 must finish here, as no further byte would come to move the state on.
        state_ = left_ == 0 ? State::done : State::length;
        return;
    }
    // With neither chunks nor a length, only the close marks the end of the body, so the
    // connection cannot be kept.
    close_ = true;
    state_ = State::untilClose;
}

void HttpResponseReader::chunkSizeLine() {
    const std::string_view line = line_;
    // Anything after the digits is an extension and is ignored: "1a;x=y" is a chunk of 26 bytes.
    const auto digitsEnd = std::min(line.find_first_of("; \t"), line.size());
    const auto digits = line.substr(0, digitsEnd);
    std::size_t size = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
    if (digits.empty() || digits.size() > chunkDigits || error != std::errc() ||
        end != digits.data() + digits.size() || !isFieldValue(line)) {
        fail(Fault::malformed);
        return;
    }
    // The zero chunk ends the data, but the response is done only after the empty line that closes
    // the trailers.
    if (size == 0) {
        state_ = State::trailers;
        return;
    }
    // The bound covers all chunks together. body_ never exceeds it, so the subtraction cannot
    // wrap, whereas adding the two sizes could.
    if (size > limits_.bodyBytes - body_.size()) {
        fail(Fault::bodyTooLarge);
        return;
    }
    left_ = size;
    state_ = State::chunkData;
}

void HttpResponseReader::appendBody(std::string_view piece) {
    // Lengths and chunk sizes were checked when announced; for a body read up to the close, this
    // is the only bound.
    if (piece.size() > limits_.bodyBytes - body_.size()) {
        fail(Fault::bodyTooLarge);
        return;
    }
    body_.append(piece);
}

} // namespace morrowlamp
