// reportrun FOLDER PARENT-PID: hosts one job run for the job runner. Reads the server class
// and argument array from FOLDER/.request, runs the class, writes the outcome to
// FOLDER/.result. Dies with the runner, so a killed server leaves no run behind.
#include "ReportProcess.h"
#include "SysUtils.h"
#include "VariantBlob.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: reportrun FOLDER PARENT-PID\n";
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(getppid()) != argv[2]) {
        return 3; // the runner is already gone
    }
    const std::filesystem::path folder = argv[1];
    Variant result;
    try {
        std::ifstream in(folder / kRunRequestFile, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const Variant request = DecodeVariantBlob(bytes.str());
        const TRunOutcome outcome = ExecuteServerClass(request[0].AsString(), request[1], folder);
        result = VarArrayOf({outcome.ok, Variant::OleStr(outcome.error)});
    } catch (const std::exception& error) {
        result = VarArrayOf({false, Variant::OleStr(error.what())});
    }
    const std::filesystem::path partial = folder / ".result.part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        const std::string bytes = EncodeVariantBlob(result);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Renamed into place so the runner never reads half a result.
    std::filesystem::rename(partial, folder / kRunResultFile);
    return 0;
}
