// The start-up record: what the command line gave the backend.  Filled by
// the argument parser and copied by value into the device object.
#pragma once

#include <cstddef>

constexpr std::size_t kUserNameSize = 128; // user name of the init request, with its NUL

struct tagTABEX {
    long flatbed;         // how many of -b, -m, -d were given
    char* backendName;    // -b
    char* modelName;      // -m
    char* devicePortName; // -d
};

struct tagARGINFO {
    enum {
        WRITE = 0,
        READ = 1
    };
    char* exe_name;  // argv[0]
    int com[2];      // com[WRITE]: -w, com[READ]: -r; -1 when not given
    char* modelName; // the positional argument, or null
    char user_name[kUserNameSize];
    tagTABEX tabex;
};

// Parses argv into info (zeroed first, both descriptors -1) and checks the
// combination.  0 when the backend may run; otherwise the usage text (or,
// for a model name that is not a plain name, common/ModelName.h, one line
// saying so) has been written to standard error and the result is the exit
// code, 2.
int parse_command_line(int argc, char** argv, tagARGINFO* info);

// Copies a user name into info->user_name, cut to fit.
void set_user_name(tagARGINFO* info, const char* name);
