/*
 * Lists the names of running processes by walking /proc and reading the comm file of each numeric
 * entry.
 */
#include "sys/Processes.h"

#include <filesystem>
#include <fstream>

namespace sys {

std::optional<std::vector<std::string>> RunningProgramNames()
{
    std::error_code error;
    std::filesystem::directory_iterator proc("/proc", error);
    // An unreadable /proc gives nothing, while an empty list means /proc was read.
    if (error)
        return std::nullopt;
    std::vector<std::string> names;
    for (const auto& entry : proc) {
        const std::string pid = entry.path().filename().string();
        // Entries such as "self" contain non-digits and are not processes.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ended meanwhile has no name to read.
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        // getline() drops the newline after the name, so the names compare exactly.
        if (comm && std::getline(comm, name))
            names.push_back(name);
    }
    return names;
}

} // namespace sys
