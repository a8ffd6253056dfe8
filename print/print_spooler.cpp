/*
 * Passes the print job's page and document calls on to a platform document, which an adapter owns
 * until the job drops it.
 */
#include "print/print_spooler.h"

namespace NorvPrint {

namespace {

class SpoolerDocument : public IPrintDocument {
public:
    SpoolerDocument(std::unique_ptr<platform_print::document> doc, int* job)
        : doc_(std::move(doc)), job_(job) {}
    HDC GetDC() override { return doc_->dc(); }
    bool StartPage() override { return doc_->start_page(); }
    bool EndPage() override { return doc_->end_page(); }
    bool EndDoc(std::string* error) override { return doc_->finish(error, job_); }
    void AbortDoc() override { doc_->abort(); }

private:
    std::unique_ptr<platform_print::document> doc_;
    int* job_;
};

}  // namespace

std::unique_ptr<IPrintDocument> SpoolerTarget::StartDoc(const std::u16string& name,
                                                        std::string* error) {
    std::unique_ptr<platform_print::document> doc =
        platform_print::document::start(mode_, name, error);
    if (!doc) return nullptr;
    // The document gets the address of last_job_ for its finish call, so the target must outlive
    // it; AbortDoc does not pass the address on.
    return std::make_unique<SpoolerDocument>(std::move(doc), &last_job_);
}

}  // namespace NorvPrint
