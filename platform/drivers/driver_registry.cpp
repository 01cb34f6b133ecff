// SPDX-License-Identifier: MIT
#include "platform/drivers/driver_registry.h"

#include <array>

#include "platform/drivers/setting_text.h"

namespace {

// The rows are constants of their drivers' files, so this table is one
// too: it is there before any code runs, the platform's first request
// included.
constexpr std::array kDrivers = {
    &kEmulatedDriver,
    &kNoneDriver,
    &kPpdevDriver,
    &kLpDriver,
};

}  // namespace

std::span<const DriverRow* const> driver_table() { return kDrivers; }

const DriverRow& chosen_driver(const DriverChoice& choice) {
  return *kDrivers[choice.row < kDrivers.size() ? choice.row : 0];
}

std::string choose_driver(std::string_view text, DriverChoice* choice) {
  std::size_t colon = text.find(':');
  std::string_view name = text.substr(0, colon);
  bool has_argument = colon != std::string_view::npos;
  std::string_view argument =
      has_argument ? text.substr(colon + 1) : std::string_view();
  for (std::size_t i = 0; i < kDrivers.size(); ++i) {
    if (name == kDrivers[i]->name) {
      choice->row = i;
      choice->options.reset();
      return kDrivers[i]->parse(argument, has_argument, &choice->options);
    }
  }
  std::string known;
  for (const DriverRow* row : kDrivers) {
    known += (known.empty() ? "" : ", ") + std::string(row->usage);
  }
  return "unknown driver " + quoted(name) + " (known: " + known + ")";
}

std::unique_ptr<PortDriver> make_port_driver(const DriverChoice& choice) {
  const DriverRow& row = chosen_driver(choice);
  return row.make != nullptr ? row.make(choice.options.get()) : nullptr;
}
