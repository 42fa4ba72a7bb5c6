#include "lib/build_settings.hpp"
#include "lib/startup.hpp"

int main(int argc, char** argv) { return quorvale::run_application(argc, argv, quorvale::build_settings()); }
