// What /proc tells of a process whose name any local program chooses: comm, the executable's
// path, the first argument and the status lines, read as the running-apps list reads them and
// answered as the running-apps route answers.
#include "app/routing/route_answers.hpp"
#include "app/running_apps/procfs_process.hpp"
#include "app/running_apps/running_apps.hpp"
#include "fuzz/fuzz_input.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaran;
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    std::string comm = input.part();
    const std::string executable = input.part();
    const std::string commandLine = input.part();
    const std::string status = input.rest();

    actions::ProcfsProcess process;
    process.id = 4242;
    process.name = actions::procfsProcessName(
        std::move(comm), (flags & 0x01) ? std::optional(executable) : std::nullopt,
        (flags & 0x02) ? std::optional(commandLine) : std::nullopt);
    actions::readProcfsStatus(status, process);

    actions::RunningApp app;
    app.id = process.id;
    app.name = process.name.empty() ? "Unknown process" : process.name;
    app.memoryMb = process.memoryMb;
    app.canClose = !actions::isProtectedOnLinux(process.name);
    Json list = Json::array();
    list.push_back(app.toJson());
    Json body = Json::object();
    body["apps"] = std::move(list);
    agent::jsonAnswer(body);
    return 0;
}
