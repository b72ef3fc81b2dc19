// Conversion of the application's imprint string into the imprinter's
// syntax.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vs/QorVSLinuxClass/ImpString.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace impstring_test {

namespace {

std::string Convert(const char* in, const char* counter, long size = 256)
{
    std::string out(static_cast<std::size_t>(size) + 8, 'Z');
    if (counter != nullptr)
        convert_impstring_for_scanner(&out[0], size, in, counter);
    else
        convert_impstring_for_scanner(&out[0], size, in);
    // Nothing beyond the buffer is touched.
    EXPECT_EQ(std::string(8, 'Z'), out.substr(static_cast<std::size_t>(size))) << in;
    return std::string(out.c_str());
}

} // namespace

TEST(ImpStringTest, Conversions)
{
    struct Case {
        const char* in;
        const char* counter; // null: the form without a counter
        const char* out;
    } cases[] = {
        {"A[1]<C3><TIME>", "7", "A\\[1\\][007]\\TIME"},
        {"A[1]<C3><TIME>", nullptr, "A\\[1\\][###]\\TIME"},
        {"a\\b", "", "a\\\\b"},
        {"<C>", "123", "[000000123]"},
        {"<C1><C5>", "42", "[#][00042]"},
        // The value does not fit three digits: the field keeps its placeholders.
        {"<C3>", "12345", "[###]"},
        // Only the narrowest field that holds the value; every occurrence of it.
        {"<C2>-<C4>-<C2>", "7", "[07]-[####]-[07]"},
        {"<MDY><DMY><YMD>", "", "\\MDY\\DMY\\YMD"},
        {"<U><D><R><L>", "", "\\1C\\1D\\1E\\1F"},
        {"<C32>", "1", "[00000000000000000000000000000001]"},
        // Not codes: copied as they stand.
        {"<X>", "", "<X>"},
        {"<C33>", "", "<C33>"},
        {"a<b", "", "a<b"},
        {"<<TIME>", "", "<\\TIME"},
        {"", "9", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, Convert(c.in, c.counter)) << c.in;
}

TEST(ImpStringTest, NullTextsCountAsEmpty)
{
    EXPECT_EQ("", Convert(nullptr, nullptr));
    EXPECT_EQ("[0]", Convert("<C1>", ""));
    char out[16];
    std::memset(out, 'Z', sizeof out);
    convert_impstring_for_scanner(out, sizeof out, "<C2>", nullptr);
    EXPECT_STREQ("[00]", out);
}

TEST(ImpStringTest, OverflowStaysInsideTheBuffer)
{
    // A long text is cut and terminated.
    std::string longer(600, 'x');
    EXPECT_EQ(std::string(255, 'x'), Convert(longer.c_str(), "1"));
    // An escape or a code that does not fit whole is left out with the rest.
    EXPECT_EQ("ab", Convert("ab[c", "", 4));
    EXPECT_EQ("abc", Convert("abc\\", "", 5));
    EXPECT_EQ("ab", Convert("ab<TIME>", "", 7));
    EXPECT_EQ("ab\\TIME", Convert("ab<TIME>", "", 8));
    // A buffer of one byte holds the terminator only; none at all is left alone.
    EXPECT_EQ("", Convert("abc", "", 1));
    char untouched = 'Z';
    convert_impstring_for_scanner(&untouched, 0, "abc", "1");
    EXPECT_EQ('Z', untouched);
    convert_impstring_for_scanner(nullptr, 10, "abc");
    // A code longer than the table's working copy is not converted.
    std::string code = "<" + std::string(300, 'C') + ">";
    EXPECT_EQ(code.substr(0, 255), Convert(code.c_str(), ""));
}

} // namespace impstring_test
