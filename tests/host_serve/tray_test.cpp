// The output tray over HTTP: the page lists the jobs newest first with what each job line says,
// peer text escaped; pages, PDFs and streams come only as the files of known jobs; every other
// method, a path out of the tray in any spelling and an unknown job or page are refused without
// reading anything outside the output folder; open pages hear of new jobs as events.
#include "host/serve/tray/tray.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>

#include "host/serve/tray/tray_page.h"
#include "tray_support.h"

namespace {

using namespace tray_test;

constexpr const char* kSecret = "the secret outside the tray";

class TrayHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("tray_test");
    ASSERT_FALSE(dir_.empty());
    out_ = dir_ / "out";
    fs::create_directories(out_);
    std::ofstream(dir_ / "secret.txt") << kSecret;
    write_page(out_ / "job1.png", 240, 144, 120, 72);  // 2 x 2 inches
    write_page(out_ / "job2-1.png", 300, 300, 300, 300);
    write_page(out_ / "job2-2.png", 150, 300, 150, 300);
    std::ofstream(out_ / "job1.prn", std::ios::binary) << std::string("\x1b@stream\0bytes", 14);
    fs::create_symlink(dir_ / "secret.txt", out_ / "link.png");

    auto first = report(1, "drv_dotmatrix", "127.0.0.1:40001", {(out_ / "job1.png").string()});
    first.stream_file = (out_ / "job1.prn").string();
    first.setup = {960, 720, 120, 72};
    first.warnings.push_back({77, "dots past the paper's edge"});
    auto second = report(2, "drv_sep300_4paper", "<script>alert('peer')</script>&\"",
                         {(out_ / "job2-1.png").string(), (out_ / "job2-2.png").string()});
    second.error = printers::ProtocolError{4242, "<b>unknown</b> command"};
    auto third = report(3, "drv_jx730", "127.0.0.1:40003", {(out_ / "link.png").string(), (dir_ / "secret.txt").string()});
    tray_ = std::make_unique<host::tray::Tray>(out_.string());
    tray_->add_job(first);
    tray_->add_job(second);
    tray_->add_job(third);
    port_ = tray_->start("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    tray_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_, out_;
  std::unique_ptr<host::tray::Tray> tray_;
  int port_ = 0;
};

TEST_F(TrayHttp, ThePageListsTheJobsNewestFirstWithTheirFacts) {
  const Reply page = request(port_, "GET", "/");
  ASSERT_EQ(page.status, 200) << page.head;
  EXPECT_NE(page.head.find("text/html"), std::string::npos);
  const auto at = [&](const std::string& text) { return page.body.find(text); };
  ASSERT_NE(at(R"(id="job-3")"), std::string::npos);
  ASSERT_NE(at(R"(id="job-2")"), std::string::npos);
  ASSERT_NE(at(R"(id="job-1")"), std::string::npos);
  EXPECT_LT(at(R"(id="job-3")"), at(R"(id="job-2")"));
  EXPECT_LT(at(R"(id="job-2")"), at(R"(id="job-1")"));
  for (const char* fact : {"drv_dotmatrix", "drv_sep300_4paper", "127.0.0.1:9100", "127.0.0.1:40001", "0.25 s", "1234",
                           "at byte 77: dots past the paper&#39;s edge", "protocol error at byte 4242",
                           R"(href="/jobs/1.prn")", R"(href="/jobs/2.pdf")", R"(src="/jobs/2/pages/2.png")", " UTC</time>"})
    EXPECT_NE(at(fact), std::string::npos) << fact;
  // Only the job that kept its stream offers it.
  EXPECT_EQ(at(R"(href="/jobs/2.prn")"), std::string::npos);
  // The 120 x 72 dpi page of 240 x 144 dots is two inches square.
  EXPECT_NE(at("aspect-ratio: 2.0000 / 2.0000"), std::string::npos);
  EXPECT_NE(at("aspect-ratio: 1.0000 / 1.0000"), std::string::npos);
  // What the peer and the stream said is text, not markup.
  EXPECT_EQ(at("<script>alert"), std::string::npos);
  EXPECT_EQ(at("<b>unknown"), std::string::npos);
  EXPECT_NE(at("&lt;script&gt;alert(&#39;peer&#39;)&lt;/script&gt;&amp;&quot;"), std::string::npos);
  EXPECT_NE(at("&lt;b&gt;unknown&lt;/b&gt; command"), std::string::npos);

  const Reply head = request(port_, "HEAD", "/");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  for (const char* asset : {"/tray.css", "/tray.js"}) EXPECT_EQ(request(port_, "GET", asset).status, 200) << asset;
}

TEST_F(TrayHttp, ServesTheFilesOfKnownJobs) {
  const Reply png = request(port_, "GET", "/jobs/2/pages/2.png");
  ASSERT_EQ(png.status, 200) << png.head;
  EXPECT_EQ(png.body, slurp(out_ / "job2-2.png"));
  EXPECT_NE(png.head.find("image/png"), std::string::npos);
  const Reply stream = request(port_, "GET", "/jobs/1.prn");
  ASSERT_EQ(stream.status, 200);
  EXPECT_EQ(stream.body, slurp(out_ / "job1.prn"));

  const Reply pdf = request(port_, "GET", "/jobs/2.pdf");
  ASSERT_EQ(pdf.status, 200) << pdf.head << pdf.body;
  EXPECT_EQ(pdf.body.substr(0, 5), "%PDF-");
  if (std::system("command -v pdfinfo >/dev/null") == 0) {
    std::ofstream(dir_ / "job2.pdf", std::ios::binary) << pdf.body;
    FILE* info = ::popen(("pdfinfo -f 1 -l 2 '" + (dir_ / "job2.pdf").string() + "'").c_str(), "r");
    std::string text;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, info)) > 0;) text.append(block, n);
    ::pclose(info);
    // 300 x 300 dots at 300 dpi, 150 x 300 at 150 x 300 dpi: both one inch square.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Pages: +2\n)"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Page +1 size: +72 x 72 pts)"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Page +2 size: +72 x 72 pts)"))) << text;
  }
}

// The command trace of a job whose stream was kept: commands one after another from the first
// byte, up to the byte the printer could not read; none for a job whose stream was not kept.
TEST_F(TrayHttp, ServesTheCommandTraceOfAKeptStream) {
  const Reply reply = request(port_, "GET", "/jobs/1/trace.json");
  ASSERT_EQ(reply.status, 200) << reply.head << reply.body;
  const auto trace = nlohmann::json::parse(reply.body);
  EXPECT_EQ(trace["module"], "drv_dotmatrix");
  std::size_t at = 0;
  for (const auto& c : trace["commands"]) {
    EXPECT_EQ(c["offset"].get<std::size_t>(), at) << c.dump();
    at += c["length"].get<std::size_t>();
    EXPECT_FALSE(c["what"].get<std::string>().empty());
  }
  ASSERT_FALSE(trace["commands"].empty()) << reply.body;
  const std::size_t end = trace["error"].is_null() ? slurp(out_ / "job1.prn").size() : trace["error"]["offset"].get<std::size_t>();
  EXPECT_EQ(at, end) << reply.body;
  EXPECT_EQ(request(port_, "GET", "/jobs/2/trace.json").status, 404) << "its stream was not kept";
  EXPECT_EQ(request(port_, "GET", "/jobs/99/trace.json").status, 404);
}

// Refused, each with a 4xx, and never with the secret beside the output folder.
TEST_F(TrayHttp, RefusesWhatIsNotATrayPage) {
  const struct {
    const char* method;
    const char* target;
    int status;  // 0: any 4xx
  } cases[] = {
      {"POST", "/", 405},
      {"PUT", "/jobs/1.prn", 405},
      {"DELETE", "/jobs/1/pages/1.png", 405},
      {"PATCH", "/", 405},
      {"OPTIONS", "/", 405},
      {"GET", "/../secret.txt", 0},
      {"GET", "/jobs/../../secret.txt", 0},
      {"GET", "/%2e%2e/secret.txt", 0},
      {"GET", "/%2E%2E%2Fsecret.txt", 0},
      {"GET", "/jobs/1/pages/..%2f..%2f..%2fsecret.txt", 0},
      {"GET", "/jobs/1/pages/1.png/../../../../secret.txt", 0},
      {"GET", "/jobs/1/pages/%2e%2e%2f%2e%2e%2fsecret.txt", 0},
      {"GET", "//etc/passwd", 0},
      {"GET", "/etc/passwd", 0},
      {"GET", "http://127.0.0.1/../secret.txt", 0},
      {"GET", "/jobs/99/pages/1.png", 404},
      {"GET", "/jobs/99.pdf", 404},
      {"GET", "/jobs/99.prn", 404},
      {"GET", "/jobs/1/pages/0.png", 404},
      {"GET", "/jobs/1/pages/2.png", 404},
      {"GET", "/jobs/-1/pages/1.png", 404},
      {"GET", "/jobs/2.prn", 404},           // no stream kept
      {"GET", "/jobs/3/pages/1.png", 404},   // a link out of the folder
      {"GET", "/jobs/3/pages/2.png", 404},   // a file outside the folder
      {"GET", "/jobs/3.pdf", 404},
  };
  for (const auto& c : cases) {
    const Reply reply = request(port_, c.method, c.target);
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    if (c.status) {
      EXPECT_EQ(reply.status, c.status) << reply.head;
    }
    EXPECT_GE(reply.status, 400) << reply.head;
    EXPECT_LT(reply.status, 500) << reply.head;
    EXPECT_EQ(reply.body.find(kSecret), std::string::npos);
  }
  EXPECT_NE(request(port_, "POST", "/").head.find("Allow: GET, HEAD"), std::string::npos);
}

// An open page hears of each job that ends after the ones it has, once, as an event that
// carries the job's card.
TEST_F(TrayHttp, NewJobsReachTheEventStream) {
  const int fd = connect_to(port_);
  ASSERT_GE(fd, 0);
  const std::string ask = "GET /events?after=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(::write(fd, ask.data(), ask.size()), static_cast<ssize_t>(ask.size()));
  // Job 3 came after the two the page has.
  std::string got = read_until(fd, [](const std::string& s) { return s.find("id: 3\n") != std::string::npos; });
  EXPECT_NE(got.find("text/event-stream"), std::string::npos) << got;
  EXPECT_NE(got.find("event: job"), std::string::npos) << got;
  EXPECT_EQ(got.find("id: 2\n"), std::string::npos) << got;
  tray_->add_job(report(4, "drv_tek4693", "<i>peer four</i>", {(out_ / "job1.png").string()}));
  got = read_until(fd, [](const std::string& s) { return s.find("id: 4\n") != std::string::npos; });
  ::close(fd);
  ASSERT_NE(got.find("id: 4\n"), std::string::npos) << got;
  EXPECT_NE(got.find(R"(id=\"job-4\")"), std::string::npos) << got;
  EXPECT_NE(got.find("&lt;i&gt;peer four&lt;/i&gt;"), std::string::npos) << got;
  EXPECT_EQ(got.find("<i>peer"), std::string::npos) << got;
}

// Pages following the jobs are bounded: past the limit a page is told to come back later, and
// connections that send nothing do not keep the others from being answered.
TEST_F(TrayHttp, BoundsTheEventStreamsAndOutlastsSilentClients) {
  tray_.reset();
  tray_ = std::make_unique<host::tray::Tray>(out_.string(), host::tray::TrayLimits{4, 2, 2, 100});
  port_ = tray_->start("127.0.0.1", 0);
  std::vector<int> open;
  for (int i = 0; i < 2; ++i) {
    open.push_back(connect_to(port_));
    const std::string ask = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::write(open.back(), ask.data(), ask.size()), static_cast<ssize_t>(ask.size()));
    const std::string got = read_until(open.back(), [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; });
    EXPECT_NE(got.find(" 200 "), std::string::npos) << got;
  }
  const Reply refused = request(port_, "GET", "/events");
  EXPECT_EQ(refused.status, 503) << refused.head;
  EXPECT_NE(refused.head.find("Retry-After"), std::string::npos);
  // Silent connections on the two threads left: each holds its thread only until the timeout.
  for (int i = 0; i < 2; ++i) open.push_back(connect_to(port_));
  EXPECT_EQ(request(port_, "GET", "/").status, 200);
  for (const int fd : open) ::close(fd);
}

TEST(TrayPage, ReadsTheSizeAndResolutionOfAPage) {
  const fs::path dir = make_temp_dir("tray_facts");
  ASSERT_FALSE(dir.empty());
  write_page(dir / "page.png", 960, 720, 120, 72);
  std::ofstream(dir / "not.png") << "not a PNG";
  const auto facts = host::tray::read_page_facts((dir / "page.png").string());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 960);
  EXPECT_EQ(facts->height, 720);
  EXPECT_EQ(facts->x_dpi, 120);
  EXPECT_EQ(facts->y_dpi, 72);
  EXPECT_FALSE(host::tray::read_page_facts((dir / "not.png").string()));
  EXPECT_FALSE(host::tray::read_page_facts((dir / "missing.png").string()));
  fs::remove_all(dir);
  EXPECT_EQ(host::tray::escape_html(R"(<a href="x">'&'</a>)"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

}  // namespace
