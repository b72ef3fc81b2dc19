// Conversion of the application's imprint string into the imprinter's
// syntax: brackets and backslashes are escaped, codes between "<" and ">"
// become the imprinter's fields and commands ("<C3>" a three-digit counter
// field "[###]", "<TIME>" "\TIME", ...), and the narrowest counter field
// that holds the initial counter value receives it, zero-padded.
#pragma once

#include <string>

// Converts in (null counts as "") into out, a buffer of size bytes that is
// always NUL-terminated when size is above 0.  An escaped character or a
// converted code that does not fit whole is left out with everything after
// it.  Returns out.
char* convert_impstring_for_scanner(char* out, long size, const char* in);
// The same, then the initial counter value (null counts as "") is put into
// the narrowest counter field that holds it.
char* convert_impstring_for_scanner(char* out, long size, const char* in, const char* counter);

// Converts one code ("<" ... ">") in place; false when it is not a code.
bool convert_special_code(std::string& code);
// Replaces every occurrence of from in text by to; the number replaced.
long replace(std::string& text, const std::string& from, const std::string& to);
// The counter field of n digits, "[" n times "#" "]".
std::string make_counter(int n);
