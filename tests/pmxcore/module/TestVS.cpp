// The test device library: a virtual scanner that answers from its control
// block, reports every call, and hands out pages of scripted size.
#include <cstdio>
#include <cstring>
#include <vector>

#include "IVS.h"
#include "module/TestVsControl.h"

#define TESTVS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The braces zero every field not set here, so a fresh block has no hook, create_result 0 lets
// CreateVS make a scanner, and pages 0 makes image() answer VS2_NOPAGE until a test scripts a
// page. The page fields go by position: 100 pixels of 3 samples at 8 bits fill the sync of 300
// bytes, and 50 rows make 15000 bytes.
TestVsControl make_default()
{
    TestVsControl c{};
    c.answers[VS_MAX_WIDTH_600DPI] = 5100;
    c.answers[VS_MAX_LENGTH_600DPI] = 8400;
    c.end_result = VS2_NOPAGE;
    c.page = {100, 50, 300, 8, 3, 300, 0, 75};
    return c;
}

TestVsControl g_control = make_default();

// The event lives on this stack frame, so a hook has to copy what it wants to keep before it
// returns.
void report(int op, long id = 0, long value = 0, long window = 0, const char* text = nullptr)
{
    if (g_control.hook == nullptr)
        return;
    TestVsEvent event{op, id, value, window, text};
    g_control.hook(g_control.hook_context, &event);
}

class CTestPage final : public IVSImage {
public:
    // The page script is copied, so a test can change g_control.page without altering pages
    // already handed out. A zero or negative sync or height still gives a buffer of one byte, so
    // image() has an address to return.
    explicit CTestPage(const TestVsPage& page)
        : m_page(page),
          m_data(static_cast<std::size_t>(page.sync > 0 && page.height > 0 ? page.sync * page.height : 1), 0x5A)
    {
        ++g_control.live_pages;
    }

    unsigned char* image() override { return m_data.data(); }
    long width() override { return m_page.width; }
    long height() override { return m_page.height; }
    long sync() override { return m_page.sync; }
    long size() override { return static_cast<long>(m_data.size()); }
    long bps() override { return m_page.bps; }
    long spp() override { return m_page.spp; }
    long xdpi() override { return m_page.dpi; }
    long ydpi() override { return m_page.dpi; }
    long cmp() override { return m_page.cmp; }
    long quality() override { return m_page.quality; }
    long set(long, long) override { return 0; }
    long get(long) override { return 0; }
    // The count drops before the report, so a hook already sees the lowered live_pages. The object
    // deletes itself, so it must come from new, as in image(), and nothing may use it afterwards.
    long Release() override
    {
        --g_control.live_pages;
        report(TVS_PAGE_RELEASE);
        delete this;
        return 0;
    }

private:
    TestVsPage m_page;
    std::vector<unsigned char> m_data;
};

// For these ids the long passed to set() is really a char pointer. set() hands it to the hook as
// text as well as value.
bool is_text(long id) { return id == VS_IMPRINTSTRING || id == VS_IMPCRVS1 || id == VS_IMPCUPAS1; }

class CTestScanner final : public IVS {
public:
    CTestScanner() { ++g_control.live_scanners; }

    long scan() override
    {
        report(TVS_SCAN);
        return g_control.scan_result;
    }
    long prescan() override
    {
        report(TVS_PRESCAN);
        return g_control.prescan_result;
    }
    long image(IVSImage** out) override
    {
        report(TVS_IMAGE);
        // This case comes before the page count: it answers success, leaves *out as the caller set
        // it and uses up no scripted page.
        if (g_control.page_without_object != 0)
            return 0;
        if (g_control.pages <= 0)
            return g_control.end_result;
        // The count drops with each page handed out, so pages = 2 gives two pages and the third
        // call answers end_result.
        --g_control.pages;
        *out = new CTestPage(g_control.page);
        return 0;
    }
    long scanning() override
    {
        report(TVS_SCANNING);
        return g_control.scanning;
    }
    long abort() override
    {
        report(TVS_ABORT);
        return 0;
    }
    long stop() override
    {
        report(TVS_STOP);
        return 0;
    }
    long set(long id, long value) override
    {
        // A text must be copied during the call; the hook does so.
        report(TVS_SET, id, value, 0, is_text(id) ? reinterpret_cast<const char*>(value) : nullptr);
        return 0;
    }
    long get(long id) override
    {
        report(TVS_GET, id);
        // Ids outside 0 to 127 answer 0 instead of reading past the array.
        return (id >= 0 && id < kTestVsAnswers) ? g_control.answers[id] : 0;
    }
    long setmulti(long id, long value, long window) override
    {
        report(TVS_SETMULTI, id, value, window);
        return 0;
    }
    long getmulti(long id, long window) override
    {
        report(TVS_GETMULTI, id, 0, window);
        return 0;
    }
    long Release() override
    {
        --g_control.live_scanners;
        report(TVS_RELEASE);
        delete this;
        return 0;
    }
};

} // namespace

TESTVS_EXPORT long CreateVS(IVS** out, tagPROBE_INFORMATION* info)
{
    ++g_control.create_calls;
    // The probe data is recorded before the result is decided, so a refused creation leaves its
    // record too. A null name and an empty one are both stored as "", and create_name_null tells
    // them apart. Names are cut to 127 characters.
    if (info != nullptr) {
        g_control.create_name_null = info->szProductName == nullptr;
        std::snprintf(g_control.create_name, sizeof g_control.create_name, "%s",
                      info->szProductName != nullptr ? info->szProductName : "");
        g_control.create_sti = info->pSti;
        g_control.create_size = info->dwSize;
        g_control.create_simulation = info->SimulationMode;
        g_control.create_reserved = info->reserved;
    }
    report(TVS_CREATE, 0, g_control.create_result);
    // A scripted refusal returns before *out is written and before a scanner is counted in
    // live_scanners.
    if (g_control.create_result != 0)
        return g_control.create_result;
    *out = new CTestScanner();
    return 0;
}

TESTVS_EXPORT void SetLocation(const char* dir)
{
    ++g_control.setlocation_calls;
    std::snprintf(g_control.location, sizeof g_control.location, "%s", dir != nullptr ? dir : "");
}

TESTVS_EXPORT int LogMode(int on)
{
    ++g_control.logmode_calls;
    g_control.logmode_value = on;
    return 0;
}

TESTVS_EXPORT TestVsControl* TestVsGetControl() { return &g_control; }
