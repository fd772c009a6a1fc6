/*
 * Tests the web server's plain HTTP side: the table of built-in files, the cleaning of document
 * paths, and the replies a client gets. A request is answered from the built-in table or, below
 * opt/Qev/Documents/, from a folder that the fixture moves to a temporary place. The reply tests
 * compare the body with the table or with a file they wrote, and several also capture stdout,
 * because the server reports there what it served or refused. Files added to the table stay in it,
 * so the tests count from the number found at their start.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/web/web_server_fixture.h"
#include "web/document_path.h"
#include "web/http_files.h"
#include "web_client/embedded_file.h"

namespace {

// Gives an empty string for an unknown path. The explicit length keeps the zero bytes inside
// binary files such as PNG.
std::string built_in(const char* path)
{
  const http_file_entry* e = find_http_file(path);
  return e ? std::string(e->data, e->length) : std::string();
}

// The values are compared whole, so a change to the server's policy has to be repeated here. A
// missing header makes at() throw, which fails the test.
void expect_security_headers(const http_response& r)
{
  EXPECT_EQ(r.headers.at("content-security-policy"),
            "default-src 'none'; img-src 'self' data: ; manifest-src 'self'; script-src 'self'; "
            "connect-src 'self' "
            "ws: wss: ; frame-ancestors 'none'; base-uri 'none';");
  EXPECT_EQ(r.headers.at("referrer-policy"), "no-referrer");
  EXPECT_EQ(r.headers.at("x-content-type-options"), "nosniff");
  EXPECT_EQ(r.headers.at("x-frame-options"), "deny");
  EXPECT_EQ(r.headers.at("x-xss-protection"), "1; mode=block");
}

class web_http : public web_server_fixture
{
 protected:
  std::string documents;  // stands in for /opt/Qev/Documents/
  std::string outside;    // a file next to it that no request may reach
  // Temporary folder that holds both of the above; TearDown removes it with everything in it.
  std::string top;

  void SetUp() override
  {
    web_server_fixture::SetUp();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qev_http_XXXXXX";
    top = mkdtemp(pattern);
    // The closing slash matters: the tests append file names directly.
    documents = top + "/Documents/";
    mkdir(documents.c_str(), 0755);
    mkdir((documents + "manual").c_str(), 0755);
    // A folder named like a document: it opens for reading, but it is no file to send.
    mkdir((documents + "pages.svg").c_str(), 0755);
    // One level above the documents, so a single ".." that got through would reach it.
    outside = top + "/secret.svg";
    std::ofstream(outside) << "<svg>secret</svg>";
    // Requests keep naming /opt/Qev/Documents/, but the files are now looked up in the temporary
    // folder.
    web_interface::documents_directory = documents.c_str();
  }

  void TearDown() override
  {
    web_server_fixture::TearDown();
    std::filesystem::remove_all(top);
  }
};

}  // namespace

TEST(web_files, table_starts_with_the_client_files_in_order)
{
  // At least 23, not exactly, since add_http_file raises the same count.
  ASSERT_GE(http_file_count(), 23);
  const char* first[] = {
      "Qev_120x120.png", "Qev_128x128.png", "Qev_144x144.png", "Qev_152x152.png",
      "Qev_16x16.png",   "Qev_180x180.png", "Qev_192x192.png", "Qev_256x256.png",
      "Qev_32x32.png",   "Qev_36x36.png",   "Qev_384x384.png", "Qev_48x48.png",
      "Qev_512x512.png", "Qev_64x64.png",   "Qev_72x72.png",   "Qev_96x96.png",
      "qev_drawing.js",  "copyright.html",  "favicon.ico",     "hotspot-detect.html",
      "index.html",      "manifest.json",   "yay.wav"};
  for (int i = 0; i < 23; i++)
    EXPECT_STREQ(web_client_files[i].path, first[i]);
  // A PNG begins with one non-text byte, so its letters stand at positions 1 to 3.
  EXPECT_EQ(built_in("Qev_16x16.png").substr(1, 3), "PNG");
  EXPECT_EQ(built_in("yay.wav").substr(0, 4), "RIFF");
}

TEST(web_files, add_http_file_appends_and_returns_the_same_entry_for_the_same_data)
{
  // Static, because the table outlives this test and finds the entry again by the address of its
  // data. The length 6 leaves out the closing zero.
  static const char svg[] = "<svg/>";
  int before = http_file_count();
  http_file_entry* e = add_http_file("web_files_test_a.svg", svg, 6);
  EXPECT_EQ(http_file_count(), before + 1);
  EXPECT_EQ(add_http_file("web_files_test_a.svg", svg, 6), e);
  EXPECT_EQ(http_file_count(), before + 1);
  EXPECT_STREQ(find_http_path(svg), "web_files_test_a.svg");
  static const char same_text[] = "<svg/>";
  EXPECT_EQ(find_http_path(same_text), nullptr);  // identity, not content
}

TEST(web_files_death, same_path_with_other_data_ends_the_program)
{
  static const char a[] = "a", b[] = "b";
  // The statement runs in a child process, so neither the exit nor the added entry touches this
  // one. Death tests match stderr only, hence the dup2 that sends stdout there too.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        add_http_file("web_files_twice.svg", a, 1);
        add_http_file("web_files_twice.svg", b, 1);
      },
      ::testing::ExitedWithCode(20), "Already serving path \"web_files_twice.svg\"");
}

TEST(web_files_death, a_full_table_ends_the_program)
{
  // One more file than the table can hold is added, so it overflows however many entries it
  // already has. Each name serves as its own data, which keeps both paths and data distinct and
  // avoids the exit for a path used twice.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        static char names[MAX_HTTP_FILES + 1][32];
        for (int i = 0; i <= MAX_HTTP_FILES; i++)
        {
          snprintf(names[i], sizeof names[i], "full_%d.svg", i);
          add_http_file(names[i], names[i], 1);
        }
      },
      ::testing::ExitedWithCode(20), "maximum number of web files");
}

// Cleaning drops ".." without climbing a level: Documents/../../etc/passwd stays below Documents.
// Percent signs are dropped rather than decoded, so %2e%2e becomes 2e2e. The result starts with a
// single slash whether or not the request did.
TEST(document_path, cleaning_keeps_requests_inside_the_documents_directory)
{
  struct
  {
    const char* request;
    const char* cleaned;
  } cases[] = {
      {"opt/Qev/Documents/manual/manual_001.svg", "/opt/Qev/Documents/manual/manual_001.svg"},
      {"opt/Qev/Documents/../../etc/passwd", "/opt/Qev/Documents/etc/passwd"},
      {"/opt//Qev/./Documents/x.svg", "/opt/Qev/Documents/x.svg"},
      {"opt/Qev/Documents/a b_c.svg", "/opt/Qev/Documents/a b_c.svg"},
      {"opt/Qev/Documents/%2e%2e/x", "/opt/Qev/Documents/2e2e/x"},
      // A dropped character between the dots must not let ".." through.
      {"opt/Qev/Documents/-.-./-.-./etc/passwd", "/opt/Qev/Documents/etc/passwd"},
      {"opt/Qev/Documents/x.-.y", "/opt/Qev/Documents/x.y"},
      {".hidden", "/hidden"},
  };
  for (auto& c : cases)
  {
    EXPECT_EQ(clean_document_path(c.request), c.cleaned) << c.request;
    // Holds for each case, whatever the exact cleaned text is.
    EXPECT_EQ(clean_document_path(c.request).find(".."), std::string::npos);
  }
  EXPECT_TRUE(has_documents_prefix("/opt/Qev/Documents/x"));
  // The prefix includes the closing slash, so a neighbouring folder whose name merely starts the
  // same does not match.
  EXPECT_FALSE(has_documents_prefix("/opt/Qev/Documentsx"));
}

TEST_F(web_http, start_page_for_root_and_index_htm_with_security_headers)
{
  for (const char* path : {"/", "/index.htm", "/index.html"})
  {
    http_response r = http_get(port, path);
    ASSERT_TRUE(r.ok) << path;
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, built_in("index.html")) << path;
    EXPECT_EQ(r.headers["content-length"], std::to_string(built_in("index.html").size()));
    // Only the first 9 characters are compared, which leaves room for a charset after the type.
    EXPECT_EQ(r.headers["content-type"].substr(0, 9), "text/html");
    expect_security_headers(r);
  }
}

// Devices request such a path to find out whether a captive portal stands in the way; an empty 204
// tells them the network is open.
TEST_F(web_http, generate_204_has_no_content_and_a_date)
{
  http_response r = http_get(port, "/generate_204");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.headers["content-length"], "0");
  // Presence is checked first, because operator[] would add an empty date if there were none.
  ASSERT_TRUE(r.headers.count("date"));
  EXPECT_NE(r.headers["date"].find("GMT"), std::string::npos);
  EXPECT_EQ(r.body, "");
}

TEST_F(web_http, captive_portal_page_and_client_files)
{
  http_response r = http_get(port, "/hotspot-detect.html");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("<TITLE>Success</TITLE>"), std::string::npos);
  EXPECT_NE(r.body.find("<BODY>Success</BODY>"), std::string::npos);

  r = http_get(port, "/qev_drawing.js");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, built_in("qev_drawing.js"));
  expect_security_headers(r);

  r = http_get(port, "/Qev_512x512.png");
  EXPECT_EQ(r.headers["content-type"], "image/png");
  EXPECT_EQ(r.body, built_in("Qev_512x512.png"));
}

TEST_F(web_http, unknown_and_escaping_paths_get_the_start_page_and_the_error_lines)
{
  struct
  {
    const char* path;
    const char* second_line;
  } cases[] = {
      {"/nothing.html",
       "   Requested file doesn't have the correct prefix \"opt/Qev/Documents/\"\n"},
      {"/opt/Qev/Documents/../../etc/passwd", "   "},
      {"/opt/Qev/Documents/-.-./secret.svg",
       "   Can't open file \"/opt/Qev/Documents/secret.svg\".\n"},
      {"/opt/Qev/Documents/manual/missing_001.svg", "   Can't open file"},
      {"/opt/Qev/Documents/pages.svg", "   Can't open file \"/opt/Qev/Documents/pages.svg\".\n"},
  };
  for (auto& c : cases)
  {
    // Capturing has to start before the request, since the server prints while it handles it.
    testing::internal::CaptureStdout();
    http_response r = http_get(port, c.path);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok) << c.path;
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, built_in("index.html")) << c.path;
    EXPECT_EQ(r.body.find("secret"), std::string::npos);
    EXPECT_NE(out.find("Error for HTTP request of unhandled file \""), std::string::npos) << out;
    EXPECT_NE(out.find(c.second_line), std::string::npos) << out;
    EXPECT_NE(out.find("Served \"index.html\" instead.\n"), std::string::npos) << out;
  }
}

TEST_F(web_http, a_document_arrives_whole_in_chunks_of_1000_bytes_without_security_headers)
{
  std::string content = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  // The letter depends on the position, and 1000 is no multiple of 26 (remainder 12), so a swapped
  // or repeated chunk changes the body.
  while (content.size() < 2494)
    content += char('a' + content.size() % 26);
  // These 6 characters bring 2494 to 2500, which makes the last chunk a short one.
  content += "</svg>";
  ASSERT_EQ(content.size(), 2500u);
  std::ofstream(documents + "manual/manual_001.svg") << content;

  // The counter runs on from earlier requests, so only the difference belongs to this document.
  int writes_before = http_write_count.load();
  testing::internal::CaptureStdout();
  http_response r = http_get(port, "/opt/Qev/Documents/manual/manual_001.svg");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, content);
  EXPECT_EQ(r.headers["content-length"], "2500");
  EXPECT_EQ(r.headers["content-type"], "image/svg+xml");
  EXPECT_EQ(r.headers.count("content-security-policy"), 0u);
  EXPECT_NE(out.find("Serving HTTP file \"opt/Qev/Documents/manual/manual_001.svg\" with type "
                     "\"image/svg+xml\" "
                     "and length 2500.\n"),
            std::string::npos)
      << out;

  ASSERT_EQ(http_write_count.load() - writes_before, 3);
  const int sizes[] = {1000, 1000, 500};
  for (int i = 0; i < 3; i++)
  {
    // The log is a ring: write number n lies at n modulo its size. Only the third write, 2500 - 2
    // * 1000 = 500 bytes, may be marked final.
    http_body_write w = http_write_log[(writes_before + i) % HTTP_WRITE_LOG_SIZE];
    EXPECT_EQ(w.bytes, sizes[i]);
    EXPECT_EQ(w.final, i == 2);
  }
}

// Links are not followed: one to a file outside, one to a folder outside and one through a
// linked folder are each answered 404 with nothing of the file; a FIFO named like a document does
// not hold the server up.
TEST_F(web_http, links_out_of_the_documents_directory_are_answered_404)
{
  std::filesystem::create_directory(top + "/elsewhere");
  std::ofstream(top + "/elsewhere/page.svg") << "<svg>secret</svg>";
  std::filesystem::create_symlink(outside, documents + "manual/evil.svg");
  // Here page.svg itself is an ordinary file and the link is a folder on the way to it, so looking
  // at the last name alone would miss it.
  std::filesystem::create_directory_symlink(top + "/elsewhere", documents + "linked");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
  ASSERT_EQ(mkfifo((documents + "manual/pipe.svg").c_str(), 0644), 0);
  for (const char* path : {"/opt/Qev/Documents/manual/evil.svg",
                           "/opt/Qev/Documents/linked/page.svg", "/opt/Qev/Documents/linked"})
  {
    testing::internal::CaptureStdout();
    http_response r = http_get(port, path);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok) << path;
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << path;
    EXPECT_NE(out.find("   Can't open file \""), std::string::npos) << out;
  }
  http_response r = http_get(port, "/opt/Qev/Documents/manual/pipe.svg");
  // Unlike a link, the FIFO is treated as a document that can't be opened and gets the start page.
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, built_in("index.html"));
  // A file inside is still served.
  std::ofstream(documents + "manual/plain.svg") << "<svg/>";
  // Shows that refusing links and the FIFO has neither blocked the folder nor stalled the server.
  r = http_get(port, "/opt/Qev/Documents/manual/plain.svg");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<svg/>");
}

// A request path is printed with its control bytes escaped: no terminal control reaches the log.
TEST_F(web_http, request_paths_reach_the_log_escaped)
{
  testing::internal::CaptureStdout();
  // The server decodes the percent codes before it prints, so %1b is a real escape byte by then
  // and has to come out as the four characters \x1b, while %20 becomes a plain blank.
  http_response r = http_get(port, "/x%1b[2J%07Setup%20restored%7f");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(r.ok);
  EXPECT_NE(out.find("\"x\\x1b[2J\\x07Setup restored\\x7f\"!\n"), std::string::npos) << out;
  // The escaped text could be there beside the raw bytes, so their absence is checked separately.
  for (char raw : {'\x1b', '\x07', '\x7f'})
    EXPECT_EQ(out.find(raw), std::string::npos) << out;
}
