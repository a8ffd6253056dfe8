// The city's own directories as pages of the pane, in their first form: the
// organisation directory (tag "Norv.DirPage.Org", placement
// "0010DirOrg", at least 292 pixels wide) and the transport directory
// ("Norv.DirPage.Transport", "0020DirTransport").  Each has its caption and
// description and answers no search yet (its page shows an empty list).
#pragma once

#include "api/directory.h"

namespace NorvDirectory {

NorvCore::IDirectoryPtr CreateDirectoryOrgFirstForm();
NorvCore::IDirectoryPtr CreateDirectoryTransportFirstForm();

}  // namespace NorvDirectory
