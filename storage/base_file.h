// The city data file (vldat) container.
//
// Layout (u32 = little-endian unsigned 32-bit):
//   0        5   signature 07 51 54 58 EF
//   5        4   u32 A, size of the header section
//   9        4   u32 B, size of the directory section
//   13       A   header section           (CRC-checked)
//   13+A     B   directory section        (CRC-checked block directory: map, data, opt)
//   13+A+B   4   u32 Q, present only when more than 4 bytes follow
//   17+A+B   Q   quick-data section       (CRC-checked block directory with "data")
// A CRC-checked section is a packed CRC-32 followed by the payload it covers.
//
// Opening reads 13 to 17 bytes; every other part is read, and its CRC
// checked, on first use.  A part whose making throws is not kept, so the next
// call tries again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/block_directory.h"
#include "storage/file_view.h"
#include "storage/table_cache.h"

namespace NorvData {

struct base_header {
    double bd = 0;   // issue date (OLE Automation day number)
    double bvd = 0;  // defaults to bd
    double mpd = 0;
    std::u16string name;
    uint16_t arch = 0;
    std::vector<uint8_t> ic16;
    std::vector<uint8_t> ic32;
    std::u16string cpt;
};

struct base_options {
    bool maaon = false;
    uint32_t maalc = 0;
    bool mp3d = false;
    std::vector<std::pair<std::u16string, std::u16string>> dphcr;
    std::string msref_text;          // projection text, 8-bit
    int32_t msref[4] = {0, 0, 0, 0};
    bool aaao = false;
    uint32_t abtct = 0;
    uint32_t trchc = 5000;
};

// Reads the payload window of a CRC-checked section: a packed CRC, then the
// payload up to the end of the section ("crc check failed" on mismatch).
unicore::file_view crc_checked_payload(const unicore::file_view& section);

class base_file {
public:
    explicit base_file(std::u16string path);
    base_file(const base_file&) = delete;
    base_file& operator=(const base_file&) = delete;
    ~base_file();

    const std::u16string& path() const { return path_; }
    const base_header& header();
    // The window of the block "map"; "unavailable part requested" when absent.
    unicore::file_view map_block();
    table_cache& tables();
    const base_options& options();
    table_cache& quick_tables();

    // The main block directory (CRC-checked on first use).
    const block_directory& directory();

private:
    std::u16string path_;
    unicore::file_view file_;
    uint32_t header_offset_ = 0, header_size_ = 0;
    uint32_t dir_offset_ = 0, dir_size_ = 0;
    uint32_t quick_offset_ = 0, quick_size_ = 0;

    std::unique_ptr<block_directory> dir_;
    std::unique_ptr<base_header> header_;
    std::unique_ptr<table_cache> tables_;
    std::unique_ptr<base_options> options_;
    std::unique_ptr<block_directory> quick_dir_;
    std::unique_ptr<table_cache> quick_tables_;
};

}  // namespace NorvData
