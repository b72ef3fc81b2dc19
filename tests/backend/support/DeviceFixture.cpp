/*
 * Drives a device object directly, without a child process. Make installs a library under the
 * current model name and builds the object from ainfo_; Open adds the open call. The option
 * helpers need that object: they turn a name into an index through the descriptor list, then go
 * through sane_control_option.
 */
#include "support/DeviceFixture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "backend/Option.h"

namespace backendtest {

void DeviceFixture::SetUp()
{
    LogResetForTest();
    qortest::Touch(root_("/tmp/proprietary.log"));
    // ainfo_ starts zeroed and 0 is a valid descriptor number, so "no link" has to be written as
    // -1.
    ainfo_.com[tagARGINFO::WRITE] = -1;
    ainfo_.com[tagARGINFO::READ] = -1;
    ainfo_.modelName = model_;
}

void DeviceFixture::TearDown()
{
    // The object goes before the count, so pages it gives back while being destroyed aren't
    // reported as held; pmx_ must outlive it to be asked.
    dev_.reset();
    if (pmx_) {
        EXPECT_EQ(pmx_->HeldPages(), 0) << "a page was never released";
    }
    pmx_.reset();
    LogResetForTest();
}

void DeviceFixture::Make(const std::string& script)
{
    dev_.reset();
    if (pmx_) {
        EXPECT_EQ(pmx_->HeldPages(), 0) << "a page was never released";
    }
    // The first call keeps "Tamor" and leaves makes_ at 1; the second raises it to 2 before the
    // name is formatted, giving "Tamor2".
    if (makes_++ > 0)
        std::snprintf(model_, sizeof model_, "Tamor%d", makes_);
    pmx_ = std::make_unique<TestPmx>(root_, model_, script);
    dev_ = std::make_unique<CQorSaneWrapper>(ainfo_);
}

void DeviceFixture::Open(const std::string& script)
{
    Make(script);
    // Starts non-null so the check below proves that the open stored a null handle.
    SANE_Handle handle = reinterpret_cast<SANE_Handle>(1);
    ASSERT_EQ(dev_->sane_open("", &handle), SANE_STATUS_GOOD);
    EXPECT_EQ(handle, nullptr);
}

int DeviceFixture::Index(const std::string& name)
{
    // Needs no option count: the walk ends at the first index without a descriptor.
    for (SANE_Int i = 0;; ++i) {
        const SANE_Option_Descriptor* d = dev_->get_option_descriptor(nullptr, i);
        if (d == nullptr)
            break;
        if (d->name != nullptr && name == d->name)
            return i;
    }
    ADD_FAILURE() << "no option " << name;
    return -1;
}

SANE_Status DeviceFixture::SetWord(const std::string& name, SANE_Word value)
{
    return dev_->sane_control_option(nullptr, Index(name), SANE_ACTION_SET_VALUE, &value, nullptr);
}

SANE_Word DeviceFixture::GetWord(const std::string& name)
{
    // An unlikely value, so a get that stores nothing is noticeable in the caller's comparison.
    SANE_Word value = -12345;
    EXPECT_EQ(dev_->sane_control_option(nullptr, Index(name), SANE_ACTION_GET_VALUE, &value, nullptr),
              SANE_STATUS_GOOD);
    return value;
}

SANE_Status DeviceFixture::SetText(const std::string& name, const std::string& text)
{
    std::vector<char> value(text.begin(), text.end());
    value.push_back('\0');
    return dev_->sane_control_option(nullptr, Index(name), SANE_ACTION_SET_VALUE, value.data(), nullptr);
}

std::string DeviceFixture::GetText(const std::string& name)
{
    // One byte more than the option's size, which must stay untouched.
    int index = Index(name);
    const SANE_Option_Descriptor* d = dev_->get_option_descriptor(nullptr, index);
    // For a size of 256 this makes 257 bytes, and value[256] is the guard.
    std::vector<char> value(static_cast<std::size_t>(d->size) + 1, '\x7f');
    EXPECT_EQ(dev_->sane_control_option(nullptr, index, SANE_ACTION_GET_VALUE, value.data(), nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(value.back(), '\x7f') << name << " wrote past its size";
    // The guard becomes a terminator, so a value that fills all its bytes still ends inside the
    // buffer.
    value.back() = '\0';
    return std::string(value.data());
}

} // namespace backendtest
