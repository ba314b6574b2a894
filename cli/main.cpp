// kestrow-cli: the generator without the window.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console_host.h"
#include "demo_records.h"
#include "generate/errors.h"
#include "generate/locale_settings.h"

namespace {

int Usage() {
    std::fputs(
        "usage: kestrow-cli demo [--as TARGET] [--output FILE]\n"
        "  demo   write INSERT statements for the built-in demo records\n",
        stderr);
    return 2;
}

int Demo(int argc, char** argv) {
    using namespace kestrow;
    TGenerateRequest request;
    request.tableName = "PERSON";
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (option == "--as") {
            request.tableName = value;
        } else if (option == "--output") {
            request.fileName = value == "-" ? "" : value;
        } else {
            return Usage();
        }
    }
    TMemoryDataSet records("mdDemo");
    cli::FillDemoRecords(records);
    records.SetTextFormats(std::make_shared<TTextFormats>(ReadUserFormatSettings()));
    records.Open();
    std::vector<std::string> names;
    records.ListFieldNames(names);
    for (const auto& name : names) request.fields.push_back({name, true});
    cli::TConsoleHost host(isatty(STDERR_FILENO) && !request.fileName.empty());
    RunGeneration(records, request, host);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    try {
        if (std::strcmp(argv[1], "demo") == 0) return Demo(argc - 2, argv + 2);
        return Usage();
    } catch (const kestrow::Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
