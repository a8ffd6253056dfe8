// The object factory of a city view (INorvObjectFactory and
// INorvObjectFactoryDeprecated): the value objects of the object model for
// plug-ins and outside programs.  Every creator makes a new object; a null
// out-pointer is E_POINTER and the out value is cleared first; exceptions
// become E_FAIL.  The menu and HTML cell factory creators answer E_FAIL
// while the view has no city window, the query creator once the city has
// closed; the value creators need no city.  Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "api/sdk/norv_core.h"

namespace NorvShell {

class BaseViewThreadContext;

// Splits a text into the arguments of a command-line object.  The program
// installs its own when it starts (the command-line objects are the
// program's, above this folder); without one ParseCommandLine answers
// E_NOTIMPL.
using CommandLineParser = std::function<NorvCore::ICommandLinePtr(BSTR text)>;
void SetCommandLineParser(CommandLineParser parser);

// A new factory of the context's view, as INorvObjectFactory.
NorvCore::INorvObjectFactoryPtr CreateObjectFactory(BaseViewThreadContext* context);

}  // namespace NorvShell
