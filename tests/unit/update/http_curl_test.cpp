#include "update/http_curl.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "minisign_fixture.hpp"

namespace quorvale::update {
namespace {

using namespace testing;

// One loopback HTTPS server with a throwaway self-signed certificate for all tests here.
class CurlTransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    PosixProcessRunner runner;
    auto made = runner.run(ProcessRequest{
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
         *dir_ / "key.pem", "-out", *dir_ / "cert.pem"},
        std::nullopt,
        true});
    ASSERT_TRUE(made.success());
    const std::string cmd = "python3 " + fixture("https_server.py") + " " + *dir_ / "cert.pem" + " " +
                            *dir_ / "key.pem" + " " + *dir_ / "port";
    server_ = popen(cmd.c_str(), "w");
    ASSERT_NE(server_, nullptr);
    // Wait for the server to say where it listens; a bound on tries, not a timing assertion.
    for (int i = 0; i < 200 && access((*dir_ / "port").c_str(), F_OK) != 0; ++i) usleep(50 * 1000);
    port_ = read_file(*dir_ / "port");
    ASSERT_FALSE(port_.empty());
    // A proxy configured on the machine must not capture loopback requests.
    setenv("NO_PROXY", "127.0.0.1", 1);
    setenv("no_proxy", "127.0.0.1", 1);
  }
  static void TearDownTestSuite() {
    if (server_) pclose(server_);
    delete dir_;
  }

  static std::string url(const std::string& path) { return "https://127.0.0.1:" + port_ + path; }
  CurlTransport client() { return CurlTransport(CurlOptions{"quorvale-updater/9.9.9", *dir_ / "cert.pem"}); }

  static TempDir* dir_;
  static FILE* server_;
  static std::string port_;
};

TempDir* CurlTransportTest::dir_ = nullptr;
FILE* CurlTransportTest::server_ = nullptr;
std::string CurlTransportTest::port_;

TEST_F(CurlTransportTest, SendsHeadersAndReadsTheResponse) {
  auto c = client();
  auto r = c.get(HttpRequest{url("/to-echo"), {{"Accept", "application/json"}}, std::chrono::seconds(20)});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->header("x-test"), "yes");
  auto seen = nlohmann::json::parse(r->body);
  EXPECT_EQ(seen["accept"], "application/json");
  EXPECT_EQ(seen["user_agent"], "quorvale-updater/9.9.9");
  // Nothing is asked for compressed: the bytes received are the bytes that were signed.
  EXPECT_TRUE(seen["accept_encoding"].is_null()) << seen["accept_encoding"];

  r = c.get(HttpRequest{url("/binary"), {{"Accept", "application/octet-stream"}}, std::nullopt});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body.size(), 256u * 64u);
  EXPECT_EQ(static_cast<unsigned char>(r->body[255]), 255);
}

TEST_F(CurlTransportTest, StatusesAreResponsesNotErrors) {
  auto c = client();
  auto r = c.get(HttpRequest{url("/missing"), {}, std::nullopt});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->reason, "Gone Fishing");
  EXPECT_EQ(status_text(r->status, r->reason), "404 Not Found");
}

TEST_F(CurlTransportTest, TransportFailures) {
  // Not trusted: the system store does not know the throwaway certificate.
  CurlTransport system_ca(CurlOptions{"quorvale-updater/9.9.9", std::nullopt});
  EXPECT_FALSE(system_ca.get(HttpRequest{url("/echo"), {}, std::nullopt}));
  auto c = client();
  // A redirect may not step down to plain HTTP.
  EXPECT_FALSE(c.get(HttpRequest{url("/to-plain"), {}, std::nullopt}));
  auto slow = c.get(HttpRequest{url("/slow"), {}, std::chrono::milliseconds(300)});
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().message.find(url("/slow")), std::string::npos) << slow.error().message;
}

// The most this process's memory may grow while refusing a body that is far larger: the
// limit itself plus the client's buffers, nowhere near the hundreds of megabytes offered.
long max_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST_F(CurlTransportTest, BodiesBeyondTheLimitAreRefusedWithMemoryBounded) {
  auto c = client();
  const long before = max_rss_kib();
  // An endless body, read into memory as a feed is.
  auto endless = c.get(HttpRequest{url("/endless"), {}, std::nullopt});
  ASSERT_FALSE(endless);
  EXPECT_NE(endless.error().message.find("larger than the limit of 1048576 bytes"), std::string::npos)
      << endless.error().message;
  // The same streamed, as a package is: the receiver never sees more than the limit.
  std::uint64_t streamed = 0;
  HttpRequest to_file{url("/endless"), {}, std::nullopt};
  to_file.maxBodyBytes = 3 * 1024 * 1024;
  to_file.onBody = [&](std::string_view piece) {
    streamed += piece.size();
    return true;
  };
  ASSERT_FALSE(c.get(to_file));
  EXPECT_LE(streamed, to_file.maxBodyBytes);
  EXPECT_GT(streamed, 0u);
  // A length announced beyond the limit is refused before the body is read.
  auto announced = c.get(HttpRequest{url("/huge-announced"), {}, std::nullopt});
  ASSERT_FALSE(announced);
  EXPECT_NE(announced.error().message.find("larger than the limit"), std::string::npos)
      << announced.error().message;
  // A compression bomb stays what it is on the wire, about 100 kB of gzip, never 100 MB of zeros.
  auto bomb = c.get(HttpRequest{url("/bomb"), {}, std::nullopt});
  ASSERT_TRUE(bomb) << bomb.error().message;
  EXPECT_LT(bomb->body.size(), 200u * 1000);
  EXPECT_EQ(bomb->body.substr(0, 2), "\x1f\x8b");
  EXPECT_LT(max_rss_kib() - before, 64 * 1024)
      << "the process grew by " << (max_rss_kib() - before) << " KiB";
}

TEST_F(CurlTransportTest, AStalledTransferIsAbandoned) {
  CurlOptions options{"quorvale-updater/9.9.9", *dir_ / "cert.pem"};
  options.lowSpeedTime = std::chrono::seconds(1);  // the shipped limit is 60 s
  CurlTransport c(options);
  // No time limit on the request, as for a package: only the stall limit can end it (the
  // server would otherwise hold it for 30 s and then fail short of its announced length).
  auto r = c.get(HttpRequest{url("/stall"), {}, std::nullopt});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("too slow"), std::string::npos) << r.error().message;
}

TEST_F(CurlTransportTest, NothingThrownCrossesTheClient) {
  auto c = client();
  HttpRequest request{url("/binary"), {}, std::nullopt};
  request.onBody = [](std::string_view) -> bool { throw std::runtime_error("disk gone"); };
  auto r = c.get(request);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("disk gone"), std::string::npos) << r.error().message;
  request.onBody = [](std::string_view) { return false; };
  EXPECT_FALSE(c.get(request));
}

}  // namespace
}  // namespace quorvale::update
