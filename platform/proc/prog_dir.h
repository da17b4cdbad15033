// The program folder: the folder of the running executable, or the folder named by an
// environment variable (OWLWATCH_HOME, GLEANIX_HOME, JIBCRAFT_HOME) for tests and packaging.
#pragma once

#include <filesystem>
#include <string>

namespace plat {

// Folder of /proc/self/exe.
std::filesystem::path executable_dir();

// The environment variable's folder when it is set and not empty, else executable_dir().
std::filesystem::path program_dir(const char* env_var);

}  // namespace plat
