#pragma once
// Every way a module reaches a printer. Each channel is a ByteChannel (1 taken, 0 Esc or refused);
// those that move whole lines are also BlockChannels.
//
//   BiosChannel          printer_put_byte          printer BIOS, keyboard before every status check
//   PolledBiosChannel    printer_put_byte_polled   printer BIOS on printer 0, polled, bell at odd time-outs
//   QuietBiosChannel     printer_put_byte_quiet    printer BIOS on printer_number, polled, no bell
//   PortChannel<R, N>    port_put_byte             the port registers, strobed; bell every Nth time-out
//   QuietBiosWithBurst   + port_put_block          bytes quiet through the BIOS, blocks as port bursts
//   GuardedPortChannel   port_send_guarded         the port registers with status codes, blocks only
//   CardChannel          card_put_byte, card_put_line  the interface card's printer-BIOS functions: bytes,
//                        and a raster line as one DMA block; a refused byte or block rings the bell
#include "driver_core/channels/after_timeout.h"
#include "driver_core/channels/bios_channel.h"
#include "driver_core/channels/byte_channel.h"
#include "driver_core/channels/card_channel.h"
#include "driver_core/channels/guarded_port.h"
#include "driver_core/channels/port_access.h"
#include "driver_core/channels/port_burst.h"
#include "driver_core/channels/port_channel.h"
