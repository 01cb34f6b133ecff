// SPDX-License-Identifier: MIT
// The console's own logic: banner, menu, and one command per input line.
#pragma once

// Takes the process's arguments and environment, which it does not use, and
// returns the exit status: 0 when the device was closed cleanly, 1 when it
// could not be opened or closed.
int command_loop(int argc, char** argv, char** envp);

// The port driver's device, which the command loop opens.
inline constexpr char kDeviceName[] = "PIOPORT$";
