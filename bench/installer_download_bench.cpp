// The installer download (HTTPS over loopback, streamed to a new file, then hashed piece by piece
// through the handle held until the start) against reading and hashing the same file from disk
// with OpenSSL, for a 50 MiB and a 200 MiB file. The reference product service publishes the file
// as the required release and streams it from disk on a thread of its own, as in its own process;
// the download uses the link, digest and size its update check reports.
// After the runs the program prints the time ratio (download ÷ disk) per size; each download also
// reports the process's peak resident memory before and after it, which should not grow with
// the file's size.
#include "app/core/crypto.hpp"
#include "app/core/json.hpp"
#include "app/updates/installer_download.hpp"
#include "app/updates/update_check.hpp"
#include "support/reference_service.hpp"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <unistd.h>
#include <boost/asio/co_spawn.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace tessaran;
namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;

double peakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // reported in KiB
}

// The bench's own folder: the source files, and the downloads (as the temporary folder).
const fs::path& workFolder() {
    static const fs::path folder = [] {
        auto path =
            fs::temp_directory_path() / ("tessaran-download-bench-" + std::to_string(::getpid()));
        fs::create_directories(path / "downloads");
        ::setenv("TMPDIR", (path / "downloads").c_str(), 1);
        return path;
    }();
    return folder;
}

struct SourceFile {
    fs::path path;
    std::string sha256;
};

// Pseudo-random content, so nothing along the way can compress it.
const SourceFile& sourceFile(std::size_t mebibytes) {
    static std::map<std::size_t, SourceFile> files;
    auto found = files.find(mebibytes);
    if (found != files.end()) {
        return found->second;
    }
    SourceFile file{workFolder() / ("installer-" + std::to_string(mebibytes) + ".exe"), {}};
    std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen(file.path.c_str(), "wb"),
                                                           &std::fclose);
    crypto::Sha256 hash;
    std::string block(kMiB, '\0');
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    for (std::size_t m = 0; m < mebibytes; ++m) {
        for (std::size_t i = 0; i < block.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(block.data() + i, &state, 8);
        }
        std::fwrite(block.data(), 1, block.size(), out.get());
        hash.update(block);
    }
    file.sha256 = crypto::toHex(hash.finish());
    return files.emplace(mebibytes, file).first->second;
}

// The reference product service on its own thread, as in its own process, publishing one file
// as the required Windows release.
class ServiceThread {
public:
    explicit ServiceThread(const fs::path& installer) {
        service_.options().updateManifest = Json{{"requiredVersion", "99.0.0"}};
        service_.options().installerFile = installer;
        service_.start();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ServiceThread() {
        io_.stop();
        thread_.join();
        service_.stop();
    }
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // The release as the update check reports it.
    updates::UpdateInfo release() {
        boost::asio::io_context io;
        updates::UpdateCheckOutcome outcome;
        boost::asio::co_spawn(io, updates::checkForUpdate(service_.baseUrl()),
                              [&](std::exception_ptr, updates::UpdateCheckOutcome result) {
                                  outcome = std::move(result);
                              });
        io.run();
        if (outcome.kind != updates::UpdateCheckOutcome::Kind::Accepted) {
            throw std::runtime_error("the update check found no release: " + outcome.error);
        }
        return *outcome.update;
    }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{
        io_.get_executor()};
    test::ReferenceService service_{io_};
    std::thread thread_;
};

void BM_DownloadAndVerify(benchmark::State& state) {
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    const SourceFile& source = sourceFile(mebibytes);
    ServiceThread service(source.path);
    const updates::UpdateInfo release = service.release();
    if (release.sha256 != source.sha256 || release.sizeBytes != mebibytes * kMiB) {
        state.SkipWithError("the service published another file");
        return;
    }
    boost::asio::io_context io;
    const double rssBefore = peakRssMiB();
    for (auto _ : state) {
        // Run as the window runs it: one event loop, run until the work is done.
        updates::InstallerFile file;
        std::exception_ptr failure;
        boost::asio::co_spawn(io,
                              updates::downloadWindowsInstaller(release.downloadUrl, release.sha256,
                                                                release.sizeBytes),
                              [&](std::exception_ptr e, updates::InstallerFile result) {
                                  failure = e;
                                  file = std::move(result);
                              });
        io.restart();
        io.run();
        if (failure) {
            state.SkipWithError("the download failed");
            break;
        }
        state.PauseTiming();
        fs::remove(file.path());
        file = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mebibytes * kMiB));
    state.counters["peak_rss_before_MiB"] = rssBefore;
    state.counters["peak_rss_after_MiB"] = peakRssMiB();
}

// The floor: the same bytes read from disk in the same piece size and hashed with OpenSSL.
void BM_ReadAndHashFromDisk(benchmark::State& state) {
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    const SourceFile& source = sourceFile(mebibytes);
    std::vector<char> piece(64 * 1024);
    for (auto _ : state) {
        std::unique_ptr<std::FILE, decltype(&std::fclose)> in(std::fopen(source.path.c_str(), "rb"),
                                                              &std::fclose);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
        EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
        std::size_t n = 0;
        while ((n = std::fread(piece.data(), 1, piece.size(), in.get())) > 0) {
            EVP_DigestUpdate(ctx.get(), piece.data(), n);
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx.get(), digest, &length);
        if (crypto::toHex(digest, length) != source.sha256) {
            state.SkipWithError("digest mismatch");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mebibytes * kMiB));
}

BENCHMARK(BM_DownloadAndVerify)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndHashFromDisk)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's real time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"50", "200"}) {
        const auto download =
            reporter.times.find(std::string("BM_DownloadAndVerify/") + size + "/real_time");
        const auto disk =
            reporter.times.find(std::string("BM_ReadAndHashFromDisk/") + size + "/real_time");
        if (download != reporter.times.end() && disk != reporter.times.end()) {
            std::printf("%s MiB: download and verify / read and hash from disk = %.2fx\n", size,
                        download->second / disk->second);
        }
    }
    std::error_code ignored;
    fs::remove_all(workFolder(), ignored);
    benchmark::Shutdown();
    return 0;
}
