// A model name names folders and library files (".../veltis/<model>/",
// "<model>VS.so"), so it must be a name and nothing more: letters, digits,
// '-', '_' and '.', not starting with '.', never a '/'.  Anything else could
// lead a library search out of the folders it belongs to.
#pragma once

#include <cstddef>

// Longest model name the backend takes: its library folder is built in a
// 24-byte buffer.
constexpr std::size_t kModelNameMax = 23;

// True when name is a model name of 1 to max_length characters.
bool is_model_name(const char* name, std::size_t max_length);
