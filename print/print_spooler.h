// The print job's printer on the platform's spooler: each document is a
// platform_print::document of the device mode given.
#pragma once

#include "platform/print/print_system.h"
#include "print/print_job.h"

namespace NorvPrint {

class SpoolerTarget : public IPrintTarget {
public:
    explicit SpoolerTarget(platform_print::device_mode mode) : mode_(std::move(mode)) {}
    std::unique_ptr<IPrintDocument> StartDoc(const std::u16string& name,
                                             std::string* error) override;
    // The spooler's id of the last document handed over (0: none).
    int LastJobId() const { return last_job_; }

private:
    platform_print::device_mode mode_;
    int last_job_ = 0;
};

}  // namespace NorvPrint
