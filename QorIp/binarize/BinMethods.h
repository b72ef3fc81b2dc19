// The binarisation methods by number.  A method lives in its own files (a
// class derived from CBFunc); it joins the library with one row of the
// table in BinMethods.cpp, and, when it has a library-wide object, one
// entry of BFunc (BinShared.cpp).
#pragma once

#include "QorIp/binarize/BinFunc.h"
#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

// A new object of a method (null when memory is exhausted).
using BinFuncFactory = CBFunc* (*)() noexcept;

struct tagBINMETHOD {
    unsigned long ulMethod;
    BinFuncFactory pfnNew;
};

template <class T> CBFunc* NewBinMethod() noexcept { return IpNewNoThrow<T>(); }

// The factory of a method number, or null when the number has no method.
BinFuncFactory FindBinMethod(unsigned long method) noexcept;

// The library-wide objects of the shared-form record and the line entry,
// made when the library is loaded, one for each of the methods 0 to 6 in
// number order; entry 7 is empty.  They hold per-page state: one caller at
// a time.
constexpr unsigned long kSharedBinFuncs = 8;
extern CBFunc* const BFunc[kSharedBinFuncs];

// The shared object of a method number, or null.
CBFunc* SharedBinFunc(unsigned long method) noexcept;

} // namespace Ip
} // namespace Qor
