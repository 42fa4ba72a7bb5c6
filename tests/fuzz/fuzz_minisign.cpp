// A minisign public key and signature, both base64 as the build and the feed carry them, and
// the package they are checked against, sealed as a download is. Line 1: public key, line 2:
// signature, line 3: offered version, rest: package bytes.
#include "fuzz_input.hpp"
#include "update/core/feed/check.hpp"
#include "update/core/package/signature.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvale;
  auto f = fuzz::fields(fuzz::text(data, size), 4);
  if (f.size() < 4) return 0;
  update::PendingUpdate pending;
  pending.currentVersion = "1.1.2";
  pending.version = std::string(f[2]);
  pending.signature = std::string(f[1]);
  auto package = update::SealedPackage::create();
  if (!package || !package->append(f[3].data(), f[3].size()) || !package->seal()) return 0;
  (void)update::verify_signature(*package, pending, f[0]);
  return 0;
}
