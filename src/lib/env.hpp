#pragma once
// Reading the environment, by one of two rules: text (the switches and URLs of QUORVALE_*) or a
// path, whose bytes need not be text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvale {

// None when the variable is unset or its value is not valid UTF-8.
std::optional<std::string> env_text(const char* name);

// None when the variable is unset or empty; otherwise its bytes as they are.
std::optional<std::string> env_path(const char* name);

// An XDG base folder: the variable's value when it is absolute (the XDG rule ignores a relative
// one), else `home`/`home_relative`; none without either.
std::optional<std::filesystem::path> xdg_base_dir(const char* xdg_value, const char* home,
                                                  const char* home_relative);

// The application's configuration folder by the XDG rule: XDG_CONFIG_HOME when absolute, else
// $HOME/.config; then the application identifier. Empty when no home directory is known.
std::optional<std::filesystem::path> resolve_config_dir(const char* xdg_config_home, const char* home,
                                                        std::string_view identifier);

// The application's cache folder by the XDG rule: XDG_CACHE_HOME when absolute, else
// $HOME/.cache; then the application identifier. Empty when no home directory is known.
std::optional<std::filesystem::path> resolve_cache_dir(const char* xdg_cache_home, const char* home,
                                                       std::string_view identifier);

}  // namespace quorvale
