// SPDX-License-Identifier: MIT
#include "platform/linux/host.h"

#include <string>
#include <string_view>

#include "platform/drivers/setting_text.h"

namespace {

std::string problem(std::string_view setting, const std::string& what) {
  return std::string(setting) + ": " + what;
}

// The driver's row parses what follows its name and the colon.
std::string parse_driver(std::string_view text, DriverChoice* choice) {
  std::size_t colon = text.find(':');
  std::string_view name = text.substr(0, colon);
  bool has_argument = colon != std::string_view::npos;
  std::string_view argument =
      has_argument ? text.substr(colon + 1) : std::string_view();
  if (const DriverRow* row = driver_named(name)) {
    choice->kind = row->kind;
    return row->parse(argument, has_argument, choice);
  }
  std::string known;
  for (const DriverRow& row : driver_table()) {
    known += (known.empty() ? "" : ", ") + std::string(row.usage);
  }
  return "unknown driver " + quoted(name) + " (known: " + known + ")";
}

std::string parse_fault(std::string_view entry, FaultRule* rule) {
  std::size_t equals = entry.find('=');
  if (equals == std::string_view::npos) {
    return quoted(entry) + " needs =RC";
  }
  std::string_view target = entry.substr(0, equals);
  std::string_view rc_text = entry.substr(equals + 1);
  std::size_t hash = target.find('#');
  std::string_view name = target.substr(0, hash);
  unsigned long number = 0;
  rule->call = 0;
  if (hash != std::string_view::npos) {
    std::string_view call = target.substr(hash + 1);
    if (!parse_number(call, 10, &number) || number == 0 ||
        number > 0xFFFFFFFF) {
      return "call number " + quoted(call) + " in " + quoted(entry) +
             " must be 1 or more";
    }
    rule->call = static_cast<ULONG>(number);
  }
  if (name == "DosExit") {
    return "DosExit cannot be made to fail";
  }
  std::optional<Service> service = service_named(name);
  if (!service) {
    return "unknown service " + quoted(name);
  }
  rule->service = *service;
  if (!parse_number(rc_text, 10, &number) || number > 0xFFFFFFFF) {
    return "return code " + quoted(rc_text) + " in " + quoted(entry) +
           " is not a number";
  }
  // A rule stands for a failure: code 0 would have the service report
  // success without doing its work, leaving its caller with outputs it
  // never filled in.
  if (number == NO_ERROR) {
    return "return code " + quoted(rc_text) + " in " + quoted(entry) +
           " is no failure (1 or more)";
  }
  rule->rc = static_cast<APIRET>(number);
  return {};
}

std::string parse_faults(std::string_view text,
                         std::vector<FaultRule>* faults) {
  for (std::string_view entry : split_commas(text)) {
    if (entry.empty()) {
      return "empty entry";
    }
    FaultRule rule{};
    std::string wrong = parse_fault(entry, &rule);
    if (!wrong.empty()) {
      return wrong;
    }
    faults->push_back(rule);
  }
  return {};
}

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

HostSettingsResult parse_host_settings(const char* driver, const char* trace,
                                       const char* fail) {
  HostSettingsResult result{false, {}, {}};
  if (is_set(driver)) {
    std::string wrong = parse_driver(driver, &result.settings.driver);
    if (!wrong.empty()) {
      result.error = problem(kDriverSettingName, wrong);
      return result;
    }
  }
  if (is_set(trace)) {
    result.settings.trace_path = trace;
  }
  if (is_set(fail)) {
    std::string wrong = parse_faults(fail, &result.settings.faults);
    if (!wrong.empty()) {
      result.error = problem(kFailSettingName, wrong);
      return result;
    }
  }
  result.ok = true;
  return result;
}
