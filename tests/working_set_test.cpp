/*
 * Checks on Linux what releasing startup memory does to private file mappings. The fixture writes
 * a file whose pages each hold one letter, and each test maps it, touches its pages and calls
 * releaseStartupMemory. One test expects an untouched read-only mapping to leave memory and read
 * the same again; the other expects a changed page to keep its change.
 */
#include "app/platform/working_set.hpp"
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace tessaran {
namespace {

constexpr std::size_t kPages = 16;

// Resident kilobytes of the mapping that starts at this address, from /proc/self/smaps.
long residentKilobytes(const void* start) {
    std::ifstream smaps("/proc/self/smaps");
    std::ostringstream wanted;
    wanted << std::hex << reinterpret_cast<std::uintptr_t>(start) << '-';
    bool inMapping = false;
    for (std::string line; std::getline(smaps, line);) {
        // A mapping's header line starts with its range in hexadecimal without "0x"; the dash
        // keeps a shorter address from matching the start of a longer one.
        if (line.starts_with(wanted.str())) {
            inMapping = true;
        } else if (inMapping && line.starts_with("Rss:")) {
            // stol skips the blanks after "Rss:" and stops before the unit.
            return std::stol(line.substr(4));
        }
    }
    return -1;
}

// A file of distinct pages, mapped privately.
class MappedFile : public ::testing::Test {
protected:
    void SetUp() override {
        page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::string bytes(kPages * page, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Page 0 holds 'a', page 3 'd', page 5 'f' and page 6 'g', the letters the tests rely
            // on.
            bytes[i] = static_cast<char>('a' + (i / page) % 26);
        }
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before it is opened and mapped.
        std::ofstream(dir / "program.bin", std::ios::binary) << bytes;
        fd = ::open((dir / "program.bin").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        if (mapping != MAP_FAILED) {
            ::munmap(mapping, kPages * page);
        }
        ::close(fd);
    }
    char* map(int protection) {
        mapping = ::mmap(nullptr, kPages * page, protection, MAP_PRIVATE, fd, 0);
        return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
    }
    // Reading one byte of a page is enough to bring it into memory.
    int touchAll(const char* bytes) const {
        int sum = 0;
        for (std::size_t i = 0; i < kPages; ++i) {
            sum += bytes[i * page];
        }
        return sum;
    }

    test::TempDir dir;
    std::size_t page = 4096;
    int fd = -1;
    void* mapping = MAP_FAILED;
};

TEST_F(MappedFile, ReadOnlyPagesOfAFileLeaveTheProcessAndReadTheSameAfterwards) {
    const char* bytes = map(PROT_READ);
    ASSERT_NE(bytes, nullptr);
    const int before = touchAll(bytes);
    // With 4096-byte pages this is 16 * 4096 / 1024 = 64 kilobytes.
    ASSERT_GE(residentKilobytes(bytes), static_cast<long>(kPages * page / 1024));

    platform::releaseStartupMemory();

    // Must come before the next touchAll, which brings the pages back.
    EXPECT_EQ(residentKilobytes(bytes), 0);
    EXPECT_EQ(touchAll(bytes), before);
    EXPECT_EQ(bytes[3 * page], 'd');
}

TEST_F(MappedFile, AMappingHoldingAChangedPageKeepsTheChange) {
    // As the loader does with relocated data: written privately, then made read-only.
    char* bytes = map(PROT_READ | PROT_WRITE);
    ASSERT_NE(bytes, nullptr);
    touchAll(bytes);
    bytes[5 * page] = '!';
    ASSERT_EQ(::mprotect(bytes, kPages * page, PROT_READ), 0);

    platform::releaseStartupMemory();

    // If the private copy were dropped, this byte would read 'f' from the file again.
    EXPECT_EQ(bytes[5 * page], '!');
    EXPECT_EQ(bytes[6 * page], 'g');
}

}  // namespace
}  // namespace tessaran
