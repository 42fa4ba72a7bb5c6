/*
 * Hands the arguments and this build's settings to the application's run.
 */
#include "app/startup.hpp"
#include "lib/build_settings.hpp"

int main(int argc, char** argv) { return quorvale::run_application(argc, argv, quorvale::build_settings()); }
