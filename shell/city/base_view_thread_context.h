// The per-city service context: one object for every city window that is
// open or being opened.  It owns the open city data file and the window's
// services, and every part of that window reaches the data file, the frame
// and the services through it.  It lives on the main thread (despite its
// name it has no thread of its own).
//
// This is the context's first form: the data file, the frame window titled
// with the city's name, the city's view object and the start-up and
// shut-down roads.  The window's services (options, map, directories,
// ribbon, printing, plug-ins) join it as they are built.
#pragma once

#include <memory>

#include "api/base_collection.h"
#include "api/base_view.h"
#include "api/norv.h"
#include "platform/com/variant_t.h"
#include "platform/win32/window_types.h"
#include "storage/base_file.h"

namespace NorvShell {

class NorvBaseViewFrame;
class BaseViewThreadCOMObject;
class StartUpProgress;

class BaseViewThreadContext {
public:
    // Opens the data file of ref (its FullPath) and takes the root object;
    // throws what opening the file throws.
    explicit BaseViewThreadContext(NorvCore::IBaseReference* ref);
    ~BaseViewThreadContext();
    BaseViewThreadContext(const BaseViewThreadContext&) = delete;
    BaseViewThreadContext& operator=(const BaseViewThreadContext&) = delete;

    NorvCore::INorv* GetRoot() const { return root_; }
    NorvCore::IBaseReference* GetBaseReference() const { return base_ref_; }
    NorvData::base_file* GetBaseFile() const { return file_.get(); }
    NorvBaseViewFrame* GetFrame() const { return frame_; }
    StartUpProgress* GetStartUpProgress() const { return progress_; }

    // The start-up steps, reporting to the splash window (none: null).
    // True when the window is ready; false when a tstd::texception (the
    // splash's abort among them) stopped it; other exceptions propagate.
    bool RunStartUp(HWND splash);
    // Shows the started window maximised.
    void ShowFrame();
    // Gives up a window whose start-up failed or was abandoned: no
    // shut-down splash, no trace of use.
    void DiscardFrame();
    // Shows the frame with the show command and brings it to the front.
    void Activate(int show_command);
    // Runs the start-up commands of the command line; an empty result when
    // there is nothing to run.
    _variant_t ExecuteCommandLine(NorvCore::ICommandLine* command_line);
    // The city's view object linked to this context, with a new reference.
    NorvCore::IBaseViewThreadPtr GetBaseViewThread();

    // The window closes: the services go (ShutDown), then the context is
    // unlinked from everything (FinishShutDown), which hands back the
    // root's hold on this context so that the caller decides when it goes.
    void ShutDown(bool show_splash);
    std::shared_ptr<BaseViewThreadContext> FinishShutDown();

private:
    NorvCore::INorvPtr root_;
    StartUpProgress* progress_ = nullptr;
    NorvCore::IBaseReferencePtr base_ref_;
    NorvBaseViewFrame* frame_ = nullptr;
    BaseViewThreadCOMObject* view_object_ = nullptr;
    NorvCore::IBaseViewThreadPtr view_ref_;
    std::unique_ptr<NorvData::base_file> file_;
};

}  // namespace NorvShell
