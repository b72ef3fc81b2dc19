/*
 * Carries parameter reads and writes to the current scanner, which is looked up anew on each call.
 * Without a scanner, numbers start from 0, texts read as empty and writes reach no device but
 * still succeed. Device writes notify the store either way; kept strings do not.
 */
#include "pmxcore/Tag/DeviceTags.h"

#include <cstring>

#include "Log.h"
#include "PmxDefs.h"
#include "pmxcore/PmxError.h"
#include "pmxcore/Scanner/Scanner.h"

namespace {

// The patch-code type as the bit the Pmx API reports.
long patch_code_bit(long type)
{
    // Type n becomes 1 << (n - 1), so type 3 gives 4 and type 6 gives 32; anything outside 1 to 6
    // gives 0.
    static const long kBits[] = {0, 1, 2, 4, 8, 16, 32};
    if (type >= 1 && type <= 6)
        return kBits[type];
    return 0;
}

} // namespace

int CTagString::get(void* out)
{
    if (out == nullptr)
        return PMX_BADPARM;
    copy_text(static_cast<char*>(out), m_text.c_str());
    return PMX_OK;
}

int CTagString::set(long value)
{
    // The long carries the address of a NUL-terminated text.
    const char* text = reinterpret_cast<const char*>(value);
    if (text != nullptr)
        m_text = text;
    return PMX_OK;
}

long CDeviceLong::get_value()
{
    if (m_logged)
        WriteLog("[PMX]%s::get() start", name());
    CScanner* device = scanner();
    long answer = device != nullptr ? device->get(m_vs_id) : 0;
    long value = answer;
    switch (m_read) {
    case DeviceRead::Value: break;
    // Without a device the 0 is mapped as well, not returned directly.
    case DeviceRead::PmxCode: value = vserror2pmxerror(answer); break;
    case DeviceRead::PatchCode: value = patch_code_bit(answer); break;
    case DeviceRead::TextLength: {
        // For this mode the answer is a text pointer held in a long; null counts as length 0.
        const char* text = reinterpret_cast<const char*>(answer);
        value = text != nullptr ? static_cast<long>(std::strlen(text)) : 0;
        break;
    }
    }
    if (m_logged)
        WriteLog("[PMX]%s::get() end %ld", name(), value);
    return value;
}

int CDeviceText::get(void* out)
{
    if (out == nullptr)
        return PMX_BADPARM;
    if (m_logged)
        WriteLog("[PMX]%s::get() start", m_info.name);
    CScanner* device = scanner();
    const char* text = device != nullptr ? reinterpret_cast<const char*>(device->get(m_vs_id)) : nullptr;
    copy_text(static_cast<char*>(out), text);
    if (m_log_value)
        WriteLog("[PMX]%s::get() end %s", m_info.name, static_cast<char*>(out));
    else if (m_logged)
        WriteLog("[PMX]%s::get() end", m_info.name);
    return PMX_OK;
}

int CPageLoaded::get(void* out)
{
    (void)out;
    CScanner* device = scanner();
    return vserror2pmxerror(device != nullptr ? device->get(VS_PAGELOADED) : 0);
}

int CDeviceValue::set(long value)
{
    CScanner* device = scanner();
    // With m_ignore_negative set, -1 is not sent, yet the caller still gets PMX_OK.
    if (device != nullptr && !(m_ignore_negative && value < 0))
        device->set(m_vs_id, value);
    notify();
    return PMX_OK;
}

int CDeviceAction::set(long value)
{
    (void)value;
    if (m_log_name != nullptr)
        WriteLog("%s::set() start", m_log_name);
    if (CScanner* device = scanner())
        device->set(m_vs_id, 0);
    notify();
    if (m_log_name != nullptr)
        WriteLog("%s::set() end", m_log_name);
    return PMX_OK;
}

int CFlatbedScannerName::get(void* out)
{
    if (out == nullptr)
        return PMX_BADPARM;
    WriteLog("[PMX]%s::get() start", m_info.name);
    char* buf = static_cast<char*>(out);
    if (CScanner* device = scanner())
        device->flatbed_name(buf, kPmxTextSize);
    else
        copy_text(buf, "");
    WriteLog("[PMX]%s::get() end %s", m_info.name, buf);
    return PMX_OK;
}
