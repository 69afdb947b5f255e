/*
 * Takes the file's device and inode from stat and formats them the way the kernel's lock list
 * does. It then scans that list line by line for a lock on the same file, skipping the lines of
 * waiters.
 */
#include "wire/inuse.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qmr::wire {

bool fileLocked(const std::string& path, const std::string& locksFile)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    char id[64];
    // Major and minor are printed in at least two hex digits each and the inode in decimal, giving
    // an id such as 08:01:5678.
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev), (unsigned long long)st.st_ino);
    std::ifstream in(locksFile);
    std::string line;
    while (std::getline(in, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->".
        if (line.find("->") != std::string::npos) continue;
        std::istringstream f(line);
        std::string n, kind, advisory, mode, pid, file;
        // The sixth field is the file id, and any lock kind or mode counts. A line with fewer
        // fields fails the extraction and is skipped.
        if (f >> n >> kind >> advisory >> mode >> pid >> file && file == id) return true;
    }
    return false;
}

}  // namespace qmr::wire
