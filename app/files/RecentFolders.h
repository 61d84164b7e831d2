// The template folders chosen before, kept one per line in "templates.ini" of the user's data
// folder, and the rule by which an accepted choice updates them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vistrel::app {

// LocalFolder + "data/templates.ini".
std::string RecentFoldersFile(const std::string& localFolder);

// The lines of the file (a trailing CR of each is dropped, empty lines kept out); when the file is
// missing, unreadable or not a plain text (a NUL byte, or over 1 MiB), the one line currentRoot.
std::vector<std::string> LoadRecentFolders(const std::string& fileName, const std::string& currentRoot);

// The list after choosing path: walking from the last line to the first, a line whose folder does
// not exist or whose position (from 0) is above 20 is dropped; when no line equalled path (exactly),
// it becomes the second line (the only one of an empty list). folderExists is asked at most once a line.
std::vector<std::string> UpdateRecentFolders(std::vector<std::string> lines, const std::string& path,
                                             const std::function<bool(const std::string&)>& folderExists);

// Replaces the file (through a temporary file) with the lines, each ended by LF, leaving out a line
// that holds a CR or LF (a folder name the file cannot keep); creates its folder.
void SaveRecentFolders(const std::string& fileName, const std::vector<std::string>& lines);

}  // namespace vistrel::app
