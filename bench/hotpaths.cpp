// The shell's own work on paths a player can hit often: each page navigation (classify_url, the
// external open gate), each document start (the glue script is built once, but its size is what
// every document parses), each presence update, each window change, and the one heavy step of an
// update (verify_signature over a large sealed package).

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/core/access_rules.hpp"
#include "bridge/core/call.hpp"
#include "lib/config.hpp"
#include "lib/desk.hpp"
#include "lib/user_agent.hpp"
#include "lib/window_state.hpp"
#include "page/glue_script.hpp"
#include "policy/core/nav_policy.hpp"
#include "policy/core/open_gate.hpp"
#include "presence/activity.hpp"
#include "presence/frame.hpp"
#include "update/core/feed/check.hpp"
#include "update/core/package/signature.hpp"

namespace fs = std::filesystem;
using namespace quorvale;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const AppCfg& test_cfg() {
  static const AppCfg cfg = [] {
    auto parsed = parse_app_config(read_file(fs::path(QV_FIXTURES_DIR) / "app.json"));
    if (!parsed) {
      std::fprintf(stderr, "tests/fixtures/app.json: %s\n", parsed.error().message.c_str());
      std::exit(1);
    }
    return std::move(parsed).value();
  }();
  return cfg;
}

// --- navigation policy --------------------------------------------------------------------------

void BM_classify_url(benchmark::State& st, const char* url) {
  const AppCfg& cfg = test_cfg();
  for (auto _ : st) {
    policy::ParsedUrl parsed = policy::split_url(url);
    benchmark::DoNotOptimize(policy::classify_url(cfg, parsed));
  }
}
BENCHMARK_CAPTURE(BM_classify_url, game, "https://game.localhost/play?server=3#top");
BENCHMARK_CAPTURE(BM_classify_url, sign_in,
                  "https://auth.localhost/oauth2/authorize?client_id=1&scope=identify");
BENCHMARK_CAPTURE(
    BM_classify_url, outside,
    "https://outside.localhost/a/rather/long/path/to/an/article?utm_source=game&utm_medium=link");
BENCHMARK_CAPTURE(BM_classify_url, launcher, "quorvale://localhost/index.html");

// The page asks for the same outside URL again and again (a click handler gone wrong): after
// the first, every answer is a refusal.
void BM_gate_allows_repeat(benchmark::State& st) {
  policy::ExternalOpenGate gate;
  const std::string url = "https://outside.localhost/news/2024/patch-notes";
  for (auto _ : st) benchmark::DoNotOptimize(policy::gate_allows(gate, url));
}
BENCHMARK(BM_gate_allows_repeat);

// Two URLs in turn: every call passes and replaces the remembered one.
void BM_gate_allows_alternating(benchmark::State& st) {
  policy::ExternalOpenGate gate;
  const std::string urls[2] = {"https://outside.localhost/news/a", "https://outside.localhost/news/b"};
  std::size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(policy::gate_allows(gate, urls[i++ & 1]));
}
BENCHMARK(BM_gate_allows_alternating);

// --- glue script --------------------------------------------------------------------------------

void BM_build_glue_script(benchmark::State& st) {
  const AppCfg& cfg = test_cfg();
  const std::string token = product_token(cfg.uaToken, "1.1.2");
  std::size_t size = 0;
  for (auto _ : st) {
    std::string script = build_glue_script(cfg.hosts, token, st.range(0) != 0, 12000);
    size = script.size();
    benchmark::DoNotOptimize(script);
  }
  st.counters["script_bytes"] = double(size);
}
BENCHMARK(BM_build_glue_script)->ArgName("probe")->Arg(0)->Arg(1);

// --- page bridge ------------------------------------------------------------------------------

// The native half of one page-bridge call as the transport runs it: the isolated world's message
// parsed, the access rules and argument decoding applied, the answer's envelope written. What the
// round trip measured from a page adds on top of this is WebKit's.
void BM_bridge_native_call(benchmark::State& st) {
  static constexpr std::string_view kPatterns[] = {"https://game.localhost/*", "https://www.game.localhost/*",
                                                   "https://proto.localhost/*"};
  const bridge::AccessRules rules(kPatterns);
  const std::string message =
      R"({"command":"desk_full_off","args":"{}","url":"https://game.localhost/play?bench=bridge"})";
  for (auto _ : st) {
    auto m = nlohmann::json::parse(message, nullptr, false);
    auto args = nlohmann::json::parse(m["args"].get<std::string>(), nullptr, false);
    auto accepted = bridge::accept_call(rules, m["command"].get<std::string>(), "main",
                                        m["url"].get<std::string>(), args);
    nlohmann::json envelope{{"ok", bool(accepted)}, {"value", "null"}};
    benchmark::DoNotOptimize(envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}
BENCHMARK(BM_bridge_native_call);

// --- presence -----------------------------------------------------------------------------------

// One presence update as the worker sends it: the SET_ACTIVITY command and its frame written to
// a connected stream socket, whose other end is read empty again so the buffer never fills.
void BM_set_activity_send_frame(benchmark::State& st) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    st.SkipWithError("socketpair failed");
    return;
  }
  presence::PresenceActivity activity{"Exploring the Ashen Vale", "Level 12 · Party of 4", "logo", 1700000000,
                                      true};
  std::vector<char> sink(1 << 16);
  std::size_t bytes = 0;
  for (auto _ : st) {
    auto payload = presence::build_set_activity(&activity, std::chrono::system_clock::now(), 4242);
    if (presence::send_frame(fds[0], presence::Opcode::Frame, payload)) {
      st.SkipWithError("send_frame failed");
      break;
    }
    ssize_t got = ::recv(fds[1], sink.data(), sink.size(), MSG_DONTWAIT);
    if (got > 0) bytes += std::size_t(got);
  }
  st.SetBytesProcessed(std::int64_t(bytes));
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(BM_set_activity_send_frame);

void BM_build_set_activity_only(benchmark::State& st) {
  presence::PresenceActivity activity{"Exploring the Ashen Vale", "Level 12 · Party of 4", "logo", 1700000000,
                                      true};
  for (auto _ : st) {
    auto payload = presence::build_set_activity(&activity, std::chrono::system_clock::now(), 4242);
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_build_set_activity_only);

// --- window state -------------------------------------------------------------------------------

WinState sample_state() {
  WinState s;
  s.x = 312.0;
  s.y = 140.5;
  s.width = 1280.0;
  s.height = 800.0;
  s.maximized = false;
  s.fullscreen = false;
  s.startFull = true;
  s.lang = "th";
  return s;
}

void BM_serialize_window_state(benchmark::State& st) {
  const WinState s = sample_state();
  for (auto _ : st) benchmark::DoNotOptimize(serialize_window_state(s));
}
BENCHMARK(BM_serialize_window_state);

class FixedWindow final : public WindowQueries {
 public:
  std::optional<bool> is_fullscreen() const override { return false; }
  std::optional<bool> is_maximized() const override { return false; }
  std::optional<bool> is_minimized() const override { return false; }
  std::optional<NormalGeometry> geometry() const override { return NormalGeometry{312, 140.5, 1280, 800}; }
};

fs::path scratch_dir(const char* what) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-bench-" + what + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return {};
  return fs::path(buf.data());
}

// The whole close-time save: state refresh, serialisation, and the crash-safe replacement of
// window.json (temporary file, fsync, rename) in a folder under TMPDIR. Mostly the file system.
void BM_save_window_state_file(benchmark::State& st) {
  fs::path dir = scratch_dir("state");
  if (dir.empty()) {
    st.SkipWithError("no scratch directory");
    return;
  }
  Desk desk(dir / "com.quorvale.desktop" / "window.json", sample_state());
  FixedWindow window;
  record_normal_geometry(desk, window);
  for (auto _ : st) save_window_state(desk, window);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_save_window_state_file)->Unit(benchmark::kMicrosecond);

// --- update signature ---------------------------------------------------------------------------

std::string base64(const std::string& in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    std::uint32_t n = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8) | std::uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(n >> s) & 63];
  }
  if (i + 1 == in.size()) {
    std::uint32_t n = std::uint8_t(in[i]) << 16;
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    std::uint32_t n = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8);
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
  }
  return out;
}

// A 100 MiB package of random bytes signed by the real minisign with the test key, made once.
struct SignedPackage {
  std::string bytes;
  std::string prehashed_sig;  // minisign's default
  std::string legacy_sig;     // -l: the whole file signed directly
  std::string pubkey;
  std::string error;
};

std::string run_minisign(const fs::path& dir, bool legacy) {
  const std::string key = std::string(QV_FIXTURES_DIR) + "/update/test.key";
  const fs::path sig = dir / (legacy ? "pkg.legacy.sig" : "pkg.sig");
  pid_t pid = ::fork();
  if (pid == 0) {
    const std::string pkg = (dir / "pkg").string(), out = sig.string();
    std::vector<const char*> argv = {"minisign",  "-S", "-s",        key.c_str(), "-m",
                                     pkg.c_str(), "-x", out.c_str(), "-t",        "version:1.2.0"};
    if (legacy) argv.push_back("-l");
    argv.push_back(nullptr);
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    ::execvp("minisign", const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return read_file(sig);
}

const SignedPackage& signed_package() {
  static const SignedPackage p = [] {
    SignedPackage out;
    out.bytes.resize(std::size_t(100) << 20);
    std::mt19937_64 rng(7);
    for (std::size_t i = 0; i + 8 <= out.bytes.size(); i += 8) {
      std::uint64_t v = rng();
      std::memcpy(&out.bytes[i], &v, 8);
    }
    fs::path dir = scratch_dir("pkg");
    if (dir.empty()) {
      out.error = "no scratch directory";
      return out;
    }
    std::ofstream(dir / "pkg", std::ios::binary).write(out.bytes.data(), std::streamsize(out.bytes.size()));
    out.prehashed_sig = run_minisign(dir, false);
    out.legacy_sig = run_minisign(dir, true);
    out.pubkey = base64(read_file(fs::path(QV_FIXTURES_DIR) / "update" / "test.pub"));
    if (out.prehashed_sig.empty() || out.legacy_sig.empty())
      out.error = "minisign -S failed (is minisign installed?)";
    std::error_code ec;
    fs::remove_all(dir, ec);
    return out;
  }();
  return p;
}

void BM_verify_signature_100MiB(benchmark::State& st) {
  const SignedPackage& p = signed_package();
  if (!p.error.empty()) {
    st.SkipWithError(p.error.c_str());
    return;
  }
  update::PendingUpdate offer;
  offer.currentVersion = "1.1.2";
  offer.version = "1.2.0";
  offer.signature = base64(st.range(0) ? p.legacy_sig : p.prehashed_sig);
  // Sealed as a download is, and read from there as the installation does.
  auto package = update::SealedPackage::create();
  if (!package || !package->append(p.bytes.data(), p.bytes.size()) || !package->seal()) {
    st.SkipWithError("cannot seal the package");
    return;
  }
  for (auto _ : st) {
    auto r = update::verify_signature(*package, offer, p.pubkey);
    if (!r) {
      st.SkipWithError(r.error().description.c_str());
      break;
    }
  }
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(p.bytes.size()));
}
BENCHMARK(BM_verify_signature_100MiB)
    ->ArgName("legacy")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
