// Face names of the Windows fonts the program asks for, mapped to the faces
// installed here.  Liberation faces are metric-compatible with Arial, Times
// New Roman and Courier New; the interface faces (Tahoma, MS Sans Serif,
// Verdana, Segoe UI, System) have no metric twin and are drawn with DejaVu
// Sans, as is any face that fontconfig does not know.
#pragma once

#include <string>

namespace gdi {

// The fontconfig family to use for a LOGFONT face name (UTF-8).  A trailing
// " Cyr" (the Cyrillic variants of the Windows faces) is ignored.
std::string substitute_face(const std::string& face);

}  // namespace gdi
