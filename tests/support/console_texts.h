// SPDX-License-Identifier: MIT
// What the console writes, built from its fixed texts. The texts keep the
// program's LF line ends; on standard output every LF arrives as CR LF,
// which crlf() supplies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What follows one "command: " prompt, up to the next prompt.
inline constexpr char kIgnored[] = "";
inline constexpr char kReadStatus7f[] = "echo read: 7f\n";
inline constexpr char kReadFailed[] = "echo read: error!\n";
inline constexpr char kWroteFf[] = "echo write 0xff: ok\n";
inline constexpr char kWrote00[] = "echo write 0x0: ok\n";
inline constexpr char kWriteFfFailed[] = "echo write 0xff: error!\n";
inline constexpr char kWrite00Failed[] = "echo write 0x00: error!\n";
inline constexpr char kQuitClosed[] = "echo quit!\n\nclose device: ok\n\n";
inline constexpr char kQuitCloseFailed[] =
    "echo quit!\n\nclose device: error!\n\n";

// The banner and the title, up to the outcome of the open.
inline constexpr char kHeading[] =
    "\nLindenmoot 1999 !!!\n"
    "PIOPORT$ test application for driving the printer port\n"
    "\n"
    "open device: ";

// What follows "open device: " or "close device: ".
inline constexpr char kDeviceOk[] = "ok\n\n";
inline constexpr char kDeviceFailed[] = "error!\n\n";

// Before each command line; after "q", the close of the device.
inline constexpr char kPrompt[] = "\ncommand: ";
inline constexpr char kQuitEcho[] = "echo quit!\n\nclose device: ";

inline constexpr char kMenu[] =
    "commands: r    -> read byte from 0x379 in hex notation\n"
    "          1    -> write byte 0xff to 0x378\n"
    "          0    -> write byte 0x00 to 0x378\n"
    "          q    -> quit\n"
    "\n";

// Every LF as CR LF.
std::string crlf(std::string_view text);
// The same cut after each line end: one piece per line, a rest without a
// line end last.
std::vector<std::string> crlf_lines(std::string_view text);

// The bytes on standard output of a run whose open succeeded: the heading,
// "ok", the menu, then a prompt before each response.
std::string session_output(const std::vector<std::string>& responses);

// The bytes on standard output of a run whose open failed.
std::string open_failed_output();

// The read echo for a status byte: "echo read: 7f\n" and so on.
std::string read_echo(std::string_view hex_digits);
