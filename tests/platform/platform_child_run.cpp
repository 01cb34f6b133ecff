// SPDX-License-Identifier: MIT
#include "tests/platform/platform_child_run.h"

Launch platform_child(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& settings) {
  Launch launch;
  launch.program = PLATFORM_CHILD_PATH;
  launch.arguments = arguments;
  launch.input = InputKind::pipe;
  launch.output = OutputKind::pipe;
  launch.trace = false;
  for (const std::string& setting : settings) {
    const std::size_t equals = setting.find('=');
    launch.settings.push_back(
        {setting.substr(0, equals), setting.substr(equals + 1)});
  }
  return launch;
}

Outcome run_child(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& settings,
                  const std::filesystem::path& directory) {
  const Launch launch = platform_child(arguments, settings);
  return directory.empty() ? run_program(launch)
                           : run_program(launch, directory);
}
