/*
 * Sets up the console streams first, then exits with what the sensor command returns.
 */
#include <string>
#include <vector>

#include "console/console.h"
#include "util/command.h"

int main(int argc, char** argv) {
  console::UseBinaryStreams();
  console::ReportBrokenPipes();
  std::vector<std::string> args(argv, argv + argc);
  console::Exit(util::RunSensorCommand(args));
}
