// The program's own file and folder: the city files lying next to the
// program belong to the collection, and the server runs in that folder.
#pragma once

#include <string>

namespace NorvShell {

// The complete path of the program file (the running executable unless
// set_program_file_path named another).
std::u16string program_file_path();
// The path up to its last separator; "." when it has none.
std::u16string program_folder();
// Makes the program's file another path (tools and tests that stand in for
// the program); an empty path returns to the running executable.
void set_program_file_path(const std::u16string& path);

}  // namespace NorvShell
