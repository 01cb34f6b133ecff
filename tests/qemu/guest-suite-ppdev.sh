# SPDX-License-Identifier: MIT
# shellcheck shell=dash
# The ppdev suite of the test guest (guest-init.sh): piotest through ppdev
# on an emulated parallel port with nothing attached. Each case adds
# NAME.data, the data register afterwards as ppdev_probe data prints it.
# shellcheck disable=SC2034,SC2154 # shared with guest-init.sh
default_driver="ppdev"
port=/dev/parport0

suite_setup() {
  load parport parport_pc ppdev
  wait_for_device "$port"
  give_to_group_lp "$port"
}

after_case() {
  ppdev_probe data "$port" >"$out/$1.data" 2>&1
}

suite_others() {
  export PIOPORT_DRIVER=ppdev
  probe_input=/tmp/probe.in
  printf 'r\nq\n' >"$probe_input"

  # piotest holds the port: a plain claim and a second piotest must both be
  # refused, and at once.
  mkfifo /tmp/holder.in
  /bin/piotest </tmp/holder.in >"$out/held.stdout" 2>"$out/held.stderr" &
  holder=$!
  exec 3>/tmp/holder.in
  wait_for_text "$out/held.stdout" "command: "
  # The port list shows the claim without opening the port.
  timeout "$bound" /bin/piotest --ports >"$out/ports-while-held.stdout" \
    2>"$out/ports-while-held.stderr"
  timeout "$bound" ppdev_probe claim "$port" >"$out/claim-while-held.probe" 2>&1
  echo $? >"$out/claim-while-held.status"
  timeout "$bound" /bin/piotest <"$probe_input" >"$out/open-while-held.stdout" \
    2>"$out/open-while-held.stderr"
  echo $? >"$out/open-while-held.status"
  echo q >&3
  exec 3>&-
  wait "$holder"
  echo $? >"$out/held.status"
  # Released with piotest's close: the port is free again.
  timeout "$bound" ppdev_probe claim "$port" >"$out/claim-after-close.probe" 2>&1
  echo $? >"$out/claim-after-close.status"

  # Another program holds the port without PPEXCL: piotest cannot have it
  # exclusively, and must not wait for it either.
  mkfifo /tmp/sharer.in
  ppdev_probe hold "$port" </tmp/sharer.in >"$out/shared.probe" 2>&1 &
  sharer=$!
  exec 4>/tmp/sharer.in
  wait_for_text "$out/shared.probe" "held"
  timeout "$bound" /bin/piotest <"$probe_input" \
    >"$out/open-while-shared.stdout" 2>"$out/open-while-shared.stderr"
  echo $? >"$out/open-while-shared.status"
  exec 4>&-
  wait "$sharer"

  run_contract contract 'Ppdev/*'

  # With every parport module gone, ppdev's advice brings the port back.
  try_module_advice modules-ppdev ppdev /dev/parport0 ppdev parport_pc parport
}
