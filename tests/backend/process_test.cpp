// veltis_backend as a child process, driven by our own client: the command
// line, byte-exact replies of the SANE network protocol, and every protocol
// violation ending the process with exit code 2 and no reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/BackendRun.h"
#include "support/OptionTable.h"
#include "support/PmxScript.h"
#include "support/WireBytes.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace process_test {

namespace {

using backendtest::BackendRun;
using backendtest::Bytes;
using backendtest::Chars;
using backendtest::kNull;
using backendtest::S;
using backendtest::Strings;
using backendtest::W;
using saneclient::Request;
using backendtest::operator+;

class ProcessTest : public BackendRun {
protected:
    // Reads as many reply bytes as expected and compares them.
    void Reply(const Bytes& want) { EXPECT_EQ(Wire().bytes(want.size()), want); }

    // Sends raw request bytes and expects the backend to end with code 2
    // without a byte of reply.
    void ExpectViolation(const Bytes& request, bool close_input = false)
    {
        Wire().send_bytes(request);
        if (close_input)
            proc_->close_channel();
        else
            EXPECT_TRUE(Wire().closed_without_reply());
        EXPECT_EQ(proc_->wait(), 2);
    }
};

TEST_F(ProcessTest, UsageErrorsExitWith2)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-r", "3", "-w", "4"},                                                 // no model
        {"-r", "3", "-w", "4", "-b", "veltis_backend", "-m", "Rilbo", "Tamor"}, // -b and -m without -d
        {"-r", "3", "-w", "4", "Tamor", "Other"},                               // a second model
        {"-r", "3", "-w", "4", "Tamor", "-d"},                                  // an option without value
        {"-r", "x3", "-w", "4", "Tamor"},                                       // a descriptor that is not a number
        {"-r", "3", "-w", "", "Tamor"},
        {"-r", "3", "-w", "4 ", "Tamor"},
        {"-r", "-1", "-w", "4", "Tamor"},
        {"-x", "1", "-r", "3", "-w", "4", "Tamor"},
        {"-w", "4", "Tamor"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        StartRaw(args);
        EXPECT_EQ(proc_->wait(), 2);
        EXPECT_EQ(proc_->stderr_text(), "Usage:" + Program() + " -r <rfd for com> -w <wfd for com> <model>\n");
    }
}

TEST_F(ProcessTest, BridgeProgramOutsideItsFolderIsAUsageError)
{
    for (const char* name : {"../bin/sh", "/bin/sh", "sub/veltis_com_usb", "..", "a..b", "./x"}) {
        SCOPED_TRACE(name);
        StartRaw({"-r", "3", "-w", "4", "-b", name, "-m", "Rilbo", "-d", "usb:1", "Tamor"});
        EXPECT_EQ(proc_->wait(), 2);
        EXPECT_EQ(proc_->stderr_text(), "Usage:" + Program() + " -r <rfd for com> -w <wfd for com> <model>\n");
    }
}

TEST_F(ProcessTest, WhyTheBackendCannotWorkIsOneLineOnStandardError)
{
    const std::string link_r = std::to_string(link_to_backend_[0]);
    const std::string link_w = std::to_string(link_from_backend_[1]);
    const std::string home = root_("/opt/Orvane/lib/veltis").string();
    std::filesystem::create_directories(home + "/Broken");
    std::ofstream(home + "/Broken/PmxCore.so") << "not a library";
    std::filesystem::create_directories(home + "/Partial");
    std::filesystem::copy_file(std::string(QOR_TESTLIB_DIR) + "/backend_nochoice/PmxCore.so",
                               home + "/Partial/PmxCore.so");
    struct Case {
        const char* what;
        std::string script; // of the test driver library, installed for Tamor
        std::vector<std::string> args;
        int open_status;  // as before the line was written
        std::string line; // the start of the line on standard error
        std::string also; // and a part of its rest
    } cases[] = {
        {"link descriptors not open",
         "",
         {"-r", "97", "-w", "98", "Tamor"},
         0,
         "veltis_backend: bridge link descriptor 97 (-r) is not open\n"
         "veltis_backend: bridge link descriptor 98 (-w) is not open\n",
         ""},
        {"no library for the model",
         "",
         {"-r", link_r, "-w", link_w, "Nowhere"},
         9,
         "veltis_backend: cannot load " + home + "/Nowhere/PmxCore.so: ",
         "No such file"},
        {"not a loadable library",
         "",
         {"-r", link_r, "-w", link_w, "Broken"},
         9,
         "veltis_backend: cannot load " + home + "/Broken/PmxCore.so: ",
         home + "/Broken/PmxCore.so"},
        {"library without an entry",
         "",
         {"-r", link_r, "-w", link_w, "Partial"},
         9,
         "veltis_backend: cannot use the device library: ",
         "PmxParGetChoiceA"},
        {"scanner not opened",
         backendtest::Fail("PmxProbeEx", PMX_COMM),
         {"-r", link_r, "-w", link_w, "Tamor"},
         9,
         "veltis_backend: the device library could not open the scanner, model Tamor (PmxProbeEx error 36); no "
         "sheet was fed\n",
         ""},
        {"no device library for the model",
         backendtest::Fail("PmxProbeEx", PMX_NOMEM),
         {"-r", link_r, "-w", link_w, "Tamor"},
         9,
         "veltis_backend: no device library could be loaded for model Tamor (PmxProbeEx error 26)\n",
         ""},
        {"longest model name",
         "",
         {"-r", link_r, "-w", link_w, std::string(23, 'm')},
         9,
         "veltis_backend: cannot load " + home + "/" + std::string(23, 'm') + "/PmxCore.so: ",
         "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install(c.script, "Tamor");
        StartRaw(c.args);
        EXPECT_EQ(Sane().open(std::string("")).status, c.open_status);
        Wire().send(Request().word(saneclient::EXIT));
        EXPECT_EQ(proc_->wait(), 0);
        const std::string err = proc_->stderr_text();
        EXPECT_EQ(err.substr(0, c.line.size()), c.line) << err;
        EXPECT_NE(err.find(c.also), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'),
                  std::count(c.line.begin(), c.line.end(), '\n') + (c.line.back() == '\n' ? 0 : 1))
            << err;
    }
}

// The model name becomes a library folder: anything but a plain name ends
// the backend with one line on standard error and the usage exit code.
TEST_F(ProcessTest, ModelNameThatIsNoNameIsRefused)
{
    struct Case {
        const char* what;
        std::string model;
        std::string shown;
        bool flatbed_unit; // given as -m, not as the positional model
    } cases[] = {
        {"absolute path", "/tmp/planted/Tamor-60", "/tmp/planted/Tamor-60", false},
        {"parent folder", "../Tamor-60", "../Tamor-60", false},
        {"dot dot", "..", "..", false},
        {"hidden name", ".Tamor", ".Tamor", false},
        {"empty", "", "", false},
        {"space", "Tam or", "Tam or", false},
        {"one too long", std::string(24, 'm'), std::string(24, 'm'), false},
        {"far too long", std::string(300, 'm'), std::string(64, 'm') + "...", false},
        {"control bytes", "Tam\x1b[2J\"or", "Tam?[2J?or", false},
        {"-m with a path", "../Rilbo", "../Rilbo", true},
        {"-m empty", "", "", true},
    };
    const std::string rule =
        " refused: a model name is 1 to 23 letters, digits, '-', '_' or '.', not starting with '.'\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.flatbed_unit)
            StartRaw({"-r", "3", "-w", "4", "-b", "veltis_backend", "-m", c.model, "-d", "usb:1", "Quenta"});
        else
            StartRaw({"-r", "3", "-w", "4", c.model});
        EXPECT_EQ(proc_->wait(), 2);
        EXPECT_EQ(proc_->stderr_text(), std::string("veltis_backend: model name") + (c.flatbed_unit ? " (-m)" : "") +
                                            " \"" + c.shown + "\"" + rule);
    }
}

TEST_F(ProcessTest, FlatbedCountOfThreeRunsAndExitProcedureEndsWith0)
{
    Start("", {"-b", "x", "-b", "y", "-b", "z", "Tamor"}, true);
    Wire().send(Request().word(saneclient::EXIT));
    EXPECT_TRUE(Wire().closed_without_reply());
    EXPECT_EQ(proc_->wait(), 0);
    EXPECT_EQ(proc_->stderr_text(), "");
    EXPECT_NE(Log().find("is for a flatbed scanner"), std::string::npos);
}

TEST_F(ProcessTest, ByteExactSession)
{
    Start("");
    // INIT: status, then the version code 1.0.1 whatever the client sent.
    Wire().send(Request().word(0).word(0x01000002).string(std::string("tester")));
    Reply(W(0) + W(0x01000001));

    // OPEN: status, handle 0, null resource.
    Wire().send(Request().word(2).string(std::string("")));
    Reply(W(0) + W(0) + kNull);

    // GET_OPTION_DESCRIPTORS, every descriptor with its constraint.
    Bytes want = W(17);
    const auto& rows = backendtest::PlainOptions();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        want = want + W(0) + S(r.name) + S(r.title) + S(r.desc) + W(r.type) + W(r.unit) + W(r.size) + W(r.cap) +
               W(r.constraint);
        if (r.name == "mode")
            want = want + Strings({"Gray", "Color", "Black & White", "Error Diffusion", "Vardex"});
        else if (r.name == "resolution")
            want = want + W(8) + W(7) + W(100) + W(150) + W(200) + W(240) + W(300) + W(400) + W(600);
        else if (r.name == "ScanMode")
            want = want + Strings({"Simplex", "Duplex"});
        else if (r.name == "DocumentType")
            want = want + Strings({"Normal", "Thin", "Thick"});
        else if (r.name == "Size")
            want = want + Strings({"Auto Size", "A4", "A5", "LETTER", "Maximum", "User Defined"});
        else if (r.name == "tl-x" || r.name == "br-x")
            want = want + W(0) + W(0) + W(14149222) + W(0); // 2550 dots at 300 dpi = 215.9 mm
        else if (r.name == "tl-y" || r.name == "br-y")
            want = want + W(0) + W(0) + W(23304601) + W(0); // 4200 dots at 300 dpi = 355.6 mm
    }
    Wire().send(Request().word(4).word(0));
    Reply(want);

    // CONTROL_OPTION get "mode" (2) as a 256-byte string: the reply carries
    // the string's own length (13 characters and the NUL).
    Wire().send(Request().word(5).word(0).word(2).word(0).word(3).word(256).word(256).raw(Bytes(256, 0)));
    Reply(W(0) + W(4) + W(3) + W(14) + W(14) + Chars("Black & White") + kNull);

    // CONTROL_OPTION set "resolution" (3) to 200, then get it back.
    Wire().send(Request().word(5).word(0).word(3).word(1).word(1).word(4).word(1).word(200));
    Reply(W(0) + W(4) + W(1) + W(4) + W(1) + W(200) + kNull);
    Wire().send(Request().word(5).word(0).word(3).word(0).word(1).word(4).word(1).word(0));
    Reply(W(0) + W(4) + W(1) + W(4) + W(1) + W(200) + kNull);

    // A get of an option that does not exist, and an unknown action.
    Wire().send(Request().word(5).word(0).word(17).word(0).word(1).word(4).word(1).word(0));
    Reply(W(10) + W(4) + W(1) + W(4) + W(1) + W(0) + kNull);
    Wire().send(Request().word(5).word(0).word(1).word(7).word(0).word(4).word(1).word(1));
    Reply(W(4) + W(4) + W(0) + W(4) + W(1) + W(1) + kNull);

    // GET_PARAMETERS with the defaults: black and white A4 at 200 dpi now,
    // 4960 x 7014 dots at 600 -> 1653 x 2338; (1653 + 7) / 8 = 207 bytes.
    Wire().send(Request().word(6).word(0));
    Reply(W(0) + W(0) + W(1) + W(207) + W(1653) + W(2338) + W(1));

    // CANCEL and CLOSE answer 0; a reopen works in the same session.
    Wire().send(Request().word(8).word(0));
    Reply(W(0));
    Wire().send(Request().word(3).word(0));
    Reply(W(0));
    Wire().send(Request().word(2).string(std::string("veltis")));
    Reply(W(0) + W(0) + kNull);
    Wire().send(Request().word(10));
    EXPECT_TRUE(Wire().closed_without_reply());
    EXPECT_EQ(proc_->wait(), 0);
    EXPECT_EQ(
        Record(),
        (std::vector<std::string>{
            "PmxInit", "PmxProbeEx size=" + std::to_string(5 * sizeof(long)) + " model=Tamor sti=yes sim=0 reserved=0",
            "PmxParSetA 323 Maximum", "PmxParSetA 323 A4", "PmxParSetA 6 200", "PmxTerminate", "PmxUninit", "PmxInit",
            "PmxProbeEx size=" + std::to_string(5 * sizeof(long)) + " model=Tamor sti=yes sim=0 reserved=0",
            "PmxParSetA 323 Maximum", "PmxParSetA 323 A4", "PmxTerminate", "PmxUninit"}));
}

TEST_F(ProcessTest, RequestsBeforeOpenAnswerWithoutTouchingTheDriver)
{
    Start("");
    Wire().send(Request().word(4).word(0));
    Reply(W(0)); // an empty list
    Wire().send(Request().word(3).word(0));
    Reply(W(0)); // close
    Wire().send(Request().word(8).word(0));
    Reply(W(0)); // cancel
    Wire().send(Request().word(6).word(0));
    Reply(W(4) + W(0) + W(0) + W(0) + W(0) + W(0) + W(0));
    Wire().send(Request().word(7).word(0));
    Reply(W(4) + W(0xFFFFFFFF) + W(0x1234) + kNull);
    Wire().send(Request().word(5).word(0).word(1).word(0).word(0).word(4).word(1).word(0));
    Reply(W(10) + W(4) + W(0) + W(4) + W(1) + W(0) + kNull);
    // A null device name: out of memory, handle 0, and the resource word.
    Wire().send(Request().word(2).string(std::nullopt));
    Reply(W(10) + W(0) + kNull);
    Wire().send(Request().word(10));
    EXPECT_EQ(proc_->wait(), 0);
    EXPECT_TRUE(Record().empty());
}

TEST_F(ProcessTest, FailedOpenReportsItsStatusAndCloseEndsWhatBegan)
{
    Start(backendtest::Fail("PmxProbeEx", PMX_COMM));
    Wire().send(Request().word(2).string(std::string("")));
    Reply(W(9) + W(0) + kNull);
    Wire().send(Request().word(4).word(0));
    Reply(W(0));
    Wire().send(Request().word(3).word(0));
    Reply(W(0));
    Wire().send(Request().word(10));
    EXPECT_EQ(proc_->wait(), 0);
    EXPECT_EQ(Record().back(), "PmxUninit");
    EXPECT_EQ(Record().size(), 3u);
}

TEST_F(ProcessTest, StringLengthLimit)
{
    Start("");
    // 4095 characters and the NUL are accepted ...
    Wire().send(Request().word(0).word(1).string(std::string(4095, 'u')));
    Reply(W(0) + W(0x01000001));
    // ... one byte more is not.
    ExpectViolation(W(0) + W(1) + W(4097) + Bytes(4097, 'u'));
}

// A string value is value-size bytes whenever the array length is above 0;
// clients send either 1 or the byte count as the array length.
TEST_F(ProcessTest, StringSetReadsValueSizeBytesForAnyArrayLength)
{
    struct Row {
        const char* what;
        saneclient::Word size;
        saneclient::Word count;
    };
    const Row rows[] = {
        {"array length 1, the option's whole buffer", 256, 1},
        {"array length equal to the value size", 256, 256},
        {"array length 1, a value shorter than the option", 5, 1},
        {"array length 5 of a five-byte value", 5, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Start("");
        OpenDevice();
        Bytes value(static_cast<std::size_t>(r.size), 0);
        const std::string gray = "Gray";
        std::copy(gray.begin(), gray.end(), value.begin());
        // CONTROL_OPTION set "mode" (2): status 0, info 4 (reload the
        // parameters), type 3, then "Gray" with its NUL as 5 and 5 bytes.
        Wire().send(Request().word(5).word(0).word(2).word(1).word(3).word(r.size).word(r.count).raw(value));
        Reply(W(0) + W(4) + W(3) + W(5) + W(5) + Chars("Gray") + kNull);
        // The next request is read in its place: a get gives "Gray" back.
        Wire().send(Request().word(5).word(0).word(2).word(0).word(3).word(256).word(256).raw(Bytes(256, 0)));
        Reply(W(0) + W(4) + W(3) + W(5) + W(5) + Chars("Gray") + kNull);
        Wire().send(Request().word(10));
        EXPECT_EQ(proc_->wait(), 0);
    }
}

TEST_F(ProcessTest, ViolationsEndTheProcessWithoutReply)
{
    struct Case {
        const char* what;
        bool open_first;
        Bytes request;
        bool close_input;
    };
    const Case cases[] = {
        {"get devices", false, W(1), false},
        {"authorize", false, W(9) + S("res") + S("user") + S("pass"), false},
        {"procedure 11", false, W(11), false},
        {"procedure -1", false, W(0xFFFFFFFF), false},
        {"negative string length", false, W(2) + W(0xFFFFFFFB), false},
        {"string length above 4096", false, W(2) + W(4097), false},
        {"int value of 8 bytes for one word", true, W(5) + W(0) + W(3) + W(1) + W(1) + W(8) + W(1) + W(300), false},
        {"negative value size", true, W(5) + W(0) + W(3) + W(1) + W(1) + W(0xFFFFFFFC) + W(1) + W(300), false},
        {"negative array length", true, W(5) + W(0) + W(3) + W(1) + W(1) + W(4) + W(0xFFFFFFFF), false},
        {"value size above its limit", true, W(5) + W(0) + W(2) + W(1) + W(3) + W(4097) + W(4097), false},
        // Value size 256 with array length 1: the input ends 247 bytes short.
        {"string shorter than its value size", true, W(5) + W(0) + W(2) + W(1) + W(3) + W(256) + W(1) + S("Gray"),
         true},
        {"end of input inside a string", false, W(2) + W(10) + Bytes{'a', 'b', 'c'}, true},
        {"end of input inside a word", false, Bytes{0, 0}, true},
        {"end of input between requests", true, Bytes(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start("");
        if (c.open_first)
            OpenDevice();
        ExpectViolation(c.request, c.close_input);
        // A violation still ends the driver cleanly.
        if (c.open_first) {
            EXPECT_EQ(Record().back(), "PmxUninit");
        }
    }
}

} // namespace

} // namespace process_test
