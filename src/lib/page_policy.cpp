/*
 * Adds a per-response nonce to a content security policy's style-src directive.
 */
#include "lib/page_policy.hpp"

namespace quorvale {

std::string page_policy_with_nonce(std::string_view policy, std::string_view nonce) {
  std::string out(policy);
  // The nonce goes before that directive's ';', or at the end; without style-src the policy is
  // unchanged.
  if (auto at = out.find("style-src"); at != std::string::npos) {
    auto end = out.find(';', at);
    out.insert(end == std::string::npos ? out.size() : end, " 'nonce-" + std::string(nonce) + "'");
  }
  return out;
}

}  // namespace quorvale
