// The catalogue of Pmx parameters: every parameter with its id, name,
// default and choices, created in the fixed order that is also the order of
// change notices and of the settings dump.
#pragma once

#include <memory>
#include <vector>

#include "pmxcore/Tag/Tag.h"

// Appends every parameter, bound to the driver, in creation order.
void make_parameters(CQorDriver* driver, std::vector<std::unique_ptr<CTag>>& out);
