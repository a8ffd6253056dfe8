// A help topic's text prepared for the HTML engine.
#pragma once

#include <string>

namespace NorvShell {

class ChmFile;

// The topic's bytes decoded (a byte-order mark: UTF-8, or UTF-16 of either
// byte order; else the document's charset, else UTF-8 when valid, else
// Windows-1251), with each style sheet of the help file that it links
// written into the document in place of its link (the engine takes no
// linked sheets; pictures come by name from the file).
std::u16string PrepareHelpTopic(const ChmFile& file, const std::string& object,
                                const std::string& bytes);

}  // namespace NorvShell
