// The filter-record log, in a program of its own: the log exists only when
// /tmp/LLiPm.log is there while the library loads, so every test starts a
// worker (this program again, with --dump-worker) under its private root
// with the file already in place, or missing, and reads what it wrote.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FixedPath.h"
#include "QorIp/core/QorLogger.h"
#include "llipm/filters/DetectPatchCode.h"
#include "llipm/model/WispenLogger.h"
#include "support/TempRoot.h"
#include "vs/Tamor_LLiPm/ModelEntries.h"

// POSIX leaves this declaration to the program. Spawn passes it on so that the worker sees the
// same private root.
extern char** environ;

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

namespace {

// ------------------------------------------------------------ the worker

// Where /tmp/<name> is under the worker's root.
std::filesystem::path fixedTmp(const char* name)
{
    // Scratch space for fixed_path. The returned path object owns its characters, so nothing
    // refers to buf after the return.
    char buf[kFixedPathMax];
    const std::string path = std::string("/tmp/") + name;
    return fixed_path(path.c_str(), buf, sizeof buf);
}

// Builds a zeroed record whose settings claim to be settingsSize bytes long. The structure itself
// is always complete; only the stated size tells the log which fields it may print.
tagFILTERSIMPLEXINFO SimplexRecord(uint32_t settingsSize)
{
    tagFILTERSIMPLEXINFO r{};
    r.ulSize = sizeof r;
    // Both images get the same description: 8 x 4, 8 bits, one sample.
    for (tagIMAGEINFO* i : {&r.input_image, &r.output_image}) {
        i->ulSize = sizeof(tagIMAGEINFO);
        i->lWidth = 8;
        i->lHeight = 4;
        i->lBps = 8;
        i->lSpp = 1;
        i->lXResolution = i->lYResolution = 300;
    }
    r.normal_filter_info.ulSize = settingsSize;
    r.special_filter_info.ulSize = sizeof(tagSPECIALFILTERINFO);
    return r;
}

// record must point to a tagFILTERSIMPLEXINFO, since the cast is unchecked. The function adds the
// mode record, which all simplex scenarios share, and runs one page.
int RunPage(void* record)
{
    // Static because the caller's record still points to it after this function has returned.
    static tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    auto* simplex = static_cast<tagFILTERSIMPLEXINFO*>(record);
    simplex->special_filter_info.pProcessModeInfo = &collected;
    CImg in, out;
    if (!in.createImg(8, 4, 8, 1, IMG_ORDER_PIXEL, 300, 300))
        return 1;
    // The filter's answer is not looked at: these scenarios are judged by the log alone.
    FilterSimplex(out, in, simplex);
    return 0;
}

// The result becomes the exit code of the process: 0 done, 1 no image, 2 unknown scenario, 10 to
// 12 the step of the variant scenario that went wrong.
int Worker(const std::string& scenario)
{
    tagPATCHCODEINFO patch{sizeof(tagPATCHCODEINFO), 90, 18, 0};
    // Both scenarios run the same page; they differ only in when the log file appears. For
    // "absent" it is made here, after the library has loaded.
    if (scenario == "old" || scenario == "absent") {
        if (scenario == "absent")
            qortest::Touch(fixedTmp("LLiPm.log"));
        // The record states 24 bytes, so only the size, 3 and 20 are expected in the log and no
        // Mode line.
        tagDETECTCOLORORGRAYINFO detect{24, 3, 20, 0, 0, 0, 0, 0, 0};
        tagFILTERSIMPLEXINFO r = SimplexRecord(kNormalFilterInfoV1);
        r.normal_filter_info.pDetectColorOrGrayInfo = &detect;
        r.special_filter_info.pPatchCodeInfo = &patch;
        return RunPage(&r);
    }
    if (scenario == "full") {
        // With the full size stated the later fields count too: 2 is logged as Mode, 3300 as
        // lLength, 11 and 22 as the top and bottom margins.
        tagDETECTCOLORORGRAYINFO detect{kDetectColorOrGrayInfoSize, 3, 20, 2, 3300, 11, 22, 4, 40};
        tagFILTERSIMPLEXINFO r = SimplexRecord(kNormalFilterInfoV5);
        r.normal_filter_info.pDetectColorOrGrayInfo = &detect;
        return RunPage(&r);
    }
    if (scenario == "duplex") {
        tagFILTERSIMPLEXINFO s = SimplexRecord(kNormalFilterInfoV5);
        tagFILTERDUPLEXINFO r{};
        r.ulSize = sizeof r;
        r.input_image = s.input_image;
        r.output_image = s.output_image;
        r.normal_filter_info_front = r.normal_filter_info_back = s.normal_filter_info;
        r.special_filter_info_front = r.special_filter_info_back = s.special_filter_info;
        // Set on purpose to a value other than zero: the test expects no Folio line even so.
        r.bFolio = 1;
        // All four images stay empty, as only the logged record matters here.
        CImg front, back, fo, bo;
        FilterDuplex(fo, bo, front, back, &r);
        return 0;
    }
    if (scenario == "qor") {
        CImg img;
        if (!img.createImg(4, 2, 8, 1, IMG_ORDER_PIXEL, 300, 300))
            return 1;
        // The prefix is already resolved to the private root; writeQor adds the number and ".qor",
        // giving x002.qor.
        const std::string prefix = fixedTmp("x").string();
        WispenLogger::writeQor(img, prefix.c_str());
        WispenLogger::writeQor(img, std::string(3000, 'y').c_str());
        return 0;
    }
    if (scenario == "variant") {
        // Value 2 chooses the second variant; it stays for the process.
        tagADJUSTINFO info{};
        info.ulSize = sizeof info;
        info.lXResolution = 300;
        // The order matters: 0 must answer 0 while nothing is chosen, 2 switches to 1, and the
        // second 0 must still answer 1.
        if (AdjustLightFirst(&info, 0) != 0)
            return 10;
        if (AdjustLightFirst(&info, 2) != 1)
            return 11;
        if (AdjustLightFirst(&info, 0) != 1)
            return 12;
        return 0;
    }
    return 2;
}

// ------------------------------------------------------------ the tests

// Runs the worker for scenario under root (inherited through the
// environment); its exit code.
int Spawn(const std::string& scenario)
{
    // The link names the running binary, so the worker is this same program whatever argv[0] said.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // argv takes non-const pointers and must end with a null one; the strings stay alive until the
    // spawn call is done.
    std::vector<char*> argv = {self.data(), const_cast<char*>("--dump-worker"), const_cast<char*>(scenario.c_str()),
                               nullptr};
    pid_t pid;
    // posix_spawn returns an error number, so anything but 0 is a failure and pid is then not
    // usable.
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A worker ended by a signal has no exit code; -1 keeps a crash apart from the codes of
    // Worker.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Formats one expected log line. The number is right-aligned in ten columns, so 24 is preceded by
// eight spaces; a size_t argument is narrowed to unsigned.
std::string Line(const char* format, unsigned value)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Every test gets a root of its own, so log lines and dump files from one test are not seen by
// another.
class FilterLog : public testing::Test {
protected:
    std::vector<std::string> Run(const std::string& scenario, bool logAtLoad = true)
    {
        // The file has to be there before the worker starts, because the library looks for it
        // while loading.
        if (logAtLoad)
            qortest::Touch(root("/tmp/LLiPm.log"));
        EXPECT_EQ(0, Spawn(scenario));
        if (!std::filesystem::exists(root("/tmp/LLiPm.log")))
            return {};
        return qortest::ReadLines(root("/tmp/LLiPm.log"));
    }
    // Compares whole lines, so a changed space or tab counts as missing.
    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    }
    static int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
    {
        int n = 0;
        // The comparison yields 0 or 1, which is added to the count.
        for (const std::string& l : lines)
            n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    qortest::TempRoot root;
};

TEST_F(FilterLog, OldSettingsAndShortColourOrGrayRecord)
{
    const auto lines = Run("old");
    EXPECT_TRUE(Has(lines, "<FILTERSIMPLEXINFO>"));
    EXPECT_TRUE(Has(lines, Line("\t.ulSize                   %10u", sizeof(tagFILTERSIMPLEXINFO))));
    EXPECT_TRUE(Has(lines, Line("\t.ulSize                   %10u", kNormalFilterInfoV1)));
    EXPECT_TRUE(Has(lines, Line("\t    .ulSize                   %10u", 24)));
    EXPECT_TRUE(Has(lines, Line("\t    .lSensitivityOfAutoColor  %10u", 3)));
    EXPECT_TRUE(Has(lines, Line("\t    .ulIntensityOfAutoColor   %10u", 20)));
    EXPECT_EQ(0, CountPrefix(lines, "\t    .Mode"));
    // These fields lie beyond the first settings size, so no line for them may appear, not even
    // one with a zero.
    for (const char* later : {"\t.bDetectResolution", "\t.bColorSaturation", "\t.pEPubFilterInfo",
                              "\t.pSkewCorrectionInfo", "\t.pBinIPFilterInfo"})
        EXPECT_EQ(0, CountPrefix(lines, later)) << later;
    // The patch-code lines keep their own indentation and "%10d".
    EXPECT_EQ(1, CountPrefix(lines, "   .pPatchCodeInfo           "));
    EXPECT_TRUE(Has(lines, Line("\t    .ulSize                   %10d", sizeof(tagPATCHCODEINFO))));
    EXPECT_TRUE(Has(lines, Line("       .uiAngle                  %10d", 90)));
    EXPECT_TRUE(Has(lines, Line("       .uiFilter                 %10d", 18)));
    EXPECT_TRUE(Has(lines, Line("       .uiDetected               %10d", 0)));
    EXPECT_TRUE(Has(lines, "</FILTERSIMPLEXINFO>"));
    EXPECT_TRUE(Has(lines, Line("    .lWidth        %10u", 8)));
}

TEST_F(FilterLog, FullSettingsAndColourOrGrayRecord)
{
    const auto lines = Run("full");
    EXPECT_TRUE(Has(lines, Line("\t    .Mode                 %10u", 2)));
    EXPECT_TRUE(Has(lines, Line("\t    .lLength              %10u", 3300)));
    EXPECT_TRUE(Has(lines, Line("\t    .lTopMargin           %10u", 11)));
    EXPECT_TRUE(Has(lines, Line("\t    .lBottomMargin        %10u", 22)));
    // From here on the values are zero because SimplexRecord left them so, but the lines must be
    // present. Their differing gaps are part of the format.
    EXPECT_TRUE(Has(lines, Line("\t.bDetectResolution    %10u", 0)));
    EXPECT_TRUE(Has(lines, Line("\t.bColorSaturation     %10u", 0)));
    EXPECT_TRUE(Has(lines, Line("\t.pEPubFilterInfo      %10u", 0)));
    EXPECT_TRUE(Has(lines, Line("\t.pSkewCorrectionInfo  %10u", 0)));
    EXPECT_TRUE(Has(lines, Line("\t.pBinIPFilterInfo  %10u", 0)));
    EXPECT_TRUE(Has(lines, Line("\t.pBlankPageInfo\t\t      %10u", 0)));
}

TEST_F(FilterLog, TwoSidedRecordHasTwoBlocksOfEachAndNoFolioLine)
{
    const auto lines = Run("duplex");
    EXPECT_EQ(1, CountPrefix(lines, "<FILTERDUPLEXINFO>"));
    EXPECT_TRUE(Has(lines, Line("\t.ulSize                   %10u", sizeof(tagFILTERDUPLEXINFO))));
    // Front and back each get a settings block and a special block, though the size line is that
    // of the whole record.
    EXPECT_EQ(2, CountPrefix(lines, "<NORMALFILTERINFO>"));
    EXPECT_EQ(2, CountPrefix(lines, "<SPECIALFILTER>"));
    for (const std::string& l : lines)
        EXPECT_EQ(std::string::npos, l.find("Folio")) << l;
}

TEST_F(FilterLog, NothingWrittenWhenTheFileCameAfterLoad)
{
    const auto lines = Run("absent", false);
    // The worker did create the file, so this checks that it stayed empty, not that it is missing.
    EXPECT_TRUE(lines.empty());
}

TEST_F(FilterLog, RawDumpTakesTheFirstFreeNumber)
{
    // With 000 and 001 taken, the dump must skip both and use 002; 003 would mean a second dump.
    for (const char* taken : {"/tmp/x000.qor", "/tmp/x001.qor"})
        qortest::Touch(root(taken));
    Run("qor");
    EXPECT_TRUE(std::filesystem::exists(root("/tmp/x002.qor")));
    EXPECT_FALSE(std::filesystem::exists(root("/tmp/x003.qor")));
    EXPECT_GT(std::filesystem::file_size(root("/tmp/x002.qor")), 0u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root("/tmp")))
        files += entry.path().extension() == ".qor";
    // The two files made above and the one dump.
    EXPECT_EQ(3, files); // the over-long prefix wrote nothing
}

// The process-wide pipeline's variant word follows the light adjustment,
// in a process of its own: nothing sets it back.
TEST_F(FilterLog, LightAdjustmentChoosesTheVariantOfTheProcess)
{
    const auto lines = Run("variant");
    // One block per call of the scenario. The values returned by the calls are checked through the
    // exit code in Run.
    EXPECT_EQ(3, CountPrefix(lines, "<ADJUSTINFO>"));
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before GoogleTest starts, so the worker runs its scenario and no tests, and its
    // result becomes the exit code that Spawn reads.
    if (argc == 3 && std::strcmp(argv[1], "--dump-worker") == 0)
        return Worker(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
