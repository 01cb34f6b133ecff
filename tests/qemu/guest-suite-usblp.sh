# SPDX-License-Identifier: MIT
# shellcheck shell=dash
# The usblp suite of the test guest (guest-init.sh): piotest through usblp
# on /dev/usb/lp0, whose printer is the kernel's own USB printer gadget on
# dummy_hcd's controller in the same guest, served by printer_gadget. It
# writes every byte that it takes to gadget.data and its answers to
# gadget.log. A case may set GADGET_STATUS (0xNN: the status byte to show
# from then on) and GADGET_LISTEN (yes: take what arrives from then on; the
# gadget starts without reading anything). The driver contract's refusing
# row runs before the first case, while the gadget reads nothing, and the
# other rows after the last; gadget-cases.data keeps what the cases wrote.
# shellcheck disable=SC2034,SC2154 # shared with guest-init.sh
default_driver="lp"
gadget=/sys/kernel/config/usb_gadget/printer
log=$out/gadget.log

suite_setup() {
  load usb-common usbcore udc-core dummy_hcd configfs libcomposite \
    usb_f_printer usblp
  mount -t configfs configfs /sys/kernel/config
  mkdir "$gadget" "$gadget/strings/0x409" "$gadget/configs/c.1" \
    "$gadget/functions/printer.usb0"
  # The Linux Foundation's multifunction composite gadget.
  echo 0x1d6b >"$gadget/idVendor"
  echo 0x0104 >"$gadget/idProduct"
  echo "piotest test guest" >"$gadget/strings/0x409/manufacturer"
  echo "printer" >"$gadget/strings/0x409/product"
  echo "MFG:piotest;MDL:test guest;CMD:RAW;CLS:PRINTER;" \
    >"$gadget/functions/printer.usb0/pnp_string"
  ln -s "$gadget/functions/printer.usb0" "$gadget/configs/c.1/"
  # dummy_hcd's controller, the only one in the guest.
  for controller in /sys/class/udc/*; do
    echo "${controller##*/}" >"$gadget/UDC"
    break
  done
  wait_for_device /dev/usb/lp0
  wait_for_device /dev/g_printer0
  give_to_group_lp /dev/usb/lp0

  # The gadget opens only once the host has configured it.
  mkfifo /tmp/gadget.in
  exec 6<>/tmp/gadget.in
  tries=0
  while :; do
    # Without fd 6, so that closing it there ends the server's input.
    printer_gadget /dev/g_printer0 "$out/gadget.data" </tmp/gadget.in \
      >"$log" 2>&1 6>&- &
    gadget_server=$!
    # Its first line says whether it opened.
    wait_for_text "$log" "."
    grep -q ready "$log" && break
    wait "$gadget_server"
    tries=$((tries + 1))
    [ "$tries" -ge 50 ] && break
    sleep 0.2
  done

  run_contract contract-deaf 'Usblp/*RefusedWrite*'
}

# Sends the gadget COMMAND and waits until it has answered ANSWER once more.
tell_gadget() {
  answered=$(grep -c "$2" "$log")
  echo "$1" >&6
  tries=0
  while [ "$(grep -c "$2" "$log")" -le "$answered" ] && [ "$tries" -lt 100 ]
  do
    sleep 0.1
    tries=$((tries + 1))
  done
}

before_case() {
  if [ -n "${GADGET_LISTEN:-}" ]; then
    echo listen >&6
    wait_for_text "$log" "listening"
  fi
  if [ -n "${GADGET_STATUS:-}" ]; then
    echo "status $GADGET_STATUS" >&6
    wait_for_text "$log" "status ${GADGET_STATUS#0x}"
  fi
  GADGET_LISTEN=
  GADGET_STATUS=
}

suite_others() {
  cp "$out/gadget.data" "$out/gadget-cases.data"
  tell_gadget "status 0x18" "status 18"
  run_contract contract 'Usblp/*-*RefusedWrite*'
  exec 6>&-
  wait "$gadget_server"

  # The adapter stays plugged in: usblp's advice brings its node back.
  try_module_advice modules-usblp lp:/dev/usb/lp0 /dev/usb/lp0 usblp
}
