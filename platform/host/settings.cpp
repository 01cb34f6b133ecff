// SPDX-License-Identifier: MIT
#include "platform/host/settings.h"

#include <string>
#include <string_view>

#include "platform/drivers/setting_text.h"

namespace {

std::string problem(std::string_view setting, const std::string& what) {
  return std::string(setting) + ": " + what;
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

// Exactly 0 or 1: a value such as "yes" or "2" may mean either, so it is
// refused rather than guessed.
std::string parse_trace_time(std::string_view text, bool* timed) {
  if (text != "0" && text != "1") {
    return quoted(text) + " must be 0 (untimed) or 1 (timed)";
  }
  *timed = text == "1";
  return {};
}

}  // namespace

HostSettingsResult parse_host_settings(const char* driver, const char* trace,
                                       const char* fail,
                                       const char* trace_time) {
  HostSettingsResult result{false, {}, {}};
  if (is_set(driver)) {
    std::string wrong = choose_driver(driver, &result.settings.driver);
    if (!wrong.empty()) {
      result.error = problem(kDriverSettingName, wrong);
      return result;
    }
  }
  if (is_set(trace)) {
    result.settings.trace_path = trace;
  }
  if (is_set(trace_time)) {
    std::string wrong =
        parse_trace_time(trace_time, &result.settings.trace_timed);
    if (!wrong.empty()) {
      result.error = problem(kTraceTimeSettingName, wrong);
      return result;
    }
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
