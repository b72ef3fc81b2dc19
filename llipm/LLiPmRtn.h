// Return codes of the model image pipeline.
#pragma once

enum tagRTN {
    RTN_OK = 0,
    RTN_NOSPT = 1,
    RTN_PAR = 2,
    RTN_NOMEM = 3,
    RTN_DEBUG = 4,
    RTN_SEQ = 5,
};
