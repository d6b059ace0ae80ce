#include "core/hub/http_response_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace morrowlamp {
namespace {

using Fault = HttpResponseReader::Fault;

struct Case {
    const char* name;
    std::string bytes;
    bool closes; // the peer closes after the bytes
    Fault fault;
    int status;
    std::string body;
    bool reusable;
};

// Every case is read once whole and once a byte at a time: where the pieces fall
// changes nothing.
TEST(HttpResponseReaderTest, ReadsWhatIsFramedAndRefusesWhatIsNot) {
    const std::vector<Case> cases{
        {"by length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, Fault::none, 200,
         "hello", true},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", false, Fault::none, 200,
         "hi", true},
        {"no reason", "HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", false, Fault::none, 404, "",
         true},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;x=y\r\nhello\r\n"
         "1\r\n!\r\n0\r\nX-Trailer: t\r\n\r\n",
         false, Fault::none, 200, "hello!", true},
        {"until the close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, Fault::none, 200, "all of it",
         false},
        {"asked to close",
         "HTTP/1.1 200 OK\r\nConnection: keep-alive, Close\r\nContent-Length: 1"
         "\r\n\r\nx",
         false, Fault::none, 200, "x", false},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", false, Fault::none, 200, "x",
         false},
        {"interim answers first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: <a>\r\n"
         "\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
         false, Fault::none, 201, "ok", true},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, Fault::none, 204, "", true},
        {"equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1, 1\r\nContent-Length: 1\r\n\r\nx",
         false, Fault::none, 200, "x", true},
        {"more after the end", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxHTTP/1.1", false,
         Fault::none, 200, "x", false},
        {"cut short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", true,
         Fault::cutShort, 0, "", false},
        {"cut short in its chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
         true, Fault::cutShort, 0, "", false},
        {"closed before anything", "", true, Fault::cutShort, 0, "", false},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", false, Fault::malformed, 0, "", false},
        {"a status of two digits", "HTTP/1.1 20 OK\r\n\r\n", false, Fault::malformed, 0, "", false},
        {"HTTP/2 in words", "HTTP/2 200\r\n\r\n", false, Fault::malformed, 0, "", false},
        {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         false, Fault::malformed, 0, "", false},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false,
         Fault::malformed, 0, "", false},
        {"an encoding never asked for",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", false, Fault::malformed, 0,
         "", false},
        {"a chunk size of sixteen digits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "1000000000000000\r\n",
         false, Fault::malformed, 0, "", false},
        {"a chunk not ended", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nxy\r\n",
         false, Fault::malformed, 0, "", false},
        {"a name with a space", "HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n", false, Fault::malformed,
         0, "", false},
        {"a NUL in a value", std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 27), false,
         Fault::malformed, 0, "", false},
        {"a CR inside a value", "HTTP/1.1 200 OK\r\nX: a\rSet: b\r\n\r\n", false, Fault::malformed,
         0, "", false},
        {"a switch of protocols", "HTTP/1.1 101 Switching\r\nUpgrade: h2c\r\n\r\n", false,
         Fault::malformed, 0, "", false},
    };
    for (const auto& one : cases) {
        for (const bool byteByByte : {false, true}) {
            HttpResponseReader reader({});
            if (byteByByte) {
                for (const char c : one.bytes) {
                    reader.take(std::string_view(&c, 1));
                }
            } else {
                reader.take(one.bytes);
            }
            if (one.closes) {
                reader.closed();
            }
            SCOPED_TRACE(std::string(one.name) + (byteByByte ? ", a byte at a time" : ", whole"));
            EXPECT_EQ(reader.fault(), one.fault);
            EXPECT_EQ(reader.complete(), one.fault == Fault::none);
            if (one.fault == Fault::none) {
                EXPECT_EQ(reader.status(), one.status);
                EXPECT_EQ(reader.takeBody(), one.body);
            }
            EXPECT_EQ(reader.reusable(), one.reusable);
        }
    }
}

TEST(HttpResponseReaderTest, FieldsAreKeptInLowerCaseAndFoldedLinesJoined) {
    HttpResponseReader reader({});
    reader.take("HTTP/1.1 503 Busy\r\nRetry-After:   120  \r\nX-Long: one\r\n  two\r\n"
                "Content-Length: 0\r\n\r\n");
    ASSERT_TRUE(reader.complete());
    EXPECT_EQ(reader.field("retry-after"), "120");
    EXPECT_EQ(reader.field("x-long"), "one two");
    EXPECT_FALSE(reader.field("Retry-After")); // asked in lower case
    EXPECT_FALSE(reader.field("location"));
    EXPECT_TRUE(reader.headed());
}

// A peer that sends without end is stopped at the bound, and what it sent is not kept:
// one endless line, endless fields, endless interim answers, an endless body.
TEST(HttpResponseReaderTest, AnEndlessPeerIsStoppedAtItsBound) {
    HttpResponseReader::Limits limits;
    limits.headerBytes = 4096;
    limits.headerFields = 10;
    limits.bodyBytes = 10000;
    struct Endless {
        const char* name;
        std::string start;
        std::string repeated;
        Fault fault;
    };
    const std::vector<Endless> cases{
        {"one header line", "HTTP/1.1 200 OK\r\nX-Long: ", std::string(100, 'a'),
         Fault::headersTooLarge},
        {"the status line", "HTTP/1.1 200 ", std::string(100, 'a'), Fault::headersTooLarge},
        {"many fields", "HTTP/1.1 200 OK\r\n", "X: y\r\n", Fault::headersTooLarge},
        {"interim answers", "", "HTTP/1.1 100 Continue\r\n\r\n", Fault::headersTooLarge},
        {"a body until the close", "HTTP/1.1 200 OK\r\n\r\n", std::string(100, 'b'),
         Fault::bodyTooLarge},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         "10\r\n0123456789abcdef\r\n", Fault::bodyTooLarge},
        {"a chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;",
         std::string(100, 'e'), Fault::malformed},
        {"trailers", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n", "T: t\r\n",
         Fault::headersTooLarge},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        HttpResponseReader reader(limits);
        reader.take(one.start);
        int pieces = 0;
        while (reader.fault() == Fault::none && pieces < 100000) {
            reader.take(one.repeated);
            ++pieces;
        }
        EXPECT_EQ(reader.fault(), one.fault);
        EXPECT_LT(pieces * one.repeated.size(), 4096U + 10000U + 2 * one.repeated.size());
        EXPECT_EQ(reader.bodySize(), 0U);
        EXPECT_FALSE(reader.complete());
    }
}

TEST(HttpResponseReaderTest, AnAnnouncedLengthOverTheBoundIsRefusedBeforeItsBody) {
    HttpResponseReader::Limits limits;
    limits.bodyBytes = 100;
    HttpResponseReader over(limits);
    over.take("HTTP/1.1 200 OK\r\nContent-Length: 101\r\n\r\n");
    EXPECT_EQ(over.fault(), Fault::bodyTooLarge);

    limits.bodyPadding = 64;
    HttpResponseReader largest(limits);
    largest.take("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    largest.take(std::string(100, 'x'));
    ASSERT_TRUE(largest.complete());
    const std::string body = largest.takeBody();
    EXPECT_EQ(body.size(), 100U);
    EXPECT_GE(body.capacity(), 164U); // room to read ahead, without a copy
}

TEST(HttpResponseReaderTest, AHeadAnswerHasNoBodyWhateverItsLength) {
    HttpResponseReader reader({}, true);
    reader.take("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n");
    EXPECT_TRUE(reader.complete());
    EXPECT_TRUE(reader.reusable());
    EXPECT_TRUE(reader.started());
}

} // namespace
} // namespace morrowlamp
