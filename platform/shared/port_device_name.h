// SPDX-License-Identifier: MIT
// The port device's fully qualified name, which DosQueryPathInfo answers
// for "PIOPORT$" and DosOpen then opens: the host and the fuzz platform
// give the same one.
#pragma once

inline constexpr char kPortDeviceFullName[] = "\\DEV\\PIOPORT$";
