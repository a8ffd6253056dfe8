// The help service of the process, shared by every city window: topics of
// the program's own help file and advertising articles, which are help files
// stored in city files.  Help files are compiled HTML help (CHM) files shown
// in the program's help window (help_window.h) on a worker thread of the
// service's own, which owns every help window and pumps their messages, so
// help windows do not depend on the calling window's loop.
//
// Paths and topics are UTF-8.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/window_types.h"

namespace NorvData {
class table_cache;
}

namespace NorvShell {

class CHelpSvc : public std::enable_shared_from_this<CHelpSvc> {
public:
    // The live service, or a new one (made under the creation lock); the
    // caller keeps it alive.  A new service without the program's help file
    // shows string 170 once.
    static std::shared_ptr<CHelpSvc> Instance();

    CHelpSvc();
    // Stops the worker, which closes every help window.
    ~CHelpSvc();
    CHelpSvc(const CHelpSvc&) = delete;
    CHelpSvc& operator=(const CHelpSvc&) = delete;

    // Shows the topic of the help file (null: the program's), after closing
    // every help window; the new window, brought to the front, or null.
    // Calls from several threads are answered one after the other.
    HWND ShowTopic(const std::string& topic, const std::string* file = nullptr);
    // Closes every help window.
    void CloseAll();
    // Keeps the process and the service alive while the last help window
    // shown is open (a window opened from a closing city window).
    void HoldLastWindow();

    // The articles of city files asked of the service through the view
    // actions, and the holds asked: the last request and the counts (the
    // splashes follow what they asked through them).
    struct topic_request {
        std::uint32_t file = 0;  // the advertisement file (0: the program's help)
        std::u16string topic;
        unsigned long thread = 0;  // the thread that asked
    };
    void NoteTopicRequest(std::uint32_t file, const std::u16string& topic);
    topic_request LastTopic() const;
    int TopicCount() const;
    int HoldCount() const;

    bool running() const { return thread_ != nullptr; }
    const std::string& program_help_path() const { return help_path_; }
    // The worker thread's id (it owns the help windows).
    DWORD worker_thread_id() const { return thread_id_; }

    // The program's help file: the program's file with the extension ".chm"
    // (an extension of the file's name replaced, else added).
    static std::string ProgramHelpPathFor(const std::string& program);
    // Replaces the program's help file for the services made later (empty:
    // the default); for tests and for a program installed elsewhere.
    static void SetProgramHelpFile(const std::string& path);

    // The hold of a help window that outlives its city window: while held,
    // a thread keeps a reference to the root object (the process's module
    // stays locked) and one to the service, until the window is destroyed or
    // another hold replaces it.
    class StateKeeper {
    public:
        static void HoldThread(HWND window);
        // The held window, null when none.
        static HWND Held();
        // A help window is being destroyed (its window procedure tells).
        static void OnWindowDestroyed(HWND window);
        // Ends the hold (as the window's end would).
        static void Release();
    };

private:
    static DWORD WorkerMain(void* self);
    void Work();

    struct Request;
    HANDLE thread_ = nullptr;
    DWORD thread_id_ = 0;
    HANDLE stop_ = nullptr, close_all_ = nullptr, show_ = nullptr, done_ = nullptr;
    std::mutex request_mutex_;
    std::string help_path_;
    // The request: borrowed from the caller while it waits.
    const std::string* req_file_ = nullptr;
    const std::string* req_topic_ = nullptr;
    HWND answer_ = nullptr;
    HWND last_ = nullptr;
    mutable std::mutex record_mutex_;
    topic_request last_request_;
    int topics_ = 0;
    int holds_ = 0;
    // Worker thread only: the open help windows.
    std::vector<HWND> windows_;
};

// A help file to show topics of: the program's own or one copied out of a
// city file.
class CHelpRef {
public:
    virtual ~CHelpRef() = default;
    // The window showing the topic, or null.
    virtual HWND Show(CHelpSvc& service, const std::u16string& topic) = 0;
};

class CHelpRefApp : public CHelpRef {
public:
    HWND Show(CHelpSvc& service, const std::u16string& topic) override;
};

class CHelpRefFile : public CHelpRef {
public:
    // Writes the bytes into a new file of the private temporary folder;
    // throws std::runtime_error "can't create temporary file" or "can't
    // store file to temporary file".
    explicit CHelpRefFile(const std::vector<uint8_t>& data);
    // Deletes the file.
    ~CHelpRefFile() override;
    HWND Show(CHelpSvc& service, const std::u16string& topic) override;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The help reference of an advertisement file of the city file: an empty
// stored file is a page of the program's help, any other is copied out.
// Throws unicore::exception for a null cache or a file id of 0, and
// std::runtime_error "can't access chm file store" when the store or the
// record is missing.
std::shared_ptr<CHelpRef> CreateHelpRef(NorvData::table_cache* tables, uint32_t file_id);

}  // namespace NorvShell
