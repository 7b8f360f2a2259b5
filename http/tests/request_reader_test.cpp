#include "http/request_reader.h"

#include <gtest/gtest.h>

#include "http/tests/byte_streams.h"
#include "http/tests/temp_program_dir.h"
#include "transport/spool_file.h"

namespace qorsv {
namespace {

std::optional<ReadOutcome> Read(const std::string& text) {
  StringSource source(text);
  return ReadRequest(source, "10.0.0.7");
}

TEST(RequestReaderTest, RequestFields) {
  struct Case {
    std::string text;
    const char* command;
    const char* document;
    const char* version;
    std::string params;
    const char* host;
    size_t header_lines;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", "GET", "/", "HTTP/1.1", "", "", 1},
      {"get /a%20b.html?x=1 HTTP/1.0\r\nHost: h\r\n\r\n", "GET", "/a%20b.html", "HTTP/1.0", "x=1",
       "h", 2},
      {"POST /f.qor?b=2 HTTP/1.1\r\nContent-Length: 3\r\n\r\na=1", "POST", "/f.qor", "HTTP/1.1",
       "a=1\r\nb=2", "", 2},
      {"POST /f HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "POST", "/f", "HTTP/1.1", "", "", 2},
      {"GET http://example.org:8080/dir/p.html#top HTTP/1.1\n\n", "GET", "/dir/p.html", "HTTP/1.1",
       "", "example.org", 1},
      {"GET http://example.org HTTP/1.1\r\n\r\n", "GET", "/", "HTTP/1.1", "", "example.org", 1},
      {"HEAD \\dir\\x.png HTTP/1.1\r\n\r\n", "HEAD", "/dir/x.png", "HTTP/1.1", "", "", 1},
      {"GET /a#b/c#d?q=1 HTTP/1.1\r\n\r\n", "GET", "/a#b/c", "HTTP/1.1", "q=1", "", 1},
      {"GET noslash HTTP/1.1\r\n\r\n", "GET", "/noslash", "HTTP/1.1", "", "", 1},
      {"GET * HTTP/1.1\r\n\r\n", "GET", "*", "HTTP/1.1", "", "", 1},
      {"GET /x\r\n\r\n", "GET", "/", "/x", "", "", 1},  // split at the last blank
      {"GET /a b.html HTTP/1.1\r\n\r\n", "GET", "/a b.html", "HTTP/1.1", "", "", 1},
      {"GET /? HTTP/1.1\r\n\r\n", "GET", "/", "HTTP/1.1", "", "", 1},
      {"GET / HTTP/1.1\r\nX-A: 1\r\n   \r\n", "GET", "/", "HTTP/1.1", "", "", 2},
      {"GET / HTTP/1.1\r\nHost: a\r\nhost: b\r\n\r\n", "GET", "/", "HTTP/1.1", "", "a", 3},
      {"GET / HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi", "GET", "/", "HTTP/1.1", "hi", "", 2},
  };
  for (const Case& c : cases) {
    std::optional<ReadOutcome> outcome = Read(c.text);
    ASSERT_TRUE(outcome && outcome->request) << c.text;
    const RequestInfo& r = *outcome->request;
    EXPECT_EQ(r.Command, c.command) << c.text;
    EXPECT_EQ(r.Document, c.document) << c.text;
    EXPECT_EQ(r.Version, c.version) << c.text;
    EXPECT_EQ(r.UnparsedParams, c.params) << c.text;
    EXPECT_EQ(r.Host, c.host) << c.text;
    EXPECT_EQ(r.RawHeaders.Count(), c.header_lines) << c.text;
    EXPECT_EQ(r.RemoteIP, "10.0.0.7");
  }
}

TEST(RequestReaderTest, RawHeadersKeepLinesAsReceived) {
  std::optional<ReadOutcome> outcome =
      Read("GET / HTTP/1.1\r\nHost: h\r\nX-Long: a\r\n\tb\r\nNoBlank:v\n\r\n");
  const HeaderLines& lines = outcome->request->RawHeaders;
  ASSERT_EQ(lines.Count(), 5u);
  EXPECT_EQ(lines.Line(2), "\tb");
  EXPECT_EQ(lines.Line(3), "NoBlank:v");
  EXPECT_EQ(lines.Line(4), "");
  EXPECT_EQ(lines.Values("x-long"), "a b");
}

TEST(RequestReaderTest, PostWithoutLengthReadsUntilTheClientCloses) {
  std::optional<ReadOutcome> outcome = Read("POST /f HTTP/1.0\r\n\r\nname=value&x=1");
  EXPECT_EQ(outcome->request->UnparsedParams, "name=value&x=1");
  // A GET without a length has no body: what follows the header is not read as one.
  outcome = Read("GET /f HTTP/1.0\r\n\r\nleftover");
  EXPECT_EQ(outcome->request->UnparsedParams, "");
}

TEST(RequestReaderTest, OtherMethodsAreNotReadFurther) {
  StringSource source("DELETE /x?y HTTP/1.1\r\nHost: h\r\n\r\n", 1000);
  std::optional<ReadOutcome> outcome = ReadRequest(source, "1.2.3.4");
  ASSERT_TRUE(outcome && outcome->other);
  EXPECT_FALSE(outcome->request);
  EXPECT_EQ(outcome->other->command, "DELETE");
  EXPECT_EQ(outcome->other->data, "/x?y");
  EXPECT_EQ(outcome->other->version, "HTTP/1.1");
}

TEST(RequestReaderTest, BasicAuthorization) {
  std::optional<ReadOutcome> outcome =
      Read("GET / HTTP/1.1\r\nAuthorization: bAsIc dXNlcjpwYXNzOndvcmQ=\r\n\r\n");
  EXPECT_EQ(outcome->request->AuthUsername, "user");
  EXPECT_EQ(outcome->request->AuthPassword, "pass:word");
}

TEST(RequestReaderTest, UnansweredRequests) {
  struct Case {
    const char* label;
    std::string text;
    const char* error;  // nullptr: the client went away (ConnectionLost)
  } cases[] = {
      {"no blank in request line", "GARBAGE\r\n\r\n", "Error in parsing command."},
      {"empty request line", "\r\nGET / HTTP/1.1\r\n\r\n", "Error in parsing command."},
      {"other scheme", "GET / HTTP/1.1\r\nAuthorization: Digest x\r\n\r\n",
       "Unsupported authorization scheme."},
      {"body larger than the bound",
       "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n",
       "Request body too large."},
      {"length too long to hold", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       "Request body too large."},
      {"header block larger than the bound",
       "GET / HTTP/1.1\r\nX: " + std::string(kMaxHeadBytes, 'a') + "\r\n\r\n",
       "Request header too large."},
      {"closed inside the header", "GET / HTTP/1.1\r\nHost: h\r\n", nullptr},
      {"closed inside a line", "GET / HTTP/1.1\r\nHo", nullptr},
      {"closed inside the body", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", nullptr},
  };
  for (const Case& c : cases) {
    try {
      Read(c.text);
      ADD_FAILURE() << c.label << ": read succeeded";
    } catch (const ConnectionLost&) {
      EXPECT_EQ(c.error, nullptr) << c.label;
    } catch (const QorsvError& error) {
      ASSERT_NE(c.error, nullptr) << c.label << ": " << error.what();
      EXPECT_STREQ(error.what(), c.error) << c.label;
    }
  }
}

TEST(RequestReaderTest, HugeBodyIsRefusedWithoutReadingIt) {
  std::string head = "POST / HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n";
  StringSource source(head + std::string(100000, 'x'), 1 << 20);
  EXPECT_THROW(ReadRequest(source, "1.2.3.4"), QorsvError);
  EXPECT_LT(source.Consumed(), head.size() + 65536);

  std::string endless = "POST / HTTP/1.0\r\n\r\n" + std::string(kMaxBodyBytes + 10, 'x');
  StringSource until_close(endless, 1 << 20);
  EXPECT_THROW(ReadRequest(until_close, "1.2.3.4"), QorsvError);
}

// The text of a spooled request's parameters, read back from its file.
std::string SpooledText(const RequestInfo& request) {
  std::string text(request.SpooledParams->size(), '\0');
  text.resize(request.SpooledParams->ReadAt(0, text.data(), text.size()));
  return text;
}

// Bodies above the spooling size go to a file when they begin as form data does, with or
// without a length; pair lists and small bodies stay in memory. Either way the text is the same.
TEST(RequestReaderTest, LargeFormDataBodiesAreSpooled) {
  TempProgramDir dir;
  BodySpooling spooling{dir.path() + "temp/", 1000};
  const std::string form = "-----b\r\n" + std::string(1500, 'f');
  struct Case {
    const char* label;
    std::string head;
    std::string body;
    bool spooled;
    std::string text;
  } cases[] = {
      {"form data with length",
       "POST /p?q=1 HTTP/1.1\r\nContent-Length: " + std::to_string(form.size()) + "\r\n\r\n", form,
       true, form + "\r\nq=1"},
      {"form data until close", "POST /p HTTP/1.0\r\n\r\n", form, true, form},
      {"exactly the spooling size", "POST /p HTTP/1.0\r\n\r\n", form.substr(0, 1000), false,
       form.substr(0, 1000)},
      {"pairs stay in memory", "POST /p?q=1 HTTP/1.0\r\n\r\n", "a=" + std::string(3000, 'v'), false,
       "a=" + std::string(3000, 'v') + "\r\nq=1"},
  };
  for (const Case& c : cases) {
    StringSource source(c.head + c.body, 333);
    std::optional<ReadOutcome> outcome = ReadRequest(source, "1.2.3.4", {}, spooling);
    const RequestInfo& request = *outcome->request;
    ASSERT_EQ(request.SpooledParams != nullptr, c.spooled) << c.label;
    if (c.spooled) {
      EXPECT_EQ(request.UnparsedParams, "") << c.label;
      EXPECT_EQ(SpooledText(request), c.text) << c.label;
    } else {
      EXPECT_EQ(request.UnparsedParams, c.text) << c.label;
    }
  }
  // The spool files have no names: the folder stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "temp"));
}

TEST(RequestReaderTest, WithoutASpoolFolderLargeBodiesStayInMemory) {
  BodySpooling spooling{"/nonexistent/folder/", 10};
  std::string body = "---x\r\n" + std::string(100, 'd');
  StringSource source("POST / HTTP/1.0\r\n\r\n" + body);
  std::optional<ReadOutcome> outcome = ReadRequest(source, "1.2.3.4", {}, spooling);
  EXPECT_EQ(outcome->request->SpooledParams, nullptr);
  EXPECT_EQ(outcome->request->UnparsedParams, body);
}

TEST(RequestReaderTest, ClientClosingBeforeAnyByteIsNoRequest) {
  EXPECT_FALSE(Read("").has_value());
}

}  // namespace
}  // namespace qorsv
