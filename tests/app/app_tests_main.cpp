// The runner of the window tests: `kestrow_app_tests NAME [QtTest arguments]` runs the test file
// NAME (its file name without .cpp), each file's classes as its own QTEST_MAIN would. The names
// come from the list the build writes (app_tests.inc, one KESTROW_APP_TEST(name) per file).
#include <cstdio>
#include <cstring>
#include <vector>

#define KESTROW_APP_TEST(name) int kestrow_qtest_##name(int argc, char** argv);
#include "app_tests.inc"
#undef KESTROW_APP_TEST

namespace {

struct TAppTest {
    const char* name;
    int (*run)(int argc, char** argv);
};

constexpr TAppTest kAppTests[] = {
#define KESTROW_APP_TEST(name) {#name, &kestrow_qtest_##name},
#include "app_tests.inc"
#undef KESTROW_APP_TEST
};

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s TEST [QtTest arguments]\ntests:", program);
    for (const TAppTest& test : kAppTests) std::fprintf(stderr, " %s", test.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(argv[0]);
    for (const TAppTest& test : kAppTests) {
        if (std::strcmp(test.name, argv[1]) != 0) continue;
        // The test sees the runner as its program and the arguments after its name as its own.
        std::vector<char*> arguments{argv[0]};
        arguments.insert(arguments.end(), argv + 2, argv + argc);
        arguments.push_back(nullptr);
        return test.run(argc - 1, arguments.data());
    }
    std::fprintf(stderr, "%s: no test %s\n", argv[0], argv[1]);
    return Usage(argv[0]);
}
