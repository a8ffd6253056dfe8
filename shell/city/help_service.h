// The help service of the process, shared by every city window: it opens
// the program's help topics and the advertising articles of city files.
//
// This is the service's first form: it keeps what was asked of it (the
// last article and the thread that asked), so that the windows that hand it
// requests can be followed; the help viewer comes with the help issue.
// Requests may come from any thread (under the service's lock).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace NorvShell {

class CHelpSvc {
public:
    // The process-wide service, made on first use.
    static std::shared_ptr<CHelpSvc> Instance();

    struct topic_request {
        std::u16string city;     // the data file's path
        std::uint32_t file = 0;  // the advertisement file (0: the program's help)
        std::u16string topic;
        unsigned long thread = 0;  // the thread that asked
    };

    // Opens a topic of the help file `file` of the city file `city`.
    void ShowChmTopic(const std::u16string& city, std::uint32_t file, const std::u16string& topic);
    // Keeps the process and the service alive until the last help window is
    // closed (a shut-down splash opened an article).
    void HoldLastWindow();

    // What was asked last, and how many topics were asked.
    topic_request LastTopic() const;
    int TopicCount() const;
    int HoldCount() const;

private:
    mutable std::mutex mutex_;
    topic_request last_;
    int topics_ = 0;
    int holds_ = 0;
};

}  // namespace NorvShell
