/*
 * Runs each test in a work directory of its own and puts copies of the test device library there
 * for the library under test to load. Opening a copy gives access to its control block, whose hook
 * appends every device call to one list under the tag of its device. A test places its devices
 * first, then probes, then clears the calls and the log before the step it wants to examine. The
 * log helpers read the log file below the test's root and strip the prefix of each line.
 */
#include "support/PmxFixture.h"

#include <set>

#include <dlfcn.h>
#include <unistd.h>

#include "Dll.h"
#include "Log.h"

// Only the address matters: it is non-null and the same on each call. There is no real object
// behind it, so it must never be dereferenced.
IQorSti* fake_sti()
{
    static char host;
    return reinterpret_cast<IQorSti*>(&host);
}

void PmxTest::SetUp()
{
    m_old_cwd = std::filesystem::current_path();
    m_work = m_root.path() / "work";
    std::filesystem::create_directories(m_work);
    std::filesystem::current_path(m_work);
    LogResetForTest();
    SetLocationForTest("");
    PmxEnableLog(1);
}

void PmxTest::TearDown()
{
    // Shutting down comes first, while the hooks still point to a live test, since it may call the
    // devices. The libraries stay loaded after the test, so a hook left set would write into a
    // test object that is gone.
    PmxUninit();
    for (Hooked& h : m_hooked)
        h.control->hook = nullptr;
    LogResetForTest();
    SetLocationForTest("");
    std::filesystem::current_path(m_old_cwd);
}

// The context is the Hooked entry, which leads back to the test and the tag. The text is copied
// into a string because its pointer is valid only during the call.
void PmxTest::hook(void* context, const TestVsEvent* event)
{
    auto* h = static_cast<Hooked*>(context);
    h->test->m_calls.push_back(
        {h->tag, event->op, event->id, event->value, event->window, event->text != nullptr ? event->text : ""});
}

TestVsControl* PmxTest::open(const std::string& file, const std::string& tag)
{
    // The handle stays open so that the library keeps its state while the
    // library under test loads and closes it.
    void* handle = dlopen(file.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        ADD_FAILURE() << "cannot open " << file << ": " << dlerror();
        return nullptr;
    }
    auto get = reinterpret_cast<PFN_TestVsGetControl>(dlsym(handle, "TestVsGetControl"));
    if (get == nullptr) {
        ADD_FAILURE() << file << " is not the test device library";
        return nullptr;
    }
    TestVsControl* control = get();
    m_hooked.push_back({this, tag, control});
    control->hook = &PmxTest::hook;
    // The library keeps this address, so the entries of m_hooked must stay where they are when
    // further devices are added.
    control->hook_context = &m_hooked.back();
    return control;
}

TestVsControl* PmxTest::place(const std::filesystem::path& path, const std::string& tag)
{
    // Lives as long as the process, so it also catches a name used by an earlier test. Absolute
    // paths are not tracked.
    static std::set<std::string> placed_relative;
    if (path.is_relative() && !placed_relative.insert(path.string()).second)
        ADD_FAILURE() << path << " was placed by an earlier test of this process; the loader would hand "
                      << "out that copy again: run each test in a process of its own (ctest does)";
    std::filesystem::path target = path.is_absolute() ? path : m_work / path;
    std::filesystem::create_directories(target.parent_path());
    // Each device gets its own file, so each is loaded separately and has its own control block.
    std::filesystem::copy_file(PMX_TESTVS, target, std::filesystem::copy_options::overwrite_existing);
    return open(target.string(), tag);
}

TestVsControl* PmxTest::attach(const std::string& file, const std::string& tag) { return open(file, tag); }

int PmxTest::init_and_probe(const char* model, IQorSti* sti)
{
    PmxInit(nullptr);
    tagPROBE_INFORMATION info{};
    // The record carries its own size, which the caller has to fill in before the probe.
    info.dwSize = static_cast<long>(sizeof info);
    info.szProductName = const_cast<char*>(model);
    info.pSti = sti;
    return PmxProbeEx(&info);
}

TestVsControl* PmxTest::probe_feeder()
{
    // The library must be in place before the probe looks for the one belonging to the model.
    TestVsControl* feeder = place("X100VS.so", "feeder");
    EXPECT_EQ(init_and_probe("X-100", fake_sti()), PMX_OK);
    return feeder;
}

TestVsControl* PmxTest::probe_and_hold_page()
{
    TestVsControl* feeder = probe_feeder();
    feeder->pages = 1;
    // The record is a member, so it stays valid while the test goes on with the held page.
    m_page = tagQORPAGEINFO{};
    m_page.image.ulSize = sizeof m_page;
    EXPECT_EQ(PmxStartScanA(nullptr, nullptr, nullptr), PMX_OK);
    EXPECT_EQ(PmxReadPage(&m_page.image), PMX_OK);
    return feeder;
}

std::vector<RecordedCall> PmxTest::calls(int op) const
{
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : m_calls)
        if (op < 0 || c.op == op)
            out.push_back(c);
    return out;
}

std::vector<std::string> PmxTest::log() const
{
    std::vector<std::string> texts;
    for (std::string line : qortest::ReadLines(m_root("/tmp/pmxcore.log"))) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "<time> [<title>]<text>", errors with "[ERROR]" in front.
        std::size_t open = line.find(" [");
        std::size_t close = open == std::string::npos ? open : line.find(']', open);
        texts.push_back(close == std::string::npos ? line : line.substr(close + 1));
    }
    return texts;
}

// The whole text has to match, so "rotation:0" is not found in a longer line that merely contains
// it.
bool PmxTest::logged(const std::string& text) const
{
    for (const std::string& line : log())
        if (line == text)
            return true;
    return false;
}

void PmxTest::clear_log()
{
    // With the error code a log file that does not exist is no failure.
    std::error_code ec;
    std::filesystem::remove(m_root("/tmp/pmxcore.log"), ec);
}

long PmxTest::get_long(unsigned int id)
{
    // An unlikely start value, so a get that succeeds without writing does not pass for 0.
    long value = -12345;
    EXPECT_EQ(PmxParGetA(id, &value), PMX_OK) << "parameter " << id;
    return value;
}

std::string PmxTest::get_text(unsigned int id)
{
    char buf[kPmxTextSize] = {};
    EXPECT_EQ(PmxParGetA(id, buf), PMX_OK) << "parameter " << id;
    return buf;
}
