/*
 * Reads environment variables as text or as paths, and resolves the XDG configuration and cache
 * folders. The resolvers take the variable values as arguments, so they work without the real
 * environment.
 */
#include "lib/env.hpp"

#include <cstdlib>

#include "lib/text.hpp"

namespace quorvale {

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  // A value that is set but not UTF-8 counts as unset; an empty value stays as empty text.
  if (!v || !valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<std::filesystem::path> xdg_base_dir(const char* xdg_value, const char* home,
                                                  const char* home_relative) {
  // A relative value such as "cfg" is skipped, and so is an empty one, which is not absolute.
  if (xdg_value && std::filesystem::path(xdg_value).is_absolute()) return std::filesystem::path(xdg_value);
  // With HOME "/home/a" and home_relative ".config", the base folder is "/home/a/.config".
  if (home && *home) return std::filesystem::path(home) / home_relative;
  return std::nullopt;
}

std::optional<std::filesystem::path> resolve_config_dir(const char* xdg_config_home, const char* home,
                                                        std::string_view identifier) {
  auto base = xdg_base_dir(xdg_config_home, home, ".config");
  if (!base) return std::nullopt;
  return *base / std::string(identifier);
}

std::optional<std::filesystem::path> resolve_cache_dir(const char* xdg_cache_home, const char* home,
                                                       std::string_view identifier) {
  auto base = xdg_base_dir(xdg_cache_home, home, ".cache");
  if (!base) return std::nullopt;
  return *base / std::string(identifier);
}

}  // namespace quorvale
