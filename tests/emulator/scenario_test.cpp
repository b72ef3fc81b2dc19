// The scenario's two written forms (options and text file) and its matchers.
#include "Scenario.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>

// A namespace of the file's own: it builds in one unit with other tests.
namespace scenario_test {

using namespace scanemu;

namespace {

// Runs the options through a fresh ScenarioBuilder and returns what it builds, so nothing carries
// over from one call to the next. The check is an EXPECT because gtest's ASSERT macros need a
// function returning void. A refused option is therefore recorded with its error text, but Build
// still runs and the caller goes on with whatever the builder holds.
Scenario FromArgs(const std::vector<std::string>& args)
{
    ScenarioBuilder b;
    std::string err;
    EXPECT_TRUE(b.ApplyArgs(args, &err)) << err;
    return b.Build();
}

// The counterpart of FromArgs for input that must be refused: it returns the message for the
// caller to search. Nothing is built. Options accepted by mistake fail the EXPECT here, and an err
// left empty then fails the caller's search for the offending text as well.
std::string ErrorOf(const std::vector<std::string>& args)
{
    ScenarioBuilder b;
    std::string err;
    EXPECT_FALSE(b.ApplyArgs(args, &err));
    return err;
}

} // namespace

TEST(Scenario, OptionsAndFileDescribeTheSameScanner)
{
    // Both ways of giving a value are used: as the next argument, and after an equals sign in the
    // same argument, where the value may hold a blank. --fail is given twice, apart from each
    // other, to show that repeated rules add up in the order given.
    const Scenario a = FromArgs({"--sheets", "4", "--duplex", "--mode", "gray", "--fault", "jam@3", "--fail",
                                 "0x28/0x80/4*0=5/24/00", "--sheet", "2:back=blank,slant=2.5,patch=3", "--ahead", "1",
                                 "--product=Velan 9000", "--link", "resend@0x12:2", "--fail", "#7=3/80/00"});
    qortest::TempRoot root;
    const auto file = root.path() / "scanner.txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before --scenario reads it. The text needs both readings of the hash sign: "# gray
    // originals" is dropped, while "#7" at the start of a value is kept as part of the match.
    std::ofstream(file) << "# a scenario\n"
                           "sheets 4\n"
                           "duplex\n"
                           "mode gray   # gray originals\n"
                           "fault jam@3\n"
                           "fail 0x28/0x80/4*0=5/24/00\n"
                           "sheet 2:back=blank,slant=2.5,patch=3\n"
                           "ahead 1\n"
                           "product Velan 9000\n"
                           "link resend@0x12:2   # the #2 of a match is no comment\n"
                           "fail #7=3/80/00\n";
    const Scenario b = FromArgs({"--scenario", file.string()});
    // One set of checks serves both forms, so a difference between the two parsers shows up as a
    // failure for only one of the scenarios.
    for (const Scenario* s : {&a, &b}) {
        // An ASSERT, since the lines below index into the vector. Options count sheets from 1 and
        // the vector from 0, so "--sheet 2:" is found at sheets[1] and "jam@3" at sheets[2].
        ASSERT_EQ(s->sheets.size(), 4u);
        EXPECT_EQ(s->sheets[0].back.kind, ContentKind::Document); // --duplex: backs have content
        EXPECT_EQ(s->sheets[1].back.kind, ContentKind::Blank);    // sheet 2 overridden
        EXPECT_DOUBLE_EQ(s->sheets[1].slant_deg, 2.5);
        EXPECT_EQ(s->sheets[1].patch, 3);
        EXPECT_TRUE(s->sheets[3].gray);
        EXPECT_EQ(s->sheets[2].fault.kind, FaultKind::Jam);
        // "jam@3" names no trigger, so this is the default one.
        EXPECT_EQ(s->sheets[2].fault.trigger, FaultTrigger::ImageRead);
        EXPECT_EQ(s->sheets[1].fault.kind, FaultKind::None);
        ASSERT_EQ(s->fails.size(), 2u);
        EXPECT_EQ(s->fails[1].match.ordinal, 7);
        // The sense is written in hex without a prefix: 5/24/00 gives key 5, then 0x24 and 0. The
        // "*0" of the same rule is kept as times 0, a valid count here.
        EXPECT_EQ(s->fails[0].sense, sense::Make(5, 0x24, 0));
        EXPECT_EQ(s->fails[0].match.times, 0);
        EXPECT_EQ(s->ahead, 1);
        EXPECT_EQ(s->Product(), "Velan 9000");
        ASSERT_EQ(s->links.size(), 1u);
        EXPECT_EQ(s->links[0].kind, LinkFaultKind::Resend);
        EXPECT_EQ(s->links[0].arg, 2);
    }
}

TEST(Scenario, ModelChoosesTheBridgeProfile)
{
    // The expected values follow the order of the checks below: protocol, stall type, command set.
    struct Case {
        const char* model;
        int protocol, stall, command_set;
    } cases[] = {{"istel", 0, 1, 1}, {"Quenta", 0, 0, 0}, {"velan", 1, 0, 1}, {"", 1, 0, 1}};
    for (const Case& c : cases) {
        const Scenario s = FromArgs({"--model", c.model});
        EXPECT_EQ(s.Protocol(), c.protocol) << c.model;
        EXPECT_EQ(s.StallType(), c.stall) << c.model;
        EXPECT_EQ(s.CommandSet(), c.command_set) << c.model;
    }
    // Explicit options win over the model. By itself "istel" gives 0, 1, 1 in the table above;
    // each option here asks for the opposite, so a value still taken from the model would fail its
    // check.
    const Scenario o = FromArgs({"--model", "istel", "--protocol", "1", "--stall", "0", "--cmdversion", "0"});
    EXPECT_EQ(o.Protocol(), 1);
    EXPECT_EQ(o.StallType(), 0);
    EXPECT_EQ(o.CommandSet(), 0);
}

TEST(Scenario, FaultsAndTriggers)
{
    // Eight faults on nine sheets: row i of the table below belongs to sheet i + 1, and the ninth
    // sheet stays without a fault. Triggers are written after a colon in some and left out in
    // others, which then expect ImageRead.
    const Scenario s = FromArgs({"--sheets", "9", "--fault", "nopaper@1", "--fault", "cover@2:load", "--fault",
                                 "doublefeed@3:scan", "--fault", "doublefeed-eject@4", "--fault", "skew@5:eject",
                                 "--fault", "staple@6:length", "--fault", "hardware@7", "--fault", "cartridge@8"});
    const struct {
        FaultKind kind;
        FaultTrigger at;
        // The sense follows from the fault's kind alone, through FaultSense, whatever the trigger.
        // DoubleFeedEject has none of its own and gives the empty Sense.
        Sense sense;
    } expect[] = {
        {FaultKind::NoPaper, FaultTrigger::ImageRead, sense::Make(3, 0x3A, 0)},
        {FaultKind::CoverOpen, FaultTrigger::Load, sense::Make(3, 0x80, 1)},
        {FaultKind::DoubleFeed, FaultTrigger::Scan, sense::Make(3, 0x81, 1)},
        {FaultKind::DoubleFeedEject, FaultTrigger::ImageRead, Sense{}},
        {FaultKind::Skew, FaultTrigger::Eject, sense::Make(3, 0x81, 2)},
        {FaultKind::Staple, FaultTrigger::PaperLength, sense::Make(3, 0x81, 4)},
        {FaultKind::Hardware, FaultTrigger::ImageRead, sense::Make(4, 0x80, 1)},
        {FaultKind::NoCartridge, FaultTrigger::ImageRead, sense::Make(3, 0x36, 0)},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(s.sheets[i].fault.kind, expect[i].kind) << i;
        EXPECT_EQ(s.sheets[i].fault.trigger, expect[i].at) << i;
        EXPECT_EQ(FaultSense(s.sheets[i].fault.kind), expect[i].sense) << i;
    }
    EXPECT_EQ(s.sheets[8].fault.kind, FaultKind::None);
}

TEST(Scenario, CommandMatchSelects)
{
    // The two commands differ only in byte 5, which the third part of a match is compared with:
    // "0x28/0x80/4" selects this one and not read_area, while "0x28/0x80" selects either. Byte 0
    // holds the opcode and byte 2 the second part.
    const uint8_t read_paper[10] = {0x28, 0, 0x80, 0, 0, 4, 0, 0, 0x10, 0};
    const uint8_t read_area[10] = {0x28, 0, 0x80, 0, 0, 0, 0, 0, 0x10, 0};
    // An opcode of zero has to be matched like another: "0" selects this command at ordinal 5.
    // "#3" looks at the ordinal instead, so the same bytes are selected as command 3 and not as
    // command 2.
    const uint8_t tur[6] = {0, 0, 0, 0, 0, 0};
    struct Case {
        const char* text;
        const uint8_t* cdb;
        long ordinal;
        bool selects;
    } cases[] = {
        {"0x28", read_paper, 1, true},
        {"0x28/0x80", read_area, 1, true},
        {"0x28/0x80/4", read_paper, 1, true},
        {"0x28/0x80/4", read_area, 1, false},
        {"0x28/0x9B", read_paper, 1, false},
        {"#3", tur, 3, true},
        {"#3", tur, 2, false},
        {"0", tur, 5, true},
    };
    for (const Case& c : cases) {
        CommandMatch m;
        ASSERT_TRUE(ParseCommandMatch(c.text, &m)) << c.text;
        EXPECT_EQ(m.Selects(c.cdb, c.ordinal), c.selects) << c.text;
    }
    // The occurrence after ^ and the count after * are checked only as parsed fields; none of the
    // Selects cases above uses them.
    CommandMatch m;
    ASSERT_TRUE(ParseCommandMatch("0x12^2*3", &m));
    EXPECT_EQ(m.occurrence, 2);
    EXPECT_EQ(m.times, 3);
    // The limits of each part: an opcode fits one byte, the third part 16 bits, and there are
    // three parts at most. Ordinals and occurrences start at 1. A count may be 0, as in the first
    // test, but not negative.
    for (const char* bad : {"", "0x100", "0x28/0x80/0x10000", "#0", "#x", "0x12^0", "0x12*-1", "1/2/3/4"})
        EXPECT_FALSE(ParseCommandMatch(bad, &m)) << bad;
}

// A bytes reply rule: which commands, from which data byte on, what bytes;
// anything malformed, or reaching beyond any reply, is refused by name.
TEST(Scenario, ReplyBytesRules)
{
    struct Good {
        const char* text;
        // 0 when the match is not by ordinal.
        long ordinal;
        // -1 for a part the match leaves open. Zero could not serve, being a valid opcode.
        int opcode, type;
        // Without ^ or * both counts are 1. The offset may be decimal or hex, so 0x10 is 16. A
        // rule's last byte must lie within 16777215 bytes (0xFFFFFF): two bytes at 16777213 end
        // exactly there, while two at 16777214 would need one more and are refused below.
        long occurrence, times, offset;
        // Pairs of hex digits in either case, with or without one leading 0x, kept in the order
        // written.
        std::vector<uint8_t> bytes;
    } good[] = {
        {"bytes@0x1A^1*1:8=049D", 0, 0x1A, -1, 1, 1, 8, {0x04, 0x9D}},
        {"bytes@0x12/0xF0^1*1:5=012C", 0, 0x12, 0xF0, 1, 1, 5, {0x01, 0x2C}},
        {"bytes@0x28/0x80^2*0:0=ab", 0, 0x28, 0x80, 2, 0, 0, {0xAB}},
        {"bytes@0x25:0x10=0xFFfe00", 0, 0x25, -1, 1, 1, 16, {0xFF, 0xFE, 0x00}},
        {"bytes@#3:16777213=0A0b", 3, -1, -1, 1, 1, 16777213, {0x0A, 0x0B}}, // the last two of the longest
    };
    for (const Good& g : good) {
        const Scenario s = FromArgs({"--reply", g.text});
        ASSERT_EQ(s.replies.size(), 1u) << g.text;
        const ReplyRule& r = s.replies[0];
        EXPECT_EQ(r.kind, ReplyKind::Bytes) << g.text;
        EXPECT_EQ(r.match.ordinal, g.ordinal) << g.text;
        EXPECT_EQ(r.match.opcode, g.opcode) << g.text;
        EXPECT_EQ(r.match.type, g.type) << g.text;
        EXPECT_EQ(r.match.occurrence, g.occurrence) << g.text;
        EXPECT_EQ(r.match.times, g.times) << g.text;
        EXPECT_EQ(r.arg, g.offset) << g.text;
        EXPECT_EQ(r.bytes, g.bytes) << g.text;
    }
    // The whole rule is searched for in the message, so an error quoting only the faulty part
    // would fail.
    for (const char* bad : {
             "bytes@0x1A",                         // no offset nor bytes
             "bytes@0x1A:8",                       // no bytes
             "bytes@0x1A=049D",                    // no offset
             "bytes@0x1A:8=",                      // no digits
             "bytes@0x1A:8=0x",                    // no digits after the 0x
             "bytes@0x1A:8=49D",                   // odd digit count
             "bytes@0x1A:8=04G0",                  // not hex
             "bytes@0x1A:8=+4",                    // a sign is no digit
             "bytes@0x1A:8=04 9D",                 // nor a blank
             "bytes@0x1A:8=0x0x04",                // one 0x at most
             "bytes@0x1A:-1=04",                   // negative offset
             "bytes@0x1A:16777216=04",             // past the largest transfer length
             "bytes@0x1A:16777214=0400",           // reaches past it
             "bytes@0x1A:99999999999999999999=04", // beyond a long
             "bytes@:8=04",                        // no match
             "short@0x12:10=04",                   // the other kinds take no bytes
             "garbage@0x12=04",
         })
        EXPECT_NE(ErrorOf({"--reply", bad}).find(bad), std::string::npos) << bad;

    // The file form shares the key's parser.
    ScenarioBuilder b;
    std::string err;
    // The hash sign again has two readings: after the blanks it opens a comment, in "@#2" it
    // belongs to the match. The bytes 01 2C are 0x012C, that is 300.
    ASSERT_TRUE(b.ApplyText("reply bytes@0x12/0xF0^1*1:5=012C   # basic x resolution 300\n"
                            "reply bytes@#2:8=049D\n",
                            &err))
        << err;
    const Scenario s = b.Build();
    ASSERT_EQ(s.replies.size(), 2u);
    EXPECT_EQ(s.replies[0].bytes, (std::vector<uint8_t>{0x01, 0x2C}));
    EXPECT_EQ(s.replies[1].match.ordinal, 2);
    EXPECT_EQ(s.replies[1].arg, 8);
    // Three digits do not make whole bytes. The scenario checked above was built before this call,
    // so the refused line has no part in it.
    EXPECT_FALSE(b.ApplyText("reply bytes@0x1A:8=049\n", &err));
    EXPECT_NE(err.find("bytes@0x1A:8=049"), std::string::npos) << err;
}

TEST(Scenario, PatchCodeItems)
{
    // Sheet 1 leaves out patchside and gets its code on the front only; sheet 2 has no patch items
    // and keeps code 0. The code is stored as the character written, 'T', not as a number.
    const Scenario s =
        FromArgs({"--sheets", "3", "--sheet", "1:patchcode=T,orient=90", "--sheet", "3:patchcode=6,patchside=both"});
    EXPECT_EQ(s.sheets[0].patch_code.code, 'T');
    EXPECT_EQ(s.sheets[0].patch_code.orient, 90);
    EXPECT_TRUE(s.sheets[0].patch_code.front);
    EXPECT_FALSE(s.sheets[0].patch_code.back);
    EXPECT_EQ(s.sheets[1].patch_code.code, 0);
    EXPECT_TRUE(s.sheets[2].patch_code.front && s.sheets[2].patch_code.back);
    // substr(2) drops the "1:", so the message has to quote only the item, such as "orient=45".
    for (const char* bad : {"1:patchcode=5", "1:patchcode=TT", "1:orient=45", "1:orient=360", "1:patchside=top"})
        EXPECT_NE(ErrorOf({"--sheet", bad}).find(std::string(bad).substr(2)), std::string::npos) << bad;
}

// A side's image file by a path that holds the --sheet items' own marks:
// the path is taken whole, the sheet's other sides as they were.
TEST(Scenario, SideFilesTakeAnyPath)
{
    qortest::TempRoot root;
    // Each name holds marks that a parser could split at or trim: commas, equals signs, colons,
    // leading and double blanks, quotes, a line break. The second even contains a complete
    // "back=blank" item.
    const char* kNames[] = {"Invoice, March.pgm", "a=b,back=blank.pgm",  "c:d file:e.pgm",
                            " two  blanks .pgm",  "-dash \"q\" 'x'.pgm", "M\xC3\xA4rz\nline.pgm"};
    // The folder carries such marks too, so they also occur ahead of the file name.
    const auto folder = root.path() / "in, x=y: z";
    std::filesystem::create_directories(folder);
    for (const char* name : kNames) {
        const std::string path = (folder / name).string();
        // A valid image of 4 x 3 one-byte samples, hence the 12 bytes after the header. The
        // temporary stream closes the file before the options below read it.
        std::ofstream(path, std::ios::binary) << "P5\n4 3\n255\n" << std::string(12, '\x80');
        // Only the first colon separates the sheet number from the path. The two options go to
        // different sheets, so each leaves one side whose content must still be the one --content
        // set.
        const Scenario s = FromArgs({"--sheets", "3", "--duplex", "--content", "document", "--front-file", "2:" + path,
                                     "--back-file", "3:" + path});
        ASSERT_EQ(s.sheets.size(), 3u) << name;
        EXPECT_EQ(s.sheets[1].front, PageContent(ContentKind::File, path)) << name;
        // The width comes from the file's header, so the file has been read by the time the
        // scenario is built.
        EXPECT_EQ(s.sheets[1].front.facts.width, 4) << name;
        EXPECT_EQ(s.sheets[1].back, PageContent(ContentKind::Document, {})) << name;
        EXPECT_EQ(s.sheets[2].back, PageContent(ContentKind::File, path)) << name;
        EXPECT_EQ(s.sheets[2].front, PageContent(ContentKind::Document, {})) << name;
        EXPECT_EQ(s.sheets[0].front, PageContent(ContentKind::Document, {})) << name;
    }
    // No path, a sheet number below 1, and no sheet number at all.
    for (const char* bad : {"1:", "0:x.pgm", "x.pgm"})
        EXPECT_NE(ErrorOf({"--front-file", bad}).find(bad), std::string::npos) << bad;
    // The path must come back in one piece, not cut at its comma.
    EXPECT_NE(ErrorOf({"--back-file", "1:/nonexistent/a,b.pgm"}).find("/nonexistent/a,b.pgm"), std::string::npos);
}

TEST(Scenario, BadInputIsNamed)
{
    EXPECT_NE(ErrorOf({"--frobnicate"}).find("--frobnicate"), std::string::npos);
    EXPECT_NE(ErrorOf({"--sheets"}).find("needs a value"), std::string::npos);
    EXPECT_NE(ErrorOf({"--sheets", "many"}).find("many"), std::string::npos);
    EXPECT_NE(ErrorOf({"--fault", "jam@0"}).find("jam@0"), std::string::npos);
    EXPECT_NE(ErrorOf({"--fault", "melt@1"}).find("melt@1"), std::string::npos);
    // "zz" is not hex. Only the key's name is looked for here, not the value.
    EXPECT_NE(ErrorOf({"--fail", "0x28=9/zz/00"}).find("fail"), std::string::npos);
    EXPECT_NE(ErrorOf({"--sheet", "1:colour=red"}).find("colour"), std::string::npos);
    // The bits an eject answer reports are not bits of no meaning.
    for (const char* bits : {"0x0100", "0x8000", "0x10000", "0x7EFG"})
        EXPECT_NE(ErrorOf({"--eject-bits", bits}).find(bits), std::string::npos) << bits;
    // Nor are the key or the incorrect length of a sense block.
    for (const char* bits : {"0x20", "0x01", "0x100"})
        EXPECT_NE(ErrorOf({"--sense-bits", bits}).find(bits), std::string::npos) << bits;
    EXPECT_NE(ErrorOf({"--scenario", "/nonexistent/scenario"}).find("/nonexistent/scenario"), std::string::npos);

    ScenarioBuilder b;
    std::string err;
    EXPECT_FALSE(b.ApplyText("sheets 2\nduplex yes\n", &err));
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    EXPECT_FALSE(b.ApplyText("sheets\n", &err));
    EXPECT_NE(err.find("line 1"), std::string::npos) << err;
}

TEST(Scenario, HelpExplainsEveryKey)
{
    const std::string help = ScenarioHelp();
    // The list is kept by hand: a key added to the builder is checked here only once it is added
    // to this list too.
    for (const char* key :
         {"config",         "model",      "protocol",    "stall",    "product",       "vendor",      "revision",
          "serial",         "firmware",   "subfirmware", "counter",  "part1",         "cmdversion",  "basic-dpi",
          "max-width",      "max-length", "mud",         "sheets",   "duplex",        "mode",        "size",
          "slant",          "content",    "platen",      "sheet",    "ahead",         "eject-polls", "length-polls",
          "length-refused", "background", "por",         "panel",    "error-history", "fault",       "fail",
          "reply",          "link",       "record",      "scenario", "cycle",         "front-file",  "back-file",
          "eject-bits",     "sense-bits"}) {
        bool takes;
        EXPECT_TRUE(ScenarioBuilder::Known(key, &takes)) << key;
        // The blank after the key keeps a longer key from standing in for a shorter one:
        // "--sheets" must not count as help for "--sheet".
        EXPECT_NE(help.find(std::string("--") + key + " "), std::string::npos) << key;
    }
    EXPECT_NE(help.find("Scenario file"), std::string::npos);
}

} // namespace scenario_test
