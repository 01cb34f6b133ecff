// SPDX-License-Identifier: MIT
#include "platform/linux/host.h"

#include <charconv>
#include <string_view>

#include "platform/linux/printable_text.h"

namespace {

// A value is quoted with its control bytes escaped, so that the message
// stays one line whatever the environment held.
std::string quoted(std::string_view text) { return quoted_text(text); }

std::string problem(std::string_view setting, const std::string& what) {
  return std::string(setting) + ": " + what;
}

// Whole text as a number in `base`, no sign, no blanks.
bool parse_number(std::string_view text, int base, unsigned long* value) {
  if (text.empty()) {
    return false;
  }
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, *value, base);
  return error == std::errc() && stop == end;
}

std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(comma + 1);
  }
}

// One emulated-port option; an empty result means it was taken.
std::string apply_emulated_option(std::string_view option,
                                  EmulatedPortOptions* options) {
  if (option.empty()) {
    return "empty option of the emulated port";
  }
  std::size_t equals = option.find('=');
  if (equals == std::string_view::npos) {
    return "option " + quoted(option) + " of the emulated port needs a value";
  }
  std::string_view key = option.substr(0, equals);
  std::string_view value = option.substr(equals + 1);
  unsigned long number = 0;
  if (key == "status") {
    bool hex_prefix = value.starts_with("0x") || value.starts_with("0X");
    std::string_view digits = value.substr(hex_prefix ? 2 : 0);
    if (!hex_prefix || digits.size() > 2 ||
        !parse_number(digits, 16, &number)) {
      return "status must be a hex byte 0x00 to 0xff, not " + quoted(value);
    }
    options->status = static_cast<BYTE>(number);
    return {};
  }
  if (key == "reply") {
    if (!parse_number(value, 10, &number) || number > kEmulatedPortMaxReply) {
      return "reply must be a number 0 to " +
             std::to_string(kEmulatedPortMaxReply) + ", not " + quoted(value);
    }
    options->reply = static_cast<ULONG>(number);
    return {};
  }
  if (key == "fail") {
    if (value == "open") {
      options->fail_open = true;
    } else if (value == "read") {
      options->fail_read = true;
    } else if (value == "write") {
      options->fail_write = true;
    } else if (value == "close") {
      options->fail_close = true;
    } else {
      return "fail takes open, read, write or close, not " + quoted(value);
    }
    return {};
  }
  return "unknown option " + quoted(key) + " of the emulated port";
}

// One option of the lp driver; an empty result means it was taken.
std::string apply_lp_option(std::string_view option, DriverChoice* choice) {
  if (option.empty()) {
    return "empty option of lp";
  }
  std::size_t equals = option.find('=');
  if (equals == std::string_view::npos) {
    return "option " + quoted(option) +
           " of lp needs a value (only the first may be a device path)";
  }
  std::string_view key = option.substr(0, equals);
  std::string_view value = option.substr(equals + 1);
  if (key == "wait") {
    unsigned long number = 0;
    if (!parse_number(value, 10, &number) || number > kMaxLpWaitMilliseconds) {
      return "wait must be a number of milliseconds 0 to " +
             std::to_string(kMaxLpWaitMilliseconds) + ", not " + quoted(value);
    }
    choice->lp_wait_milliseconds = static_cast<ULONG>(number);
    return {};
  }
  return "unknown option " + quoted(key) + " of lp";
}

// lp:PATH,OPTIONS, where the path may be left out; a path is told from an
// option by having no '='.
std::string parse_lp(std::string_view argument, DriverChoice* choice) {
  if (argument.empty()) {
    return "lp needs a device path or options after the colon";
  }
  std::vector<std::string_view> parts = split_commas(argument);
  std::size_t first_option = 0;
  if (parts[0].find('=') == std::string_view::npos && !parts[0].empty()) {
    choice->lp_path = std::string(parts[0]);
    first_option = 1;
  }
  for (std::size_t i = first_option; i < parts.size(); ++i) {
    std::string wrong = apply_lp_option(parts[i], choice);
    if (!wrong.empty()) {
      return wrong;
    }
  }
  return {};
}

std::string parse_driver(std::string_view text, DriverChoice* choice) {
  std::size_t colon = text.find(':');
  std::string_view name = text.substr(0, colon);
  bool has_argument = colon != std::string_view::npos;
  std::string_view argument =
      has_argument ? text.substr(colon + 1) : std::string_view();
  if (name == "emulated") {
    choice->kind = DriverKind::emulated;
    if (!has_argument) {
      return {};
    }
    for (std::string_view option : split_commas(argument)) {
      std::string wrong = apply_emulated_option(option, &choice->emulated);
      if (!wrong.empty()) {
        return wrong;
      }
    }
    return {};
  }
  if (name == "none") {
    choice->kind = DriverKind::none;
    return has_argument ? "the driver none takes no options" : std::string();
  }
  if (name == "ppdev") {
    choice->kind = DriverKind::ppdev;
    if (has_argument) {
      if (argument.empty()) {
        return "ppdev needs a device path after the colon";
      }
      choice->ppdev_path = std::string(argument);
    }
    return {};
  }
  if (name == "lp") {
    choice->kind = DriverKind::lp;
    return has_argument ? parse_lp(argument, choice) : std::string();
  }
  return "unknown driver " + quoted(name) +
         " (known: emulated[:OPTIONS], none, ppdev[:PATH], "
         "lp[:PATH][,wait=MS])";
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
