#include <string>
#include <vector>

#include "console/console.h"
#include "oltclient/tasks.h"
#include "util/command.h"

int main(int argc, char** argv) {
  console::UseBinaryStreams();
  console::ReportBrokenPipes();
  std::vector<std::string> args(argv, argv + argc);
  const int status = RunSensorCommand(args);
  // The producer of the authorisation list may still be closing its
  // connections; let it finish before the process ends.
  fiberhome::JoinBackgroundTasks();
  console::Exit(status);
}
