/*
 * Builds the user-agent texts: product_token joins token and version untouched with a slash, while
 * compose_user_agent appends the trimmed pair after a fixed browser-like base.
 */
#include "lib/user_agent.hpp"

#include "lib/text.hpp"

namespace quorvale {

std::string product_token(std::string_view uaToken, std::string_view version) {
  return std::string(uaToken) + "/" + std::string(version);
}

std::string compose_user_agent(std::string_view uaToken, std::string_view version) {
  std::string ua =
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";
  ua += ' ';
  ua += trim(uaToken);
  ua += '/';
  ua += trim(version);
  return ua;
}

}  // namespace quorvale
