// The scanner emulator: an independent model of the scanner and of the USB
// bridge program, for tests and benchmarks of the driver.
//
// In process
//   ScenarioBuilder b;                       // what the scanner is and holds
//   b.ApplyArgs({"--sheets", "3", "--duplex", "--fault", "jam@2"}, &err);
//   ScannerCore core(b.Build());             // the scanner
//   EmulatorSti sti(core);                   // its IQorSti face: pass &sti as pSti
//   ... run the driver ...
//   core.Commands();      // every command: descriptor, data, time, outcome, counters
//   core.Deliveries();    // every side delivered: its stream and reference raster
//   core.Window(0), core.ScanParameter(2), core.UserData() ...   what it was told
//   core.GetCounters();   // sheets fed, started (image READs begun), images delivered
//   core.SetAfterCommand(f) / SetBeforeCommand(f)   watch or hold each command
//   core.Anomalies();     // host behaviour a scanner would not expect
//
// Scripting (the same keys as options, "--key value", or as a text file with
// one "key value" per line; ScenarioHelp() lists them all):
//   sheets N, duplex, mode color|gray, size a4|WxH, slant DEG,
//   content document|blank|file:PATH, sheet N:front=..,back=..,counts=..
//                                       the hopper and the sheets' content
//   config feeder|flatbed|feeder+flatbed, product TEXT, model NAME
//                                       the device, the bridge protocol
//   fault jam@2, fault doublefeed@3:eject, fault cover@1:load
//                                       a sheet fault, by default at the sheet's
//                                       first image READ; fires once
//   fail 0x24=5/24/00, fail 0x28/0x80/4*0=5/24/00, fail #5=4/80/01
//                                       a command that fails with a sense
//   reply short@0x12:10, reply garbage@0x25, reply long@0x28:16
//                                       short, noisy or (on the link) long data
//   link status@#3, link resend@0x12:2, link close@0x28/0, link delay@0x1B:200
//                                       bridge link faults (program faces)
//   eject-polls N, eject-bits 0x7EFF, length-polls N, length-refused, por tur:3,
//   ahead N, record FILE
//
// Program faces (scanner_emulator, built into the build's bin folder):
//   scanner_emulator [options] --serve R,W        the link on descriptors R and W
//   scanner_emulator [options] --model M --launch BACKEND [-- ARGS]
//                                                 fork; the child serves the link, this
//                                                 process executes BACKEND -r . -w . ARGS M
//   veltis_com_usb.1.1.0 <port>                   under the bridge program's name: the link
//                                                 on standard input and output, scenario from
//                                                 $VELTIS_EMU_SCENARIO (file) and $VELTIS_EMU_OPTIONS
//   LinkServer(core).Serve(r, w)                  the same link server in process
#pragma once

#include "EmulatorSti.h"
#include "LinkServer.h"
#include "ScannerCore.h"
#include "Scenario.h"
