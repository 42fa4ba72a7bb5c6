#include "lib/c_boundary.hpp"

#include <cstdio>
#include <exception>
#include <string>

namespace quorvale {

void report_callback_exception(const char* where) noexcept {
  try {
    std::string line = "quorvale: exception in ";
    line += where;
    try {
      throw;
    } catch (const std::exception& e) {
      line += ": ";
      line += e.what();
    } catch (...) {
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);  // one write, never split by another writer
  } catch (...) {
    // Out of memory while reporting: the report is lost, the process goes on.
  }
}

}  // namespace quorvale
