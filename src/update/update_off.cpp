// A build without self-update (QUORVALE_SELF_UPDATE=OFF): distributions and source installs
// update through their package manager, so the program never asks a feed, never downloads and
// never replaces itself. The entry points stay, doing nothing, so start-up is the same code.
#include "update/update_glue.hpp"

namespace quorvale::update {

void prepare_relaunch(std::vector<std::string>, std::string_view, const HostEnvironment&) {}

void start_update_check(const BuildSettings&, const AppCfg&, UpdateHost) {}

}  // namespace quorvale::update
