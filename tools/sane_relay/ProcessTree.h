// The relay's child processes: starting a program that shares the
// relay's standard streams, and making sure that no descendant outlives
// the relay (the relay adopts orphaned descendants as a subreaper, waits
// for them, and kills the ones that do not end within a grace period).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace relay {

// Starts argv (argv[0] searched in PATH) in `workdir` (when not empty),
// with `in` and `out` as its standard input and output (the relay's own
// when -1).  Returns the pid, or -1 with a reason.
pid_t SpawnProgram(const std::vector<std::string>& argv, std::string* why, const std::string& workdir = std::string(),
                   int in = -1, int out = -1);

// Makes this process the reaper of its orphaned descendants.
void AdoptOrphans();

// The pids whose parent is `parent`, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent);

// Reaps every child until none is left, killing what is still running
// after `grace_ms`.
void ReapAll(int grace_ms);

// Kills every child (and, as they are adopted, their descendants) and
// reaps them.
void KillAll();

} // namespace relay
