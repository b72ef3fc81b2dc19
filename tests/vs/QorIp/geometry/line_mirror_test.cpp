// Line mirrors: every form against a per-pixel reference, over lengths
// around each vector width, misaligned lines and every pixel size; the
// bytes before and after the line stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorIp/geometry/LineMirror.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace line_mirror_test {

using qortest::Form;
using qortest::FormsOf;

constexpr long kGuard = 70; // bytes kept around the line, more than a vector
constexpr unsigned char kUntouched = 0xA5;

TEST(CopyPixelsReversed, EveryFormMatchesThePixelByPixelMirror)
{
    const long lengths[] = {1, 2, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 191, 250, 2481};
    for (Form form : {Form::kPlain, Form::kSse2, Form::kAvx2, Form::kFastest})
        for (long bytes : {1L, 2L, 3L, 6L})
            for (long n : lengths)
                for (long offset : {0L, 1L, 5L}) {
                    SCOPED_TRACE(std::string(qortest::FormName(form)) + " bytes " + std::to_string(bytes) + " n " +
                                 std::to_string(n) + " offset " + std::to_string(offset));
                    const std::size_t line = static_cast<std::size_t>(n * bytes);
                    std::vector<unsigned char> src(line + 2 * kGuard);
                    for (std::size_t i = 0; i < src.size(); ++i)
                        src[i] = static_cast<unsigned char>(i * 37 + 11);
                    std::vector<unsigned char> dst(line + 2 * kGuard, kUntouched);
                    const unsigned char* in = src.data() + kGuard + offset;
                    unsigned char* out = dst.data() + kGuard - offset;
                    {
                        FormsOf forced(form);
                        Qor::Ip::CopyPixelsReversed(out, in, n, bytes);
                    }
                    for (long k = 0; k < n; ++k)
                        for (long b = 0; b < bytes; ++b)
                            ASSERT_EQ(out[k * bytes + b], in[(n - 1 - k) * bytes + b]) << "pixel " << k;
                    for (unsigned char* p = dst.data(); p < out; ++p)
                        ASSERT_EQ(*p, kUntouched) << "before the line";
                    for (unsigned char* p = out + line; p < dst.data() + dst.size(); ++p)
                        ASSERT_EQ(*p, kUntouched) << "after the line";
                }
}

TEST(CopyPixelsReversed, NothingForAnEmptyLineOrAnotherPixelSize)
{
    std::vector<unsigned char> src(24, 1), dst(24, kUntouched);
    Qor::Ip::CopyPixelsReversed(dst.data(), src.data(), 0, 1);
    Qor::Ip::CopyPixelsReversed(dst.data(), src.data(), -3, 1);
    Qor::Ip::CopyPixelsReversed(dst.data(), src.data(), 4, 4);
    Qor::Ip::CopyPixelsReversed(dst.data(), src.data(), 4, 0);
    EXPECT_EQ(dst, std::vector<unsigned char>(24, kUntouched));
}

} // namespace line_mirror_test
