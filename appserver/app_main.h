// The command line of kestrow-appserver:
//
//   kestrow-appserver --config FILE [--listen HOST:PORT] [--cert FILE --key FILE]
//   kestrow-appserver --config FILE register
//   kestrow-appserver passwd
//   kestrow-appserver --help | --version
#pragma once

namespace kestrow::appserver {

// Runs one command; returns the exit code (0 done, 1 failed, 2 wrong command line).
int AppServerMain(int argc, char** argv);

}  // namespace kestrow::appserver
