// A stand-in for the driver API library, for the backend's tests.  It
// exports the Pmx entries the backend binds, keeps a small parameter model
// (resolution with its choices, named page sizes converted between
// resolutions, every other id as a plain number), serves scripted pages and
// records the calls it receives.
//
// Script (one directive a line, '#' starts a comment):
//   resolutions <dpi>...            choices of PMXP_XRESOLUTION
//   pagesizes <name>...             choices of PMXP_PAGESIZE
//   maximum <width> <length>        the whole scan area in dots at 600 dpi
//   set <id> <value>                a number parameter's value
//   fail <entry> <code> [<call>]    the entry answers code (at its call-th call only)
//   page <width> <height> <spp> <bps> [<fill>]
//                                   one page for PmxReadPage; without fill its
//                                   bytes follow TestPmxPageByte()
//   end <code>                      PmxReadPage answers code once (end of a batch);
//                                   further reads answer PMX_NOPAGE until the
//                                   next PmxStartScanA
//   pagefault <code>                PmxReadPage answers code once for a page
//                                   that failed; the batch goes on
// After the queued pages PmxReadPage answers PMX_NOPAGE.
//
// In a test process the script is given with TestPmx_Reset; a backend
// started as a child reads it from the file named by $VELTIS_TESTPMX_SCRIPT
// and appends its call record to the file named by $VELTIS_TESTPMX_RECORD.
// A testpmx.script beside the library itself takes precedence, and its
// record then goes to testpmx.record beside it: the parent and the child
// backend of a flatbed unit, which share one environment, each load a
// library of their own model's folder.
//
// With $VELTIS_TESTPMX_USE_STI set, PmxProbeEx sends a few commands through
// the host device interface it is given and records the results: the
// command-set version, TEST UNIT READY (with REQUEST SENSE after a failure)
// and INQUIRY with the product it names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Export.h"
#include "IQorSti.h"
#include "PmxDefs.h"
#include "QorRecords.h"
#include "TestPmxPage.h"

namespace {

struct PageSize {
    const char* name;
    long width; // dots at 600 dpi
    long length;
};
const PageSize kSizes[] = {{"A3", 7015, 9921}, {"A4", 4960, 7014},    {"A5", 3496, 4960},
                           {"B5", 4299, 6070}, {"LEGAL", 5100, 8400}, {"LETTER", 5100, 6600}};

struct Step {
    bool is_page = true;
    long width = 0, height = 0, spp = 1, bps = 8;
    int fill = -1;
    int code = PMX_OK;
    bool ends_batch = true; // a step that is no page
};

struct State {
    std::map<unsigned int, long> values;
    std::vector<long> resolutions{100, 150, 200, 240, 300, 400, 600};
    std::vector<std::string> pagesizes{"A4", "A5", "LETTER", "Maximum"};
    long max_width = 5100, max_length = 8400;
    std::string pagesize = "A4";
    // Scan area pairs: value and the resolution it was given at.
    long area[4] = {0, 0, 4960, 7014};
    long area_res[4] = {1, 1, 600, 600};
    struct Fail {
        int code;
        int call; // 0: every call
    };
    std::multimap<std::string, Fail> fails;
    std::map<std::string, int> calls;
    std::deque<Step> steps;
    bool batch_over = false; // an end was read; no page until the next start
    unsigned char* held = nullptr;
    long held_count = 0;
    long pages_served = 0;
    std::string record;
    bool env_read = false;
    std::string record_file; // beside the library, or empty
};

State& st()
{
    static State s;
    return s;
}
std::mutex g_mutex;

void note(const std::string& line)
{
    State& s = st();
    s.record += line;
    s.record += '\n';
    if (!s.record_file.empty()) {
        std::ofstream out(s.record_file, std::ios::app);
        out << line << '\n';
    } else if (const char* file = std::getenv("VELTIS_TESTPMX_RECORD")) {
        std::ofstream out(file, std::ios::app);
        out << line << '\n';
    }
}

// The scripted answer of this call of entry, or PMX_OK.
int scripted(const char* entry)
{
    State& s = st();
    int call = ++s.calls[entry];
    auto range = s.fails.equal_range(entry);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.call == 0 || it->second.call == call)
            return it->second.code;
    return PMX_OK;
}

long xres() { return st().values[PMXP_XRESOLUTION]; }

void derive_area_from_page()
{
    State& s = st();
    long w = s.max_width, l = s.max_length;
    for (const PageSize& p : kSizes)
        if (s.pagesize == p.name) {
            w = p.width;
            l = p.length;
        }
    long v[4] = {0, 0, w, l};
    long r[4] = {1, 1, 600, 600};
    std::memcpy(s.area, v, sizeof v);
    std::memcpy(s.area_res, r, sizeof r);
}

void apply_script(const std::string& text)
{
    State& s = st();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string what;
        if (!(words >> what))
            continue;
        if (what == "resolutions") {
            s.resolutions.clear();
            long v;
            while (words >> v)
                s.resolutions.push_back(v);
        } else if (what == "pagesizes") {
            s.pagesizes.clear();
            std::string name;
            while (words >> name)
                s.pagesizes.push_back(name);
        } else if (what == "maximum") {
            words >> s.max_width >> s.max_length;
        } else if (what == "set") {
            unsigned int id;
            long v;
            words >> id >> v;
            s.values[id] = v;
        } else if (what == "fail") {
            std::string entry;
            State::Fail f{PMX_OK, 0};
            words >> entry >> f.code;
            words >> f.call;
            s.fails.emplace(entry, f);
        } else if (what == "page") {
            Step p;
            words >> p.width >> p.height >> p.spp >> p.bps;
            if (!(words >> p.fill))
                p.fill = -1;
            s.steps.push_back(p);
        } else if (what == "end" || what == "pagefault") {
            Step e;
            e.is_page = false;
            e.ends_batch = what == "end";
            words >> e.code;
            s.steps.push_back(e);
        }
    }
}

void reset_state()
{
    State& s = st();
    delete[] s.held;
    s.held = nullptr;
    s = State();
    s.values[PMXP_XRESOLUTION] = 300;
    s.values[PMXP_SAMPLESPERPIXEL] = 1;
    s.values[PMXP_BITSPERSAMPLE] = 1;
    s.values[PMXP_WINDOWCOUNT_FRONT] = 1;
}

// The folder this library was loaded from, with its slash.
std::string own_folder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&note), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void read_env_script()
{
    State& s = st();
    if (s.env_read)
        return;
    s.env_read = true;
    std::string folder = own_folder();
    std::ifstream beside(folder + "testpmx.script");
    if (!folder.empty() && beside) {
        s.record_file = folder + "testpmx.record";
        std::stringstream text;
        text << beside.rdbuf();
        apply_script(text.str());
    } else if (const char* file = std::getenv("VELTIS_TESTPMX_SCRIPT")) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        apply_script(text.str());
    }
}

void release_held()
{
    State& s = st();
    if (s.held != nullptr) {
        delete[] s.held;
        s.held = nullptr;
        --s.held_count;
    }
}

void copy_text(void* out, const std::string& text)
{
    std::snprintf(static_cast<char*>(out), kPmxTextSize, "%s", text.c_str());
}

} // namespace

// Control entries of the test.
QOR_EXPORT void TestPmx_Reset(const char* script)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    reset_state();
    st().env_read = true;
    apply_script(script != nullptr ? script : "");
}

QOR_EXPORT const char* TestPmx_Record()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return st().record.c_str();
}

QOR_EXPORT long TestPmx_Value(unsigned int id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return st().values[id];
}

QOR_EXPORT long TestPmx_HeldPages()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return st().held_count;
}

// The Pmx entries.
QOR_EXPORT int PmxInit(tagINIT_INFORMATION*)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!st().env_read) {
        reset_state();
        read_env_script();
    }
    note("PmxInit");
    return scripted("PmxInit");
}

QOR_EXPORT int PmxUninit()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    note("PmxUninit");
    return scripted("PmxUninit");
}

namespace {

std::string hex_sense(const unsigned char* s)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X/%02X/%02X", s[2] & 0x0F, s[12], s[13]);
    return text;
}

// A few commands through the host's device interface.
void exercise_sti(IQorSti* sti)
{
    std::ostringstream line;
    long version = -1;
    long r = sti->ExecRead(nullptr, &version, 0);
    line << "sti version=" << version << (r == 0 ? "" : " (failed)");
    unsigned char tur[6] = {0x00, 0, 0, 0, 0, 0};
    r = sti->ExecNone(tur, sizeof tur);
    line << " tur=" << (r == 0 ? "good" : "failed");
    if (r != 0) {
        unsigned char rs[6] = {0x03, 0, 0, 0, 18, 0};
        unsigned char sense[18] = {};
        long rr = sti->ExecRead(rs, sense, sizeof sense);
        line << " sense=" << (rr == 0 ? hex_sense(sense) : "unread");
    }
    unsigned char inquiry[6] = {0x12, 0, 0, 0, 96, 0};
    unsigned char data[96] = {};
    r = sti->ExecRead(inquiry, data, sizeof data);
    std::string product(reinterpret_cast<const char*>(data + 16), 16);
    product.erase(product.find_last_not_of(' ') + 1);
    line << " inquiry=" << (r == 0 ? "good" : "failed") << " product=" << product;
    note(line.str());
}

} // namespace

QOR_EXPORT int PmxProbeEx(tagPROBE_INFORMATION* info)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (info != nullptr && info->pSti != nullptr && std::getenv("VELTIS_TESTPMX_USE_STI") != nullptr)
        exercise_sti(info->pSti);
    std::ostringstream line;
    line << "PmxProbeEx";
    if (info != nullptr)
        line << " size=" << info->dwSize << " model=" << (info->szProductName ? info->szProductName : "(null)")
             << " sti=" << (info->pSti != nullptr ? "yes" : "no") << " sim=" << info->SimulationMode
             << " reserved=" << info->reserved;
    note(line.str());
    return scripted("PmxProbeEx");
}

QOR_EXPORT int PmxTerminate()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    note("PmxTerminate");
    return scripted("PmxTerminate");
}

QOR_EXPORT int PmxParGetA(unsigned int id, void* out)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int r = scripted("PmxParGetA");
    if (r != PMX_OK || out == nullptr)
        return r != PMX_OK ? r : PMX_BADPARM;
    State& s = st();
    long* value = static_cast<long*>(out);
    switch (id) {
    case PMXP_PAGESIZE: copy_text(out, s.pagesize); break;
    case PMXP_YRESOLUTION: *value = xres(); break;
    case PMXP_XOFFSET:
    case PMXP_YOFFSET:
    case PMXP_IMAGEWIDTH:
    case PMXP_IMAGELENGTH: {
        int k = id == PMXP_XOFFSET ? 0 : id == PMXP_YOFFSET ? 1 : id == PMXP_IMAGEWIDTH ? 2 : 3;
        *value = s.area_res[k] != 0 ? s.area[k] * xres() / s.area_res[k] : 0;
        break;
    }
    case PMXP_MAXWIDTH: *value = s.max_width * xres() / 600; break;
    case PMXP_MAXLENGTH: *value = s.max_length * xres() / 600; break;
    default: *value = s.values[id]; break;
    }
    return PMX_OK;
}

QOR_EXPORT int PmxParSetA(unsigned int id, long value)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    State& s = st();
    std::ostringstream line;
    if (id == PMXP_PAGESIZE) {
        const char* text = reinterpret_cast<const char*>(value);
        line << "PmxParSetA " << id << " " << (text ? text : "(null)");
        note(line.str());
        if (text != nullptr) {
            s.pagesize = text;
            derive_area_from_page();
        }
        return scripted("PmxParSetA");
    }
    line << "PmxParSetA " << id << " " << value;
    note(line.str());
    int k = id == PMXP_XOFFSET       ? 0
            : id == PMXP_YOFFSET     ? 1
            : id == PMXP_IMAGEWIDTH  ? 2
            : id == PMXP_IMAGELENGTH ? 3
                                     : -1;
    if (k >= 0) {
        s.area[k] = value;
        s.area_res[k] = xres();
    } else {
        s.values[id == PMXP_YRESOLUTION ? PMXP_XRESOLUTION : id] = value;
    }
    return scripted("PmxParSetA");
}

QOR_EXPORT int PmxParGetChoiceCount(unsigned int id, unsigned long* count)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int r = scripted("PmxParGetChoiceCount");
    if (r != PMX_OK)
        return r;
    State& s = st();
    *count = id == PMXP_XRESOLUTION ? s.resolutions.size() : id == PMXP_PAGESIZE ? s.pagesizes.size() : 2;
    return PMX_OK;
}

#ifndef TESTPMX_WITHOUT_CHOICE
QOR_EXPORT int PmxParGetChoiceA(unsigned int id, long index, void* out)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int r = scripted("PmxParGetChoiceA");
    if (r != PMX_OK)
        return r;
    State& s = st();
    if (id == PMXP_XRESOLUTION) {
        if (index < 0 || static_cast<std::size_t>(index) >= s.resolutions.size())
            return PMX_BADPARM;
        *static_cast<long*>(out) = s.resolutions[index];
    } else if (id == PMXP_PAGESIZE) {
        if (index < 0 || static_cast<std::size_t>(index) >= s.pagesizes.size())
            return PMX_BADPARM;
        copy_text(out, s.pagesizes[index]);
    } else {
        *static_cast<long*>(out) = index;
    }
    return PMX_OK;
}
#endif

QOR_EXPORT int PmxStartScanA(const char*, void*, void*)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    note("PmxStartScanA");
    const int r = scripted("PmxStartScanA");
    if (r == PMX_OK)
        st().batch_over = false;
    return r;
}

QOR_EXPORT int PmxReadPage(tagQORIMAGEINFO* record)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    State& s = st();
    note("PmxReadPage");
    release_held();
    int r = scripted("PmxReadPage");
    if (r != PMX_OK)
        return r;
    if (s.steps.empty() || s.batch_over)
        return PMX_NOPAGE;
    Step step = s.steps.front();
    s.steps.pop_front();
    if (!step.is_page) {
        s.batch_over = step.ends_batch;
        return step.code;
    }
    long sync = TestPmxSync(step.width, step.spp, step.bps);
    unsigned long size = static_cast<unsigned long>(sync * step.height);
    s.held = new unsigned char[size > 0 ? size : 1];
    ++s.held_count;
    for (unsigned long i = 0; i < size; ++i)
        s.held[i] = step.fill >= 0 ? static_cast<unsigned char>(step.fill) : TestPmxPageByte(s.pages_served, i);
    ++s.pages_served;
    record->lpImage = s.held;
    record->lXpos = 0;
    record->lYpos = 0;
    record->lWidth = step.width;
    record->lHeight = step.height;
    record->lSync = sync;
    record->tImageSize = size;
    record->lBps = step.bps;
    record->lSpp = step.spp;
    record->ulRGBOrder = 0;
    record->lXResolution = xres();
    record->lYResolution = xres();
    return PMX_OK;
}

QOR_EXPORT int PmxReleaseImage(tagQORIMAGEINFO*)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    note("PmxReleaseImage");
    release_held();
    return PMX_OK;
}

QOR_EXPORT int PmxFlashScannedImage()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    note("PmxFlashScannedImage");
    return PMX_OK;
}

QOR_EXPORT int PmxStopScan()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    note("PmxStopScan");
    return PMX_OK;
}

QOR_EXPORT int PmxAbortScan()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    note("PmxAbortScan");
    return PMX_OK;
}
