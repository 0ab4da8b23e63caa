// Where files live. The ported code keeps its files beside the executable; that folder is used while it is
// writable (a build tree, a portable install), else the per-user XDG folders take its place.
#pragma once

#include <filesystem>
#include <string_view>

namespace corv {

// Folder of the running executable (from /proc/self/exe).
std::filesystem::path ExecutableDir();
// The executable's folder when this user may write there, else $XDG_DATA_HOME/<program> (created).
std::filesystem::path ProgramDataDir(std::string_view program);
// $XDG_CONFIG_HOME/<program>, falling back to ~/.config/<program>. Not created here.
std::filesystem::path ConfigDir(std::string_view program);
// $XDG_DATA_HOME/<program>, falling back to ~/.local/share/<program>. Not created here.
std::filesystem::path UserDataDir(std::string_view program);
// The process's current working folder.
std::filesystem::path WorkingDir();

// The base folders themselves: the variable when it holds an absolute path, else the fallback under home.
std::filesystem::path XdgConfigHome();
std::filesystem::path XdgDataHome();
std::filesystem::path HomeDir();

}  // namespace corv
