// The C entry points of edge emphasis: the handle form over the edge-function
// objects and the legacy form.
#include <algorithm>

#include "QorIp/edge/EdgeFunc.h"
#include "QorIp/edge/EdgeFuncMembers.h"
#include "QorIp/edge/EdgeLegacy.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

using namespace Qor::Ip;

namespace {

constexpr long kFailed = -1;
constexpr long kDone = 0;

// No object lives in the first page of the address space: a smaller (or a
// negative) value in the handle word is an image kind.
constexpr long kFirstHandleValue = 4096;

bool IsLegacy(const tagEDGEINFO& info) { return info.ulSize == kEdgeInfoLegacySize; }

bool IsHandleForm(const tagEDGEINFO& info) { return info.ulSize >= kEdgeInfoHandleSize; }

CEdgeFunc* HandleOf(const tagEDGEINFO& info)
{
    if (!IsHandleForm(info) || info.lImageKind < kFirstHandleValue)
        return nullptr;
    return static_cast<CEdgeFunc*>(info.hEdgeFunc);
}

bool UsesParameters(const tagEDGEINFO& info) { return info.ulSize >= kEdgeInfoParamSize && info.ucUseParameter != 0; }

// An entry's frame: the last error cleared, every failure turned into -1
// with its code in the last error.
template <class F> long Entry(tagEDGEINFO* info, F&& body) noexcept
{
    IpSetLastError(IP_ERROR_NONE);
    return IpCallGuarded(kFailed, true, [&] {
        if (info == nullptr || (!IsLegacy(*info) && !IsHandleForm(*info)))
            IpRaise(IP_ERROR_BADPARAM);
        body(*info);
        return kDone;
    });
}

// The record's object, made for the source's samples per pixel when the
// record holds none.
CEdgeFunc& ObjectFor(tagEDGEINFO& info, const tagQORIMAGEINFO* src)
{
    if (CEdgeFunc* obj = HandleOf(info))
        return *obj;
    if (src == nullptr)
        IpRaise(IP_ERROR_BADPARAM);
    info.lImageKind = src->lSpp;
    int code = IP_ERROR_NONE;
    CEdgeFunc* obj = NewEdgeFunc(info.lImageKind, info.ulFunction, UsesParameters(info), code);
    info.hEdgeFunc = obj;
    if (obj == nullptr)
        IpRaise(code);
    return *obj;
}

CEdgeFunc& ExistingObject(const tagEDGEINFO& info)
{
    CEdgeFunc* obj = HandleOf(info);
    if (obj == nullptr)
        IpRaise(IP_ERROR_BADPARAM);
    return *obj;
}

// An object's result: its failure code is already in the last error.
void Succeeded(int result)
{
    if (result == 0)
        IpRaise(IpGetLastError() != IP_ERROR_NONE ? IpGetLastError() : IP_ERROR_BADPARAM);
}

void ReleaseObject(tagEDGEINFO& info)
{
    delete HandleOf(info);
    info.hEdgeFunc = nullptr;
}

} // namespace

QOR_EXPORT void* CreateEdgeFuncHandle(tagEDGEINFO* info)
{
    if (info == nullptr || !IsHandleForm(*info))
        return nullptr;
    // A record that already holds an object no longer says its kind; the
    // object goes rather than leaks.
    if (HandleOf(*info) != nullptr) {
        ReleaseObject(*info);
        return nullptr;
    }
    int code = IP_ERROR_NONE;
    CEdgeFunc* obj = NewEdgeFunc(info->lImageKind, info->ulFunction, UsesParameters(*info), code);
    info->hEdgeFunc = obj;
    return obj;
}

QOR_EXPORT long EdgeFuncStartEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    return Entry(info, [&](tagEDGEINFO& r) {
        if (dst == nullptr || src == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        if (IsLegacy(r)) {
            EdgeLegacyStart(*dst, *src, r);
            return;
        }
        Succeeded(ObjectFor(r, src).Start(dst, src, &r));
    });
}

QOR_EXPORT long EdgeFuncContEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    return Entry(info, [&](tagEDGEINFO& r) {
        if (dst == nullptr || src == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        if (IsLegacy(r)) {
            EdgeLegacyCont(*dst, *src, r);
            return;
        }
        Succeeded(ExistingObject(r).Cont(dst, src, &r));
    });
}

QOR_EXPORT long EdgeFuncFinishEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    return Entry(info, [&](tagEDGEINFO& r) {
        if (dst == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        if (IsLegacy(r)) {
            EdgeLegacyEnd(*dst, src, r);
            return;
        }
        // A refused last band keeps the object, so the caller can still end
        // the page or release it.
        Succeeded(ExistingObject(r).Finish(dst, src, &r));
        ReleaseObject(r);
    });
}

QOR_EXPORT long EdgeFuncEx(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagEDGEINFO* info)
{
    return Entry(info, [&](tagEDGEINFO& r) {
        if (IsLegacy(r) && dst == nullptr && src == nullptr) {
            r.ulFunction = 1;
            r.lLinesDone = 0;
            return;
        }
        if (dst == nullptr || src == nullptr)
            IpRaise(IP_ERROR_BADPARAM);
        if (IsLegacy(r)) {
            EdgeLegacyWhole(*dst, *src, r);
            return;
        }
        tagQORIMAGEINFO first = *dst;
        const long lines = src->lHeight;
        if (EdgeFuncStartEx(&first, src, &r) != kDone)
            IpRaise(IpGetLastError());
        const long written = first.lHeight;
        if (written < lines) {
            // The held lines go after the written ones.
            tagQORIMAGEINFO rest = *dst;
            rest.lpImage = dst->lpImage + written * IpLineStride(*dst);
            rest.lYpos = 0;
            rest.lHeight = std::min(dst->lHeight, lines) - written;
            if (EdgeFuncFinishEx(&rest, nullptr, &r) != kDone)
                IpRaise(IpGetLastError());
        }
        dst->lHeight = lines;
    });
}

QOR_EXPORT void ReleaseEdgeFuncHandle(tagEDGEINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    if (info == nullptr || !IsHandleForm(*info))
        return;
    ReleaseObject(*info);
}
