/*
 * Hands out pages from a countdown that scan() and prescan() set to ten, so image() answers
 * VS2_NOPAGE before the first of them and after the tenth page. Each image takes ownership of its
 * page and frees it in its own Release().
 */
#include "vs/QorVSLinux/SimulationVS.h"

#include "Log.h"
#include "vs/QorVSLinuxClass/VSGuard.h"
#include "vs/Scan/Page.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

long CSimulationVS::scan()
{
    m_pages = kPagesPerScan;
    return VS2_OK;
}

long CSimulationVS::prescan()
{
    m_pages = kPagesPerScan;
    return VS2_OK;
}

long CSimulationVS::image(IVSImage** out)
{
    return vs_guarded("CSimulationVS::image()", VS2_NOMEM, VS2_NOMEM, [this, out]() -> long {
        if (out == nullptr) {
            WriteErrorLog("out is NULL L:%d F:%s", __LINE__, "QorVSLinux");
            return VS2_INITERROR;
        }
        if (m_pages <= 0)
            return VS2_NOPAGE;
        std::unique_ptr<CPage> page(CreatePageForSimulation(this));
        if (!page) {
            WriteErrorLog("CreatePageForSimulation() error L:%d F:%s", __LINE__, "QorVSLinux");
            return VS2_NOMEM;
        }
        *out = new CVSSimulationImage(page.get());
        // Let go only once the image exists: if its allocation throws, the guard still frees the
        // page and the countdown is not touched.
        page.release();
        --m_pages;
        return VS2_OK;
    });
}

long CSimulationVS::set(long id, long value)
{
    return vs_guarded("CSimulationVS::set()", 0, 0, [=] {
        m_values[id] = value;
        return 0L;
    });
}

long CSimulationVS::get(long id)
{
    // An id that was never set is inserted with the value 0, which is then the answer.
    return vs_guarded("CSimulationVS::get()", 0, 0, [=] { return m_values[id]; });
}

long CSimulationVS::Release()
{
    // The destructor is private, so objects must come from new and the pointer is dead after this
    // call.
    delete this;
    return 0;
}

CVSSimulationImage::CVSSimulationImage(CPage* page) : CVSPageImage(page), m_owned(page) {}

CVSSimulationImage::~CVSSimulationImage() = default;

long CVSSimulationImage::Release()
{
    delete this;
    return 0;
}
