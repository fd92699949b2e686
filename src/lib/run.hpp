#pragma once
// Process entry of the application: everything main() does.

namespace lib {

// Runs the application and returns the process exit status.
int run(int argc, char** argv);

}  // namespace lib
