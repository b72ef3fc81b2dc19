// The control block of the test device library: what its virtual scanners
// answer (set by a test before or between calls) and what they received.
// Each loaded copy of the library has its own block.
#pragma once

#include "IVS.h"

// Kinds of calls the test device library reports.
enum TestVsOp {
    TVS_CREATE,
    TVS_SCAN,
    TVS_PRESCAN,
    TVS_IMAGE,
    TVS_SCANNING,
    TVS_ABORT,
    TVS_STOP,
    TVS_SET,
    TVS_GET,
    TVS_SETMULTI,
    TVS_GETMULTI,
    TVS_RELEASE,      // the scanner object was released
    TVS_PAGE_RELEASE, // a page object was released
};

struct TestVsEvent {
    int op;
    long id;
    long value;
    long window;
    const char* text; // the text of a string-valued set, valid during the call
};

typedef void (*TestVsHook)(void* context, const TestVsEvent* event);

constexpr long kTestVsAnswers = 128;

struct TestVsPage {
    long width;
    long height;
    long sync;
    long bps;
    long spp;
    long dpi;
    long cmp;
    long quality;
};

struct TestVsControl {
    // Script.
    long create_result;           // CreateVS's answer; 0 makes a scanner
    long answers[kTestVsAnswers]; // get(id); texts as char* in the long
    long scanning;                // scanning()'s answer
    long scan_result;
    long prescan_result;
    long pages;               // pages image() still hands out
    long end_result;          // image() once the pages have run out
    long page_without_object; // image() answers 0 but gives no page
    TestVsPage page;

    // Records.
    long create_calls;
    char create_name[128];
    long create_name_null;
    void* create_sti;
    long create_size;
    long create_simulation;
    long create_reserved;
    long live_scanners;
    long live_pages;
    long setlocation_calls;
    char location[512];
    long logmode_calls;
    long logmode_value;

    // Every call is reported here while a hook is set.
    TestVsHook hook;
    void* hook_context;
};

typedef TestVsControl* (*PFN_TestVsGetControl)();
