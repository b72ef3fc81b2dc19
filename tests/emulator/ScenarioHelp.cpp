// The help text of the scenario keys and of the scenario file format.
#include "Scenario.h"

namespace scanemu {

// Returns a string literal with static storage, so a caller may keep the pointer for the whole run
// and must not free it. The text is help only: no key is read or checked here, so a change to a
// key, a default or a refused value has to be made in this text by hand as well.
const char* ScenarioHelp()
{
    // In a raw literal, quotes and backslashes stand as typed, and the first closing parenthesis
    // followed by a double quote ends it, so the text must never hold that pair. The masks quoted
    // follow from the bits the emulator sets itself: 0x7EFF is every bit except 0x8000 and 0x0100,
    // and 0xD0 is what byte 2 of a sense block leaves beside the key (0x0F) and the incorrect
    // length (0x20). In the last example 049D is 4 * 256 + 157 = 1181. With --cycle 3, sheet 4
    // delivers the sides of sheet (4 - 1) mod 3 + 1 = 1.
    return R"(Scenario keys (command line: --key value, or --key=value; switches take no value):
  --config feeder|flatbed|feeder+flatbed   device (flatbed: unit without feeder,
                              product "Tabex F200", platen bit set)
  --model NAME                model name of the host: bridge protocol 0 for istel and
                              quenta, 1 otherwise; stall type 1 for istel
  --protocol 0|1  --stall 0|1 override the model's bridge protocol and stall type
  --product TEXT --vendor TEXT --revision TEXT --serial TEXT
  --firmware V8 --subfirmware V8 --counter N --part1 N
  --cmdversion 0|1            command set: 0 old (scan mode pages), 1 new (scan parameter
                              pages); default from the model (0 for quenta, else 1)
  --basic-dpi N --max-width PX --max-length PX --mud N   inquiry and mode page values
  --sheets N                  sheets in the hopper (default 1)
  --duplex                    the sheets have content on their backs (else blank backs)
  --mode color|gray           the originals are colour or gray
  --size a4|a5|letter|legal|WxH    sheet size (WxH in millimetres)
  --slant DEG                 every sheet lies turned by DEG degrees
  --content document|blank|file:PATH   page content (files: PNM or JPEG, known by content; a
                              file that is no readable image is refused; without a size
                              the sheet has the image's size, at its JFIF density or else
                              at the scan resolution)
  --platen document|blank|file:PATH    the document on the flatbed glass
  --sheet N:ITEMS             one sheet: front=..,back=..,size=..,slant=..,mode=..,
                              counts=XF/YF/XB/YB,patch=N,micr=TEXT (comma-separated);
                              patch=N is the patch-code type the scanner reports;
                              patchcode=1|2|3|4|6|T prints that patch code on the sheet
                              (bars 2.5 in long, 1.75 in below the leading edge),
                              orient=0|90|180|270 turns it clockwise from upright (bars
                              vertical, read left to right), patchside=front|back|both
  --front-file N:PATH --back-file N:PATH   sheet N's front or back is the image file PATH:
                              all after the first ':' is the path, whatever it holds
                              (commas, '=', ':', blanks), unlike file:PATH in --sheet
  --ahead N                   sheets fed ahead during scan-ahead (default 2)
  --cycle N                   sheet k beyond N delivers the sides of sheet (k-1) mod N + 1,
                              so long runs are served from sides encoded once
  --eject-polls N             eject answers without the eject bit per side
  --eject-bits HEX            bits set in every eject answer besides those it reports,
                              byte 0 in the high byte (0x7EFF: every bit of no meaning);
                              eject done 0x0100 and double feed 0x8000 are refused
  --sense-bits HEX            bits of byte 2 set in every sense block besides the key and
                              the incorrect length (0xD0: bits 4, 6 and 7; others refused)
  --length-polls N            paper-length answers of -1 per side
  --length-refused            the paper-length READ fails with 5/24/00
  --background N              gray level outside the sheet (default 255)
  --resolution DPI            the scan resolution the host will use: a sheet of an image's
                              size is measured at it when the scenario is read (else when
                              it is fed); one smaller than 2 x 2 in (50.8 mm), the smallest
                              sheet the feeder takes, is refused (fed: a jam)
  --por tur|inquiry|modesense[:N]   power-on reset 6/29/00 for the first N (1)
  --panel start|stop          a panel key reported at the first panel READ
  --error-history CODE,...    error history records (four characters each)
  --fault KIND@SHEET[:AT]     KIND: nopaper jam cover doublefeed doublefeed-eject skew
                              staple hardware cartridge; AT: read (first image READ of
                              the sheet, default) load scan eject length.  The sheet is
                              fed but not delivered; the next batch goes on after it.
  --fail MATCH=K/AA/QQ        matching commands fail with that sense
  --reply short|long|garbage@MATCH[:N]    short or long data replies, or noise
  --reply bytes@MATCH:OFFSET=HEX   a wrong value: the reply's data bytes from byte OFFSET
                              (0 first) on read HEX (two digits a byte, either case, an
                              optional 0x); length and status stay the scanner's; bytes
                              past what the reply delivers are dropped
  --link KIND@MATCH[:N]       bridge link faults, KIND: status resend refuse
                              garbage-answer garbage-status close delay (N ms)
  --damage KIND@SHEET[:back] the side (front unless :back) is sent damaged while the
                              scanner reports it whole; KIND: truncate (a third of the
                              stream) corrupt (noise in the middle) rgb gray (other form)
                              short (a whole stream one line shorter than the window)
  --line-width +1|-1          lines a pixel wider or narrower than the window's width (a
                              scanner that rounds the width its own way)
  --record FILE               write the record of every command there
  --scenario FILE             read keys from a file
  MATCH: #N (the Nth command) or OP[/TYPE[/QUAL]] (operation code, CDB byte 2,
         CDB bytes 4-5), then ^K (from the Kth match on) and *T (T matches, 0 all).
Scenario file: one "key value" per line with the same keys; a '#' at the start of a line,
or a " # " after the value, starts a comment, e.g.
  sheets 3
  duplex
  fault jam@2
  fail 0x28/0x80/4*0=5/24/00
  reply bytes@0x1A:8=049D   # the first mode page says divisor 1181
)";
}

} // namespace scanemu
